// What the built suite allows one launch of the tool: the time limit of PFR_LAUNCH_TIMEOUT, and
// the bound on what it keeps of each output. A launch that passes either is ended with all it
// started, its scenario fails saying so with what the tool wrote, its transcript says so too, and
// the other scenarios run.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// How the suite shows the status of a tool it ended: by SIGKILL, or on Windows with exit code 1.
#ifdef _WIN32
const std::string ENDED_STATUS = "ExitStatus(ExitStatus(1))";
#else
const std::string ENDED_STATUS = "ExitStatus(Signal(9))";
#endif

// A value that is not a positive number of seconds ends the run before any scenario makes its
// home or launches the tool, with a line that names the variable and the value; a good one runs
// the suite as it would run without.
TEST(LaunchLimits, ATimeLimitThatIsNoPositiveNumberOfSecondsIsAnErrorBeforeAnyLaunch) {
    std::vector<std::string> values = {"",   "0",  "0.000", "-1", "+1",  "abc",   "1e3",
                                       " 2", "2 ", "2.",    ".5", "1,5", "2.5.1", "0x10"};
#ifndef _WIN32
    values.push_back("\xff");  // not text: what Windows environments hold is text
#endif
    for (const std::string& value : values) {
        SCOPED_TRACE("PFR_LAUNCH_TIMEOUT=" + value);
        const ScratchDir tmp;
        std::vector<platform::EnvChange> env = temp_dir_at(tmp.path());
        env.push_back({"PFR_LAUNCH_TIMEOUT", value});
        const ChildResult run = run_child({SUITE}, suite_environment(env));
        EXPECT_EQ(run.status.code, 101u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: PFR_LAUNCH_TIMEOUT is `" + runner::decode_utf8_lossy(value) +
                               "`, should be a positive number of seconds, such as 30 or 2.5\n");
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    }
    for (const std::string value : {"30", "2.5", "18446744073709551616.5"}) {
        SCOPED_TRACE("PFR_LAUNCH_TIMEOUT=" + value);
        const ScratchDir tmp;
        std::vector<platform::EnvChange> env = temp_dir_at(tmp.path());
        env.push_back({"PFR_LAUNCH_TIMEOUT", value});
        verify_failures(run_suite(SUITE, env), {});
    }
}

// A tool that prints a line on each output and then hangs is ended at the limit in every
// scenario: each fails saying so, naming the limit and showing what the tool wrote, and the
// transcript of each launch keeps that and says that the tool was ended. No home is left.
TEST(LaunchLimits, AToolThatHangsIsEndedAtTheLimitAndEachScenarioFailsWithWhatItWrote) {
    const ScratchDir tmp, outputs;
    std::vector<platform::EnvChange> env = temp_dir_at(tmp.path());
    env.push_back({"VORN_STANDIN_FAULT", "hang-after-output"});
    env.push_back({"PFR_LAUNCH_TIMEOUT", "0.5"});
    env.push_back({"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()});
    const ChildResult run = run_child({SUITE, "--test-threads", "1"}, suite_environment(env),
                                      {.time_limit = std::chrono::seconds(60)});
    verify_failures({run.status, run.out},
                    every_launch_ended_at_the_limit("0.5", HANG_STDOUT, HANG_STDERR));
    const std::string launch = platform::join_path(outputs / PRIMED, "launch-1");
    EXPECT_EQ(
        read_file(platform::join_path(launch, "status.txt")),
        ENDED_STATUS + "\nthe tool did not exit within the launch time limit, and was ended\n");
    EXPECT_EQ(read_file(platform::join_path(launch, "stdout.txt")), HANG_STDOUT);
    EXPECT_EQ(read_file(platform::join_path(launch, "stderr.txt")), HANG_STDERR);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
}

#ifndef _WIN32
// A tool that writes without end is ended once it has written more than the suite keeps of an
// output, 64 MiB: its scenario fails saying so with the part that was kept, which its transcript
// keeps too. Under a memory limit, so that a suite that kept everything fails here rather than
// take the machine's memory.
TEST(LaunchLimits, AToolThatWritesWithoutEndIsEndedAtTheBoundWithTheBoundKept) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations do not fit under a memory limit";
#endif
    const ScratchDir tmp, tools, outputs;
    const std::string tool = write_script(tools / "vorn", "cat >/dev/null\nexec yes");
    const ChildResult run =
        run_child({"prlimit", "--as=2000000000", "--", SUITE, "--exact", PRIMED},
                  suite_environment({{"TMPDIR", tmp.path()},
                                     {"TEST_BIN_EXE_vorn", tool},
                                     {"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()}}),
                  {.time_limit = std::chrono::seconds(60)});
    EXPECT_EQ(run.status.code, 101u) << run.err;
    EXPECT_EQ(failed_tests(run.out), std::set<std::string>{PRIMED});
    const std::string section = failure_section(run.out, PRIMED);
    const std::string said =
        "vorn hook-check wrote more than 64 MiB to stdout, and was ended, keeping the first 64 "
        "MiB; stdout=";
    const std::size_t start = section.find(said);
    ASSERT_NE(start, std::string::npos) << section.substr(0, 1000);
    const std::size_t end = section.find(" stderr=\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string every_line;
    for (std::size_t k = 0; k < (32u << 20); ++k) every_line += "y\n";
    EXPECT_TRUE(section.compare(start + said.size(), end - start - said.size(), every_line) == 0)
        << "the kept part is not the first 64 MiB the tool wrote";
    const std::string launch = platform::join_path(outputs / PRIMED, "launch-1");
    EXPECT_EQ(read_file(platform::join_path(launch, "status.txt")),
              "ExitStatus(Signal(9))\nthe tool wrote more than the bound to stdout, and was ended; "
              "what it wrote within the bound is kept\n");
    EXPECT_EQ(read_file(platform::join_path(launch, "stdout.txt")).substr(0, 4), "y\ny\n");
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
}
#endif

}  // namespace
}  // namespace selftest
