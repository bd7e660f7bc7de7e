// The stand-in tool itself: the hook-check contract and its handling of bad input.
#include <gtest/gtest.h>

#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

// Runs the vorn binary as a child process and checks its exit code, its two output streams and the
// files it leaves behind. The tests go through run_vorn, which fixes the environment, feeds the
// payload to standard input and returns an Outcome. Each run is given a ScratchDir as QRB_HOME, so
// a run sees what an earlier one wrote only when both get the same directory.
const std::string VORN = BINARY_DIR + "/vorn";

struct Outcome {
    std::uint32_t code;
    std::string out, err;
};

Outcome run_vorn(const std::vector<std::string>& args, const std::string& home,
                 std::string_view payload) {
    std::vector<std::string> command = {VORN};
    command.insert(command.end(), args.begin(), args.end());
    // The nullopt entries clear settings that the calling environment may carry, so they cannot
    // change the result. The version is pinned because a later test compares the recorded file
    // with 9.9.9.
    const ChildResult output = run_child(command,
                                         {{"QRB_HOME", home},
                                          {"QRB_OVERRIDE_PKG_VERSION", "9.9.9"},
                                          {"VORN_ECHO_COMMUNE", std::nullopt},
                                          {"VORN_STANDIN_FAULT", std::nullopt}},
                                         {.input = std::string(payload)});
    // A child that ended without an exit code yields 999, which matches no code expected here, so
    // it cannot pass for a clean exit.
    return {output.status.code.value_or(999), output.out, output.err};
}

TEST(Standin, BadCommandLinesAreUsageErrors) {
    const ScratchDir home;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"hook"}, {"hook-check", "extra"}}) {
        const Outcome o = run_vorn(args, home.path(), "{}");
        EXPECT_EQ(o.code, 2u);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "usage: vorn hook-check\n");
    }
}

TEST(Standin, APayloadThatIsNoJsonObjectIsReportedAndIgnored) {
    for (const std::string payload : {"", "   ", "[1]", "\"text\"", "{\"session_id\":", "{} {}"}) {
        const ScratchDir home;
        const Outcome o = run_vorn({"hook-check"}, home.path(), payload);
        EXPECT_EQ(o.code, 0u) << payload;
        EXPECT_EQ(o.out, "") << payload;
        // One newline means exactly one line of complaint, even though the exit code is 0.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(home.entries(), std::vector<std::string>{}) << payload;
    }
}

TEST(Standin, EmitsOnceAndRecordsTheSentinelWhole) {
    const ScratchDir home;
    const Outcome first = run_vorn({"hook-check"}, home.path(), "{\"session_id\":\"s\"}");
    EXPECT_EQ(first.code, 0u);
    EXPECT_NE(first.out.find("\"hookEventName\":\"PreToolUse\""), std::string::npos);
    EXPECT_EQ(home.entries(), std::vector<std::string>{"last-seen-version.json"});
    EXPECT_EQ(platform::read_file(home / "last-seen-version.json").value(),
              "{\"version\":\"9.9.9\"}");
    // Same home as the first run: the version recorded there is what keeps this one silent.
    const Outcome second = run_vorn({"hook-check"}, home.path(), "{\"session_id\":\"s\"}");
    EXPECT_EQ(second.code, 0u);
    EXPECT_EQ(second.out, "");
}

}  // namespace
}  // namespace selftest
