// The removal of the scenarios' homes by the built suite: whatever the budget of descriptors
// left to it, and with another file system mounted inside a home, which stays as it is and is
// said beside the report, whatever the scenario's result.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// From a budget that leaves no descriptor free for the scenarios to one where they pass: every
// run ends by its report, and no home is left behind.
TEST(HomeRemoval, EveryBudgetOfDescriptorsLeavesNoHome) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own (it loads, and it checks "
                    "memory through a pipe)";
#endif
    for (int budget = 3; budget <= 12; ++budget) {
        SCOPED_TRACE(budget);
        const ScratchDir tmp;
        const ChildResult run = run_child(
            {"prlimit", "--nofile=" + std::to_string(budget), "--", SUITE, "--test-threads", "1"},
            suite_environment({{"TMPDIR", tmp.path()}, {"TEST_BIN_EXE_vorn", STANDIN}}));
        ASSERT_TRUE(run.status.code.has_value()) << run.out << run.err;
        EXPECT_TRUE(*run.status.code == 0u || *run.status.code == 101u) << run.out << run.err;
        EXPECT_NE(run.out.find("\ntest result: "), std::string::npos) << run.out << run.err;
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
    }
}

// Unmounts whatever is mounted on a folder "mount" in a home in `tmp`.
void unmount_in_homes(const ScratchDir& tmp) {
    for (const std::string& home : tmp.entries()) {
        (void)::umount((tmp / home + "/mount").c_str());
    }
}

// A tool that mounts a folder of elsewhere into its home (a bind mount, on the same device): the
// removal of the home leaves the mount and what it shows alone, removes the rest, and says so on
// standard error, once for each home, whether the scenario passes or fails; its result and its
// report stand as they are.
TEST(HomeRemoval, AMountInAHomeIsLeftAloneAndSaidWhateverTheResult) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    {
        const ScratchDir probe, target;
        if (::mount(target.path().c_str(), probe.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
            GTEST_SKIP() << "the system refused a bind mount: " << std::strerror(errno);
        }
        ::umount(probe.path().c_str());
    }
    const ScratchDir tools, outside;
    write_file(outside.fs_path() / "kept", "kept");
    const std::string tool = write_script(
        tools / "tool", "mkdir \"$QRB_HOME/mount\" && mount --bind '" + outside.path() +
                            "' \"$QRB_HOME/mount\" || exit 9\nexec " + STANDIN + " \"$@\"");
    for (const char* fault : {"", "exit-1"}) {
        SCOPED_TRACE(fault);
        const ScratchDir tmp;
        const ChildResult run =
            run_child({SUITE, "--test-threads", "1", "--exact", FIRST_INSTALL, PRIMED},
                      suite_environment({{"TMPDIR", tmp.path()},
                                         {"TEST_BIN_EXE_vorn", tool},
                                         {"VORN_STANDIN_FAULT", fault}}));
        const std::vector<std::string> homes = tmp.entries();
        unmount_in_homes(tmp);
        EXPECT_EQ(run.status.code, *fault == '\0' ? 0u : 101u) << run.out << run.err;
        const std::set<std::string> failed =
            *fault == '\0' ? std::set<std::string>{} : std::set<std::string>{FIRST_INSTALL, PRIMED};
        EXPECT_EQ(failed_tests(run.out), failed);
        EXPECT_EQ(read_file(outside.fs_path() / "kept"), "kept");
        ASSERT_EQ(homes.size(), 2u) << run.err;
        for (const std::string& home : homes) {
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp / home)) {
                left.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(left, std::vector<std::string>{"mount"}) << home;
        }
        std::string err = run.err;
        for (const std::string& home : homes) {
            const std::string line = "warning: the home " + tmp / home +
                                     " was not removed whole: " + tmp / home +
                                     "/mount: another file system is mounted here, and is left "
                                     "alone\n";
            const std::size_t at = err.find(line);
            ASSERT_NE(at, std::string::npos) << run.err;
            err.erase(at, line.size());
        }
        EXPECT_EQ(err, "");
    }
}

}  // namespace
}  // namespace selftest
