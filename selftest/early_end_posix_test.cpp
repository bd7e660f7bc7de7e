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
#include <thread>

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

// A stop signal runs the same clean-up, and the process then ends by that signal.
TEST(EarlyEnd, AStopSignalCleansUpAndThenEndsTheProcessByThatSignal) {
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(stop);
        const ScratchDir tmp;
        const ScratchDir notes;
        // Started through the platform itself, which gives the id to send the signal to.
        auto spawned =
            platform::spawn_child(PROBE, {"stop-request", "--", "/bin/sleep", "1000"},
                                  {{"TMPDIR", tmp.path()}, {"PROBE_READY", notes / "ready"}});
        ASSERT_TRUE(spawned.has_value());
        platform::ChildProcess& probe = spawned.value().process;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(notes / "ready") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto [child, dir] = ready_line(platform::read_file(notes / "ready").value_or(""));
        ASSERT_TRUE(std::filesystem::exists(dir));
        ASSERT_EQ(::kill(static_cast<pid_t>(probe.id()), stop), 0);
        const auto status = probe.wait();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status.value().signal, stop);
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
        EXPECT_FALSE(process_exists(child));
    }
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
