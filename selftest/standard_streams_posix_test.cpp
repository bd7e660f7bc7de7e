// The standard descriptors are the suite's own: one that it was started without is held on the
// null device before anything is opened, so that no file the suite opens ever takes its number,
// and a report that cannot be written fails as any write error does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// Runs the suite through a shell that closes `closed` first ("<&-", ">&-" or "2>&-").
ChildResult run_suite_without(const std::string& closed, const std::vector<std::string>& args,
                              const std::vector<platform::EnvChange>& env) {
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + closed, SUITE};
    command.insert(command.end(), args.begin(), args.end());
    return run_child(command, suite_environment(env));
}

// Started with standard output closed, the report fails at its first line, as a write to any
// output that refuses it does: the log file never takes the report's place.
TEST(StandardStreams, WithStandardOutputClosedTheReportFailsAndTheLogFileGetsOnlyItsOwnLines) {
    const ScratchDir dir;
    const std::string log = dir / "log";
    const ChildResult run = run_suite_without(">&-", {"--test-threads", "1", "--logfile", log},
                                              {{"TEST_BIN_EXE_vorn", STANDIN}});
    EXPECT_EQ(run.status.code, 101u) << run.err;
    EXPECT_NE(run.err.find("error: io error when listing tests: Os { code: 9, "), std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(log), "");
}

// With any one of the three closed, the descriptor of that number in the running suite is the
// null device, as a tool sees it from the middle of the run; the run itself goes on as usual,
// the closed stream being one it does not use.
TEST(StandardStreams, AClosedStandardDescriptorIsHeldOnTheNullDeviceThroughTheRun) {
    const struct {
        int fd;
        std::string closed;
    } cases[] = {{0, "<&-"}, {2, "2>&-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closed);
        const ScratchDir tools, notes;
        const std::string tool = write_script(
            tools / "tool", "readlink /proc/$PPID/fd/" + std::to_string(c.fd) + " >> \"" +
                                notes.path() + "/seen\"\nexec " + STANDIN + " \"$@\"");
        const ChildResult run =
            run_suite_without(c.closed, {"--test-threads", "1"}, {{"TEST_BIN_EXE_vorn", tool}});
        EXPECT_EQ(run.status.code, 0u) << run.out;
        std::string expected;
        for (std::size_t k = 0; k < suite_scenarios().size(); ++k) expected += "/dev/null\n";
        // A scenario may launch the tool more than once.
        const std::string seen = read_file(notes / "seen");
        EXPECT_EQ(seen.substr(0, expected.size()), expected);
        EXPECT_EQ(seen.find_first_not_of("/dev/nul\n"), std::string::npos) << seen;
    }
}

}  // namespace
}  // namespace selftest
