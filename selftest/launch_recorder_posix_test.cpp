// bench_launch_recorder in front of a fake tool: the tool gets what the launch gives it and the
// launch ends as the tool ended, while the record holds the command, the environment, the
// payload and the home before and after.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/launch_record.h"
#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

using launch_record::Entry;
using Kind = Entry::Kind;

const std::string RECORDER = BINARY_DIR + "/bench_launch_recorder";

class LaunchRecorder : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(RECORDER)) GTEST_SKIP() << "the benchmarks are not built here";
        write_file(scratch.fs_path() / "homes" / "home" / "seed", "before");
        std::filesystem::create_directory(scratch.fs_path() / "homes" / "home" / "d");
    }
    // The recorder in front of a tool that runs `body`, with the homes' folder and the record file.
    ChildResult launch(const std::string& body) const {
        const std::string tool = write_script(scratch / "tool", body);
        return run_child({RECORDER, tool, "one argument"},
                         {{"TMPDIR", homes}, {"PFR_LAUNCH_RECORD", record_file}, {"FAKE", "set"}},
                         {.input = "{\"session_id\":\"s\"}"});
    }
    std::vector<launch_record::Record> recorded() const {
        return launch_record::read_records(read_file(record_file));
    }

    ScratchDir scratch;
    const std::string homes = scratch / "homes";
    const std::string home = homes + "/home";
    const std::string record_file = scratch / "records";
};

TEST_F(LaunchRecorder, RecordsALaunchAndEndsAsTheToolEnded) {
    const ChildResult result =
        launch("cat; printf new > \"$TMPDIR/home/made\"; echo to-err >&2; exit 3");
    EXPECT_EQ(result.status.code, 3u);
    EXPECT_EQ(result.out, "{\"session_id\":\"s\"}");
    EXPECT_EQ(result.err, "to-err\n");

    const std::vector<launch_record::Record> records = recorded();
    ASSERT_EQ(records.size(), 1u);
    const launch_record::Record& record = records[0];
    EXPECT_EQ(record.command, (std::vector<std::string>{scratch / "tool", "one argument"}));
    EXPECT_NE(std::find(record.environment.begin(), record.environment.end(), "FAKE=set"),
              record.environment.end());
    EXPECT_EQ(record.payload, "{\"session_id\":\"s\"}");
    EXPECT_EQ(record.home, home);
    const std::vector<Entry> before = {{"d", Kind::directory, ""}, {"seed", Kind::file, "before"}};
    EXPECT_EQ(record.before, before);
    const std::vector<Entry> after = {
        {"d", Kind::directory, ""}, {"made", Kind::file, "new"}, {"seed", Kind::file, "before"}};
    EXPECT_EQ(record.after, after);
    EXPECT_TRUE(WIFEXITED(record.wait_status) && WEXITSTATUS(record.wait_status) == 3);
}

// The next launch's record comes after the one before, in the same file.
TEST_F(LaunchRecorder, EndsByTheSignalThatEndedTheTool) {
    EXPECT_EQ(launch("exit 0").status.code, 0u);
    EXPECT_EQ(launch("kill -TERM $$").status.signal, SIGTERM);
    const std::vector<launch_record::Record> records = recorded();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].wait_status, 0);
    EXPECT_TRUE(WIFSIGNALED(records[1].wait_status) && WTERMSIG(records[1].wait_status) == SIGTERM);
}

// Without the one home to look at, the tool is not started and nothing is recorded.
TEST_F(LaunchRecorder, RefusesAFolderOfHomesWithoutOneHome) {
    std::filesystem::create_directory(scratch.fs_path() / "homes" / "another");
    const ChildResult result = launch("touch \"$TMPDIR/started\"");
    EXPECT_EQ(result.status.code, 125u);
    EXPECT_NE(result.err.find("holds 2 entries"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.fs_path() / "homes" / "started"));
    EXPECT_FALSE(std::filesystem::exists(record_file));
}

}  // namespace
}  // namespace selftest
