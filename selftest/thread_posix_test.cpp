// The runner's default number of test threads under a CPU set, as taskset or a container gives.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "selftest/child_run.h"

namespace selftest {
namespace {

// The processors this test may run on, in order.
std::vector<int> allowed_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Started under a set of processors, a run uses as many test threads as the set holds, whatever
// the machine has.
TEST(ThreadCount, TheDefaultIsTheNumberOfProcessorsOfTheCpuSet) {
    if (!program_runs({"taskset", "-V"})) {
        GTEST_SKIP() << "taskset is not installed";
    }
    const std::vector<int> allowed = allowed_processors();
    ASSERT_FALSE(allowed.empty());
    std::vector<std::vector<int>> sets = {{allowed.back()}, allowed};
    if (allowed.size() > 2) sets.push_back({allowed.front(), allowed.back()});
    for (const auto& set : sets) {
        std::string list;
        for (const int cpu : set) list += (list.empty() ? "" : ",") + std::to_string(cpu);
        const ChildResult run =
            run_child({"taskset", "-c", list, std::string(PFR_BINARY_DIR) + "/pfr_runner_probe"},
                      {{"PROBE_MODE", "thread_count"}}, {.drop_runner_settings = true});
        EXPECT_EQ(run.status.code, 0u) << list << ": " << run.err;
        EXPECT_EQ(run.out, std::to_string(set.size()) + "\n") << "under the CPU set " << list;
    }
}

}  // namespace
}  // namespace selftest
