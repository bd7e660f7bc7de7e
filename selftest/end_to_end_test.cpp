// The built suite run as a user runs it, against the stand-in tool and each of its faults.
#include <gtest/gtest.h>

#include "selftest/suite_runs.h"

namespace selftest {
namespace {

std::vector<platform::EnvChange> with(std::vector<platform::EnvChange> changes,
                                      platform::EnvChange change) {
    changes.push_back(std::move(change));
    return changes;
}

TEST(EndToEnd, EachToolFaultFailsExactlyTheScenariosMeantToCatchIt) {
    for (const FaultCase& c : FAULT_CASES) {
        SCOPED_TRACE("VORN_STANDIN_FAULT=" + c.fault);
        const ScratchDir tmp;
        const SuiteRun run =
            run_suite(SUITE, with(temp_dir_at(tmp.path()), {"VORN_STANDIN_FAULT", c.fault}));
        expect_failures(run, c.failures);
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a temporary home was left behind";
    }
}

}  // namespace
}  // namespace selftest
