// Transcripts from the built suite where the paths and the process are odd: a folder for the
// transcripts whose name holds line breaks, a working folder longer than any first guess at its
// length with the homes below it, and a launch abandoned because a helper thread could not be
// started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/rerun_script.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// The report's transcript line stays one line whatever the folder's path holds: each line break
// in it is shown as a space, whether the transcript was written or not.
TEST(TranscriptPaths, TheLineIsOneLineWhateverThePathHolds) {
    const ScratchDir tmp, work;
    const std::string written = work / "out\nput\rs";
    const std::string blocked = work / "a\nfile";
    write_file(std::filesystem::path(blocked), "not a folder");
    for (const std::string& outputs : {written, blocked}) {
        SCOPED_TRACE(outputs);
        const SuiteRun run = run_suite(SUITE,
                                       {{"TMPDIR", tmp.path()},
                                        {"TEST_UNDECLARED_OUTPUTS_DIR", outputs},
                                        {"VORN_STANDIN_FAULT", "exit-1"}},
                                       {"--exact", PRIMED});
        EXPECT_EQ(failed_tests(run.out), std::set<std::string>{PRIMED}) << run.out;
        std::string shown = outputs + "/" + PRIMED;
        for (char& c : shown) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        const std::string line = outputs == written ? "\ntranscript: " + shown + "\n"
                                                    : "\ntranscript not written to " + shown +
                                                          ": Not a "
                                                          "directory (os "
                                                          "error 20)\n";
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    }
    EXPECT_EQ(read_file(std::filesystem::path(written) / PRIMED / "launch-1/status.txt"),
              "ExitStatus(ExitStatus(1))\n");
}

// A working folder whose path is longer than the first guess at its length (256 bytes), and a
// relative TMPDIR and outputs folder below it: the homes are made there and go, the transcript
// is written there, and its command.txt names the whole folder.
TEST(TranscriptPaths, ALongWorkingFolderWithARelativeTemporaryDirectory) {
    const ScratchDir base;
    std::filesystem::path deep = base.fs_path();
    while (deep.string().size() < 300) deep /= std::string(40, 'w');
    std::filesystem::create_directories(deep / "homes");
    const std::string folder = deep.string();
    for (const char* fault : {"", "exit-1"}) {
        SCOPED_TRACE(fault);
        const ChildResult run = run_child(
            {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --exact \"$2\"", folder, SUITE, PRIMED},
            suite_environment({{"TMPDIR", "homes"},
                               {"TEST_UNDECLARED_OUTPUTS_DIR", "out"},
                               {"VORN_STANDIN_FAULT", fault}}));
        EXPECT_EQ(run.status.code, *fault == '\0' ? 0u : 101u) << run.out;
        EXPECT_TRUE(std::filesystem::is_empty(deep / "homes")) << "a home was left behind";
    }
    const std::string launch = folder + "/out/" + PRIMED + "/launch-1";
    const std::string command = read_file(launch + "/command.txt");
    EXPECT_EQ(command.substr(0, command.find('\n') + 1),
              "cd " + platform::command_line_text({folder}) + "\n");
    const std::string home_line = "set QRB_HOME=" + folder + "/homes/";
    EXPECT_EQ(read_file(launch + "/environment.txt").substr(0, home_line.size()), home_line);
}

// A launch abandoned because a helper thread could not be started (at the process limit of an
// ordinary user, between the limit at which the tool cannot be started and the one at which the
// threads can): the transcript has the launch, says it was abandoned, and keeps the home as the
// launch left it. The run is that of another user, with copies of the suite and the tool that
// user can reach.
TEST(TranscriptPaths, ALaunchAbandonedForWantOfAThreadIsInTheTranscript) {
    if (::geteuid() != 0) GTEST_SKIP() << "a process limit of its own needs another user";
    const ScratchDir tmp, outputs, programs;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(outputs.path().c_str(), 0777), 0);
    const std::optional<CopiesForAnotherUser> copies = copies_for_another_user(programs);
    if (!copies) {
        GTEST_SKIP() << "user 65534 cannot enter " << programs.path()
                     << ", where the run's copies of the suite and the tool are";
    }
    std::size_t abandoned = 0;
    for (int limit = 1; limit <= 12; ++limit) {
        SCOPED_TRACE(limit);
        std::filesystem::remove_all(outputs.fs_path() / PRIMED);
        std::vector<std::string> command = AS_ANOTHER_USER;
        command.insert(command.end(), {"prlimit", "--nproc=" + std::to_string(limit), "--",
                                       copies->suite, "--test-threads", "1", "--exact", PRIMED});
        const ChildResult run = run_child(
            command, suite_environment({{"TMPDIR", tmp.path()},
                                        {"TEST_BIN_EXE_vorn", copies->tool},
                                        {"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()}}));
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
        if (run.out.find("failed to spawn thread: ") == std::string::npos) continue;
        ++abandoned;
        const std::string launch = outputs / PRIMED + "/launch-1";
        EXPECT_EQ(read_file(launch + "/status.txt"),
                  "no exit status: the launch was abandoned before the tool's end was seen\n");
        EXPECT_EQ(read_file(launch + "/home-after/last-seen-version.json"), SEEDED);
        EXPECT_NE(run.out.find("\ntranscript: " + outputs / PRIMED + "\n"), std::string::npos)
            << run.out;
    }
    EXPECT_GT(abandoned, 0u) << "no limit left a helper thread unstarted";
}

}  // namespace
}  // namespace selftest
