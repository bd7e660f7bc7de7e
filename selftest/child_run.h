// Runs a program, a probe or a shell command as a child process and collects what it wrote: the
// one way the selftests start a child and wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "runner/render.h"
#include "runner/setting_variables.h"

namespace selftest {

// Where the child's standard output goes.
enum class ChildStdout {
    read,         // a pipe whose bytes make ChildResult::out
    closed,       // a pipe whose reading end is closed before the child writes to it
    full_device,  // POSIX: /dev/full, where every write fails for want of room
};

struct ChildOptions {
    std::string input = {};  // written to standard input, which is then closed
    ChildStdout stdout_to = ChildStdout::read;
    // Removes the runner's own variables (runner_variables()) before the environment changes
    // apply, so that the child sees only the settings the test gives it.
    bool drop_runner_settings = false;
    // A child still running after this long is ended, so that a hung child cannot hang the tests.
    std::chrono::milliseconds time_limit = std::chrono::minutes(2);
    // Called once the child has started, while its outputs drain: to signal it, say.
    std::function<void(platform::ChildProcess&)> while_running = {};
};

struct ChildResult {
    platform::ExitStatus status;
    std::string out;
    std::string err;
    bool timed_out = false;  // ended because it ran past the time limit
};

// Ends the child when the time limit passes before stop() is called.
class ChildWatchdog {
  public:
    ChildWatchdog(platform::ChildProcess& child, std::chrono::milliseconds limit)
        : thread_([this, &child, limit] {
              std::unique_lock lock(mutex_);
              if (!stop_requested_.wait_for(lock, limit, [this] { return stopped_; })) {
                  fired_ = true;
                  child.terminate();
              }
          }) {}
    ChildWatchdog(const ChildWatchdog&) = delete;
    ChildWatchdog& operator=(const ChildWatchdog&) = delete;
    ~ChildWatchdog() { stop(); }

