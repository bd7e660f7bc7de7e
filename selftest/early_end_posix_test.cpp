// Ending a process early leaves nothing behind: its children are killed and reaped and its
// temporary directories removed, whether it ends by its own decision or by a stop signal. Shown
// with a probe program that starts a child and makes a directory with a read-only one inside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/process.h"
#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

const std::string PROBE = BINARY_DIR + "/pfr_platform_probe";

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// The child id and the directory from a "ready ID DIR" line.
std::pair<pid_t, std::string> ready_line(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    long id = 0;
    std::string dir;
    words >> word >> id >> dir;
    EXPECT_EQ(word, "ready") << text;
    return {static_cast<pid_t>(id), dir};
}

TEST(EarlyEnd, EndingEarlyKillsTheChildrenAndRemovesTheTemporaryDirectories) {
    const ScratchDir tmp;
    const ChildResult out =
        run_child({PROBE, "end-early", "--", "/bin/sleep", "1000"}, {{"TMPDIR", tmp.path()}});
    EXPECT_EQ(out.status.code, 101u);
    const auto [child, dir] = ready_line(out.out);
    EXPECT_EQ(platform::parent_path(dir), tmp.path());
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    EXPECT_FALSE(process_exists(child));
}

// Starts the probe waiting for a stop request, with `env`, and gives it once it is ready, with
// the child it started and its directory.
struct WaitingProbe {
    explicit WaitingProbe(const ScratchDir& tmp, const ScratchDir& notes,
                          std::vector<platform::EnvChange> env = {}) {
        env.push_back({"TMPDIR", tmp.path()});
        env.push_back({"PROBE_READY", notes / "ready"});
        // Started through the platform itself, which gives the id to send the signal to.
        auto spawned =
            platform::spawn_child(PROBE, {"stop-request", "--", "/bin/sleep", "1000"}, env);
        if (!spawned) throw std::runtime_error("the probe did not start");
        probe = std::move(spawned.value().process);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(notes / "ready") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::tie(child, dir) = ready_line(platform::read_file(notes / "ready").value_or(""));
    }
    platform::ChildProcess probe;
    pid_t child = 0;
    std::string dir;
};

// A stop signal runs the same clean-up, and the process then ends by that signal. First the
// steps before a stop run, given the signal's name, while the child and the directory are still
// there; a step destroyed before the stop is not run.
TEST(EarlyEnd, AStopSignalCleansUpAndThenEndsTheProcessByThatSignal) {
    for (const auto& [stop, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
                                     std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        const ScratchDir tmp, notes;
        WaitingProbe probe(tmp, notes, {{"PROBE_STEP_NOTE", notes / "step"}});
        ASSERT_TRUE(std::filesystem::exists(probe.dir));
        ASSERT_EQ(::kill(static_cast<pid_t>(probe.probe.id()), stop), 0);
        const auto status = probe.probe.wait();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status.value().signal, stop);
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
        EXPECT_FALSE(process_exists(probe.child));
        EXPECT_EQ(read_file(notes / "step"), std::string(name) + " child running dir present");
        EXPECT_FALSE(std::filesystem::exists(notes / "step.destroyed"));
    }
}

// A step that never ends holds the stop up no longer than the stop waits for its steps (set
// short here): the clean-up goes on, the other steps have run beside it, and the process ends by
// the signal.
TEST(EarlyEnd, AStepBeforeAStopThatNeverEndsIsLeftBehind) {
    const ScratchDir tmp, notes;
    WaitingProbe probe(tmp, notes,
                       {{"PROBE_STEP_NOTE", notes / "step"},
                        {"PROBE_STEP_HANGS", "1"},
                        {"PROBE_STEP_WAIT_MS", "100"}});
    ChildWatchdog watchdog(probe.probe, std::chrono::seconds(20));
    ASSERT_EQ(::kill(static_cast<pid_t>(probe.probe.id()), SIGTERM), 0);
    const auto status = probe.probe.wait();
    EXPECT_FALSE(watchdog.stop()) << "the step that never ends held the stop up";
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status.value().signal, SIGTERM);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    EXPECT_FALSE(process_exists(probe.child));
    EXPECT_EQ(read_file(notes / "step"), "SIGTERM child running dir present");
}

// Directories without write, read or search permission and a link out of the tree, removed by
// an ordinary user (the probe drops root's privileges, which would let anything through).
TEST(EarlyEnd, RemovingATreeMakesItRemovableAndNeverFollowsALinkOut) {
    const ScratchDir root;
    std::filesystem::permissions(root.path(), std::filesystem::perms::all);
    std::filesystem::create_directory(root / "outside");
    std::filesystem::permissions(root / "outside", std::filesystem::perms::all);
    const ChildResult out = run_child({PROBE, "remove-tree", root.path()});
    EXPECT_EQ(out.status.code, 0u) << out.err;
    EXPECT_EQ(out.out, "removed\n");
}

}  // namespace
}  // namespace selftest
