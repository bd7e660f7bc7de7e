// A small program for the platform's tests that must end a process or change who it runs as.
//
//   pfr_platform_probe end-early -- CHILD...     makes a temporary directory (with a read-only
//                                               directory inside), starts CHILD, prints
//                                               "ready ID DIR" (also into the file PROBE_READY
//                                               names, when set), then ends early with status 101
//   pfr_platform_probe stop-request -- CHILD...  the same, but waits for a stop request instead;
//                                               with PROBE_STEP_NOTE, a step before the stop
//                                               writes "STOP child running|ended dir
//                                               present|gone" there, a step destroyed before the
//                                               stop would write that file's name + ".destroyed",
//                                               and with PROBE_STEP_HANGS one more step never ends;
//                                               PROBE_STEP_WAIT_MS sets how long the stop waits
//   pfr_platform_probe remove-tree ROOT          (POSIX) as an unprivileged user when started as
//                                               root: ROOT/tree with read-only directories and a
//                                               link to ROOT/outside, removed by remove_dir_all;
//                                               prints "removed" when the tree is gone and what
//                                               the link named is still there
//   pfr_platform_probe remove DIR               removes DIR with remove_dir_all, as whoever
//                                               starts it; prints "removed", or "left PATH:
//                                               REASON" for the first entry that stayed
//   pfr_platform_probe launch-beside FLAG -- TOOL...   (POSIX) readied to run children, runs
//                                               TOOL to its end on one thread while another runs
//                                               a launch that waits for the file FLAG, made once
//                                               TOOL's run has ended; prints "beside: STATUS
//                                               OUTPUT" of that other launch
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/early_end.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/tempdir.h"
#include "platform/thread.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Waits for a stop request, with the steps before it that the environment asks for (see the top).
[[noreturn]] void wait_for_stop_with_steps(platform::ChildProcess& child, const std::string& dir) {
    if (const char* wait = std::getenv("PROBE_STEP_WAIT_MS")) {
        platform::set_stop_wait_for_steps(std::chrono::milliseconds(std::atoi(wait)));
    }
    std::optional<platform::StepBeforeStop> note, hang;
    if (const char* file = std::getenv("PROBE_STEP_NOTE")) {
        const std::string path = file;
        {
            const platform::StepBeforeStop destroyed([path](const std::string&) {
                (void)platform::write_file(path + ".destroyed", "");
            });
        }
        note.emplace([path, &child, dir](const std::string& stop) {
            const platform::Expected<bool> exited =
                child.wait_for_exit(std::chrono::nanoseconds(0));
            std::error_code ignored;
            const std::string seen = stop + " child " +
                                     (exited && !exited.value() ? "running" : "ended") + " dir " +
                                     (fs::exists(dir, ignored) ? "present" : "gone");
            (void)platform::write_file(path, seen);
        });
    }
    if (std::getenv("PROBE_STEP_HANGS") != nullptr) {
        hang.emplace([](const std::string&) {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        });
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int start_and_end(const std::vector<std::string>& child, bool wait_for_stop) {
    if (wait_for_stop) platform::clean_up_on_stop_requests();
    const auto dir = platform::create_temp_dir();
    if (!dir) return 2;
    std::error_code ignored;
    fs::create_directories(fs::path(dir.value()) / "locked" / "inner", ignored);
    (void)platform::write_file((fs::path(dir.value()) / "locked" / "inner" / "file").string(), "x");
    fs::permissions(fs::path(dir.value()) / "locked", fs::perms::owner_read | fs::perms::owner_exec,
                    ignored);
    auto spawned = platform::spawn_child(child.front(), {child.begin() + 1, child.end()}, {});
    if (!spawned) return 3;
    const std::string ready =
        "ready " + std::to_string(spawned.value().process.id()) + " " + dir.value() + "\n";
    std::fputs(ready.c_str(), stdout);
    std::fflush(stdout);
    // Also into the file PROBE_READY names, written whole under another name first, for a test
    // that must know the child is running before it sends a stop request.
    if (const char* file = std::getenv("PROBE_READY")) {
        (void)platform::write_file(std::string(file) + ".part", ready);
        fs::rename(std::string(file) + ".part", file, ignored);
    }
    if (wait_for_stop) {
        wait_for_stop_with_steps(spawned.value().process, dir.value());
    }
    platform::end_process_early(101);
}

#ifndef _WIN32
int remove_tree_unprivileged(const fs::path& root) {
    if (::geteuid() == 0) {
        // As root every permission check passes; the removal must work for an ordinary user.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 4;
    }
    const fs::path tree = root / "tree";
    fs::create_directories(tree / "a" / "b");
    (void)platform::write_file((tree / "a" / "b" / "file").string(), "x");
    (void)platform::write_file((root / "outside" / "kept").string(), "x");
    fs::create_directory_symlink(root / "outside", tree / "a" / "link");
    ::chmod((tree / "a" / "b").c_str(), 0500);  // no write: its file cannot be unlinked as it is
    ::chmod((tree / "a").c_str(), 0);           // no permission at all
    platform::remove_dir_all(tree.string());
    std::error_code error;
    const bool gone = !fs::exists(fs::symlink_status(tree, error));
    const bool kept = fs::exists(root / "outside" / "kept", error);
    std::printf("%s%s\n", gone ? "removed" : "left", kept ? "" : " (and the outside)");
    return 0;
}

// Two launches at once, each on its own thread, the one beside started first from the main
// thread: what the run of TOOL leaves is swept while the other still runs.
int launch_beside(const std::string& flag, const std::vector<std::string>& tool) {
    platform::prepare_to_run_children();
    const platform::ThreadStarter start = [](std::string name, std::function<void()> body) {
        return platform::spawn_thread(std::move(name), 0, std::move(body)).value();
    };
    auto beside = platform::spawn_child(
        "/bin/sh", {"-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; echo alive", flag}, {});
    if (!beside) return 3;
    std::thread other([&] {
        (void)platform::run_child(tool, {}, "", start);
        (void)platform::write_file(flag, "");
    });
    const auto output = platform::communicate(std::move(beside).value(), "", start);
    other.join();
    if (!output) return 3;
    const std::string status =
        output.value().status.code
            ? "exit " + std::to_string(*output.value().status.code)
            : "signal " + std::to_string(output.value().status.signal.value_or(0));
    std::printf("beside: %s %s", status.c_str(), output.value().stdout_bytes.str().c_str());
    return 0;
}
#endif

int remove_as_started(const std::string& dir) {
    const platform::Expected<void> removed = platform::remove_dir_all(dir);
    if (removed) {
        std::printf("removed\n");
    } else {
        const platform::IoError& left = removed.error();
        const std::string reason = left.inner ? left.inner->text : left.text;
        std::printf("left %s: %s\n", left.text.c_str(), reason.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[1] == "--" &&
        (args[0] == "end-early" || args[0] == "stop-request")) {
        return start_and_end({args.begin() + 2, args.end()}, args[0] == "stop-request");
    }
    if (args.size() == 2 && args[0] == "remove") return remove_as_started(args[1]);
#ifndef _WIN32
    if (args.size() == 2 && args[0] == "remove-tree") return remove_tree_unprivileged(args[1]);
    if (args.size() >= 4 && args[0] == "launch-beside" && args[2] == "--") {
        return launch_beside(args[1], {args.begin() + 3, args.end()});
    }
#endif
    std::fprintf(stderr, "usage: see the comment at the top of platform_probe.cpp\n");
    return 2;
}