    // Ends the watch; whether the limit had passed and the child was ended.
    bool stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stop_requested_.notify_one();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable stop_requested_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread thread_;  // last, so that it starts once the members it uses exist
};

// A command and its input, changed so that the child's standard output goes where it should.
struct RoutedCommand {
    std::vector<std::string> command;
    std::string input;
};

#ifdef _WIN32
// Without a shell to start the child through, a closed output is closed just after the start,
// before the child has come far enough to write; there is no device that refuses every write.
inline platform::Expected<RoutedCommand> route_stdout(RoutedCommand routed, ChildStdout stdout_to) {
    if (stdout_to == ChildStdout::full_device) {
        return platform::Unexpected(
            platform::IoError::with_message(platform::ErrorKind::Unsupported, "no full device"));
    }
    return routed;
}
#else
// The shell starts the program in its place with standard output on /dev/full; for a closed pipe
// it first waits for a line of input, which comes only once the pipe's reading end is closed, so
// that no write can reach the pipe while it is still open.
inline platform::Expected<RoutedCommand> route_stdout(RoutedCommand routed, ChildStdout stdout_to) {
    const char* script = nullptr;
    switch (stdout_to) {
        case ChildStdout::read:
            return routed;
        case ChildStdout::closed:
            script = "read -r line; exec \"$0\" \"$@\"";
            routed.input.insert(0, "\n");
            break;
        case ChildStdout::full_device:
            script = "exec \"$0\" \"$@\" >/dev/full";
            break;
    }
    routed.command.insert(routed.command.begin(), {"/bin/sh", "-c", script});
    return routed;
}
#endif

// The variables that steer the runner's programs: the variable of every setting, made from the
// rows of runner/settings_table.h so that a new setting's is here without an edit; the terminal's
// own, which runner/term reads; and the runner probe's switch. The suite's own stand beside them
// (SUITE_VARIABLES, selftest/suite_runs.h).
inline std::vector<std::string> runner_variables() {
    std::vector<std::string> names(runner::setting_variables().begin(),
                                   runner::setting_variables().end());
    names.insert(names.end(), {"TERM", "MSYSCON", "TERMINFO", "TERMINFO_DIRS", "PROBE_MODE"});
    return names;
}

// Removals of every one of runner_variables().
inline std::vector<platform::EnvChange> runner_settings_removed() {
    std::vector<platform::EnvChange> removals;
    for (std::string& name : runner_variables())
        removals.push_back({std::move(name), std::nullopt});
    return removals;
}

// Runs `command` (the program, found on PATH unless it is a path, then its arguments) with `env`
// applied in order over this process's environment, writes the input while both outputs drain
// at the same time, and waits for the child's end. An error when the child cannot be started or
// an output cannot be read.
inline platform::Expected<ChildResult> try_run_child(
    std::vector<std::string> command, const std::vector<platform::EnvChange>& env = {},
    const ChildOptions& options = {}) {
    if (command.empty()) {
        return platform::Unexpected(
            platform::IoError::with_message(platform::ErrorKind::InvalidInput, "no program"));
    }
    auto routed = route_stdout({std::move(command), options.input}, options.stdout_to);
    if (!routed) return platform::Unexpected(routed.error());
    const std::vector<std::string>& line = routed.value().command;
    std::vector<platform::EnvChange> changes;
    if (options.drop_runner_settings) changes = runner_settings_removed();
    changes.insert(changes.end(), env.begin(), env.end());
    auto spawned = platform::spawn_child(line.front(), {line.begin() + 1, line.end()}, changes);
    if (!spawned) return platform::Unexpected(spawned.error());
    platform::SpawnedChild& child = spawned.value();
    const bool read_stdout = options.stdout_to != ChildStdout::closed;
    if (!read_stdout) child.stdout_pipe = platform::PipeReader();

    platform::Expected<platform::ByteBuffer> out = platform::ByteBuffer();
    platform::Expected<platform::ByteBuffer> err = platform::ByteBuffer();
    platform::Expected<platform::ExitStatus> status = platform::ExitStatus();
    bool timed_out = false;
    {
        // Declared first, so that it still watches while the threads below are joined.
        ChildWatchdog watchdog(child.process, options.time_limit);
        // An output that cannot be read ends the child, which could block on it for ever.
        const auto read_all = [&child](platform::PipeReader& pipe,
                                       platform::Expected<platform::ByteBuffer>& into) {
            try {
                into = pipe.read_to_end();
            } catch (const std::bad_alloc&) {
                into = platform::Unexpected(
                    platform::IoError::of_kind(platform::ErrorKind::OutOfMemory));
            }
            if (!into) child.process.terminate();
        };
        // A child may end without reading its input: a failed write is of no interest.
        std::jthread writer([&child, &routed] {
            (void)child.stdin_pipe.write_all(routed.value().input);
            child.stdin_pipe.close();
        });
        std::jthread out_reader([&] {
            if (read_stdout) read_all(child.stdout_pipe, out);
        });
        std::jthread err_reader([&] { read_all(child.stderr_pipe, err); });
        if (options.while_running) options.while_running(child.process);
        err_reader.join();
        out_reader.join();
        writer.join();
        status = child.process.wait();
        timed_out = watchdog.stop();
    }
    if (!out) return platform::Unexpected(out.error());
    if (!err) return platform::Unexpected(err.error());
    if (!status) return platform::Unexpected(status.error());
    return ChildResult{status.value(), out.value().str(), err.value().str(), timed_out};
}

// try_run_child for a child the test needs: one that cannot be run throws, which fails the test
// with the reason.
inline ChildResult run_child(std::vector<std::string> command,
                             const std::vector<platform::EnvChange>& env = {},
                             const ChildOptions& options = {}) {
    const std::string program = command.empty() ? "" : command.front();
    auto result = try_run_child(std::move(command), env, options);
    if (!result) {
        throw std::runtime_error("cannot run " + program + ": " + runner::debug(result.error()));
    }
    return std::move(result).value();
}

// Whether `command` runs and exits with status 0: for a tool the test needs installed.
inline bool program_runs(std::vector<std::string> command) {
    const auto result = try_run_child(std::move(command));
    return result && result.value().status.success();
}

// Whether the child ended as an abort ends a process: by SIGABRT, or on Windows with exit code 3.
inline bool ended_by_abort(const ChildResult& child) {
#ifdef _WIN32
    return child.status.code == 3u;
#else
    return child.status.signal == SIGABRT;
#endif
}

// Runs the runner's probe program with `args`, the runner's settings removed from its
// environment and `env` applied.
inline ChildResult run_probe(const std::vector<std::string>& args,
                             const std::vector<platform::EnvChange>& env = {},
                             ChildOptions options = {}) {
    std::vector<std::string> command = {std::string(PFR_BINARY_DIR) + "/pfr_runner_probe"};
    command.insert(command.end(), args.begin(), args.end());
    options.drop_runner_settings = true;
    return run_child(std::move(command), env, options);
}

}  // namespace selftest
