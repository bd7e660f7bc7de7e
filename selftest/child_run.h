// Runs one of the built helper programs as a child process and collects what it wrote.
#pragma once

#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/process.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace selftest {

struct ChildResult {
    int exit_code = -1;  // -1 when the child ended by a signal
    int signal = 0;
    bool timed_out = false;  // Windows: ended by the harness after running too long
    std::string out;
    std::string err;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
// Starts `program` with `args`, the runner's variables removed from the environment and `env`
// added, both outputs drained through pipes (or standard output into a pipe nobody reads, with
// `stdout_closed`); waits for it, and ends it when it runs longer than two minutes.
inline ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             bool stdout_closed = false) {
    std::vector<platform::EnvChange> changes;
    for (const char* name : {"TESTRUN_THREADS", "TESTRUN_BACKTRACE", "TESTRUN_NOCAPTURE",
                             "TESTRUN_MIN_STACK", "PROBE_MODE"}) {
        changes.push_back({name, std::nullopt});
    }
    for (const auto& [name, value] : env) changes.push_back({name, value});
    auto spawned = platform::spawn_child(program, args, changes);
    if (!spawned) return {};
    platform::SpawnedChild& child = spawned.value();
    child.stdin_pipe.close();
    ChildResult result;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::minutes(2), [&] { return done; })) {
            result.timed_out = true;
            child.process.kill();
        }
    });
    if (stdout_closed) child.stdout_pipe = platform::PipeReader();
    std::thread out_reader([&] {
        if (stdout_closed) return;
        if (auto out = child.stdout_pipe.read_to_end()) result.out = out.value().str();
    });
    if (auto err = child.stderr_pipe.read_to_end()) result.err = err.value().str();
    out_reader.join();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    const auto status = child.process.wait();
    if (status && status.value().code) result.exit_code = static_cast<int>(*status.value().code);
    return result;
}

#else
// Starts `program` with `args`, the runner's variables removed from the environment and `env`
// added, standard output and standard error each into a file (or standard output into a pipe
// nobody reads, with `stdout_closed`); waits for it.
inline ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             bool stdout_closed = false) {
    static int counter = 0;
    const auto base = std::filesystem::temp_directory_path() /
                      ("pfr_child_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    const std::string out_path = base.string() + ".out";
    const std::string err_path = base.string() + ".err";
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int closed_pipe[2] = {-1, -1};
    if (stdout_closed && pipe(closed_pipe) != 0) return {};
    if (stdout_closed) close(closed_pipe[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = stdout_closed ? closed_pipe[1]
                                      : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        for (const char* name : {"TESTRUN_THREADS", "TESTRUN_BACKTRACE", "TESTRUN_NOCAPTURE",
                                 "TESTRUN_MIN_STACK", "PROBE_MODE"}) {
            unsetenv(name);
        }
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (stdout_closed) close(closed_pipe[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult result;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}

#endif

// Whether the child ended as an abort ends a process: by SIGABRT, or on Windows with exit code 3.
inline bool ended_by_abort(const ChildResult& child) {
#ifdef _WIN32
    return child.exit_code == 3;
#else
    return child.signal == SIGABRT;
#endif
}

inline ChildResult run_probe(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env) {
    return run_child(std::string(PFR_BINARY_DIR) + "/pfr_runner_probe", args, env);
}

}  // namespace selftest
