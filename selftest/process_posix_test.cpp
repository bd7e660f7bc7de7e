// Child processes: pipes, environment, inheritance, exit statuses and abandoned runs.
// Linux-specific: open descriptors are counted in /proc/self/fd and /proc/PID/fd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "runner/render.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

platform::Thread start_thread(std::string name, std::function<void()> body) {
    auto thread = platform::spawn_thread(std::move(name), 0, std::move(body));
    if (!thread) throw std::runtime_error("cannot start a thread");
    return std::move(thread).value();
}

// These tests are about platform::run_child itself, so they call it rather than the selftests'
// own helper (child_run.h): `command` to its end, with the environment changes and the input.
platform::ChildOutput run_to_end(const std::vector<std::string>& command,
                                 const std::vector<platform::EnvChange>& env = {},
                                 std::string_view input = {}) {
    auto output = platform::run_child(command, env, input, start_thread);
    if (!output) {
        throw std::runtime_error("cannot run " + command.front() + ": " +
                                 runner::debug(output.error()));
    }
    return std::move(output).value();
}

TEST(Process, TheChildInheritsOnlyItsThreeStandardStreams) {
    const int stray = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(stray, 0);
    const platform::ChildOutput out = run_to_end({"/bin/sh", "-c", "ls /proc/$$/fd"});
    ::close(stray);
    EXPECT_EQ(out.stdout_bytes, "0\n1\n2\n");
}

TEST(Process, EnvironmentChangesApplyInOrderOverTheCurrentEnvironment) {
    const ScopedEnv inherited("PFR_PROCESS_INHERITED", "kept");
    const ScopedEnv removed("PFR_PROCESS_REMOVED", "present");
    const platform::ChildOutput out = run_to_end(
        {"/bin/sh", "-c",
         "printf '%s|%s|%s|%s' \"$PFR_PROCESS_INHERITED\" \"${PFR_PROCESS_REMOVED-unset}\" "
         "\"$PFR_PROCESS_SET\" \"${PFR_PROCESS_BACK-unset}\""},
        {{"PFR_PROCESS_REMOVED", std::nullopt},
         {"PFR_PROCESS_SET", "first"},
         {"PFR_PROCESS_SET", "second"},
         {"PFR_PROCESS_BACK", "x"},
         {"PFR_PROCESS_BACK", std::nullopt},
         {"PFR_PROCESS_NEVER_SET", std::nullopt}});
    EXPECT_EQ(out.stdout_bytes, "kept|unset|second|unset");
}

TEST(Process, InputAndBothOutputsFlowAtOnceWhateverTheirSizes) {
    std::string input(3 << 20, '\0');
    for (std::size_t k = 0; k < input.size(); ++k) input[k] = static_cast<char>(k * 7);
    const platform::ChildOutput out = run_to_end({"/bin/sh", "-c", "tee /dev/stderr"}, {}, input);
    EXPECT_TRUE(out.status.success());
    EXPECT_EQ(out.stdout_bytes, input);
    EXPECT_EQ(out.stderr_bytes, input);
}

TEST(Process, ExitCodesAndSignalsAreReported) {
    EXPECT_EQ(runner::debug(run_to_end({"/bin/sh", "-c", "exit 0"}).status),
              "ExitStatus(ExitStatus(0))");
    EXPECT_EQ(runner::debug(run_to_end({"/bin/sh", "-c", "exit 255"}).status),
              "ExitStatus(ExitStatus(255))");
    const platform::ExitStatus killed = run_to_end({"/bin/sh", "-c", "kill -TERM $$"}).status;
    EXPECT_FALSE(killed.success());
    EXPECT_EQ(runner::debug(killed), "ExitStatus(Signal(15))");
}

TEST(Process, AProgramThatCannotStartIsAnErrorAndLeavesNoDescriptorBehind) {
    const std::size_t before = open_descriptors();
    const auto child = platform::spawn_child("/nonexistent/program", {}, {});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(runner::debug(child.error()),
              "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
    EXPECT_EQ(open_descriptors(), before);
}

TEST(Process, WritingToAChildThatClosedItsInputIsAnErrorNotADeadProcess) {
    auto child = platform::spawn_child("/bin/sh", {"-c", "exec 0<&-; exec sleep 0.2"}, {});
    ASSERT_TRUE(child.has_value());
    const platform::Expected<void> written =
        child.value().stdin_pipe.write_all(std::string(1 << 20, 'x'));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, platform::ErrorKind::BrokenPipe);
    EXPECT_TRUE(child.value().process.wait().value().success());
}

// An output that cannot be read is an error: the child's output is not taken to be empty.
TEST(Process, AnOutputThatCannotBeReadIsAnErrorNotAnEmptyOutput) {
    for (const bool on_stdout : {true, false}) {
        SCOPED_TRACE(on_stdout ? "stdout" : "stderr");
        auto child = platform::spawn_child("/bin/sh", {"-c", "exec cat"}, {});
        ASSERT_TRUE(child.has_value());
        // Reading a directory fails with EISDIR, as a broken pipe would fail.
        platform::Handle dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir.valid());
        (on_stdout ? child.value().stdout_pipe : child.value().stderr_pipe) =
            platform::PipeReader(std::move(dir));
        const auto output = platform::communicate(std::move(child).value(), "text", start_thread);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(runner::debug(output.error()),
                  "Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }");
    }
}

// A child dropped before it was waited for is killed and reaped, whether the object holding it
// is destroyed or assigned over: not even a zombie is left.
TEST(Process, ADroppedRunningChildIsKilledAndReaped) {
    for (const bool assigned_over : {false, true}) {
        SCOPED_TRACE(assigned_over ? "assigned over" : "destroyed");
        auto child = platform::spawn_child("/bin/sh", {"-c", "exec sleep 1000"}, {});
        ASSERT_TRUE(child.has_value());
        const auto pid = static_cast<pid_t>(child.value().process.id());
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, WNOHANG), 0) << "the child is not running";
        if (assigned_over) {
            child.value().process = platform::ChildProcess();
        } else {
            const platform::ChildProcess dropped = std::move(child.value().process);
        }
        EXPECT_EQ(::waitpid(pid, &raw, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD) << "the child was not reaped";
    }
}

// Ending a child ends what it started too: a process left running by the child would hold the
// output pipes open and keep their readers waiting. Once reaped, the child's id is never
// signalled again.
TEST(Process, EndingAChildEndsWhatItStartedAndAReapedChildIsNeverSignalled) {
    auto child = platform::spawn_child("/bin/sh", {"-c", "sleep 1000 & exec sleep 1000"}, {});
    ASSERT_TRUE(child.has_value());
    child.value().process.terminate();
    const auto start = std::chrono::steady_clock::now();
    const auto out = child.value().stdout_pipe.read_to_end();
    EXPECT_TRUE(out.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    const auto status = child.value().process.wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status.value().signal, SIGKILL);
    EXPECT_EQ(child.value().process.id(), 0u);
    child.value().process.terminate();  // nothing left to signal
    EXPECT_FALSE(child.value().process.wait().has_value());
}

// When a helper thread cannot be started the run is abandoned: the child is killed and the
// threads already running are joined before the failure leaves.
TEST(Process, AnAbandonedRunKillsTheChild) {
    const ScratchDir dir;
    const std::string pid_file = dir / "pid";
    int started = 0;
    const platform::ThreadStarter fail_second = [&](std::string name, std::function<void()> body) {
        if (++started == 2) {
            // Once the child has said who it is.
            auto said = [&] {
                const auto text = platform::read_file(pid_file);
                return text && text.value().find('\n') != std::string::npos;
            };
            while (!said()) usleep(1000);
            throw std::runtime_error("no thread for " + name);
        }
        return start_thread(std::move(name), std::move(body));
    };
    EXPECT_THROW(platform::run_child(
                     {"/bin/sh", "-c",
                      "echo $$ > " + pid_file + "; head -c 10000000 /dev/zero; exec sleep 1000"},
                     {}, "", fail_second),
                 std::runtime_error);
    const std::string pid = platform::read_file(pid_file).value();
    EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "the child still runs";
}

// The line of /proc/self/status that starts with `field`, as the child saw it.
std::string status_line(const std::string& status, const std::string& field) {
    const std::size_t start = status.find(field);
    if (start == std::string::npos) return "";
    return status.substr(start, status.find('\n', start) - start);
}

// The runner blocks its stop signals in every thread; a child starts with none blocked, and with
// the default action for SIGPIPE, whatever the thread that starts it does with them (a wrapper
// it runs could not be stopped otherwise).
TEST(Process, TheChildStartsWithNoSignalBlockedAndSigpipeAtItsDefault) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1})
        sigaddset(&blocked, signal);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ::sigaction(SIGPIPE, &ignore, &saved);
    const platform::ChildOutput out = run_to_end({"/bin/cat", "/proc/self/status"});
    ::sigaction(SIGPIPE, &saved, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    const std::string status = out.stdout_bytes.str();
    EXPECT_EQ(status_line(status, "SigBlk:"), "SigBlk:\t0000000000000000");
    const std::string ignored = status_line(status, "SigIgn:\t");
    ASSERT_FALSE(ignored.empty()) << status;
    EXPECT_EQ(std::stoull(ignored.substr(8), nullptr, 16) & (1ULL << (SIGPIPE - 1)), 0u);
}

// Whether `pid` names a process that has not ended (one that ended and waits to be reaped by
// whoever adopted it has ended).
bool process_runs(pid_t pid) {
    const auto stat = platform::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    const std::size_t close = stat.value().rfind(')');
    return close != std::string::npos && stat.value().substr(close + 1, 3) != " Z ";
}

// Whether `pid` ends within a minute: a killed process may take a moment to be gone.
bool process_ends(pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (process_runs(pid)) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A short grace, for the tests whose point is not the wait.
constexpr std::chrono::milliseconds SHORT_GRACE{50};

// communicate() for `child` with `limits`, waited for 20 seconds at most: a run that has not
// ended by then fails the test at once, and `rescue` (which ends what holds the run up) lets it
// end, so that a fault of the waits shows in seconds rather than at the test's own time limit.
platform::ChildOutput communicate_within(platform::SpawnedChild child,
                                         const platform::RunLimits& limits,
                                         const std::function<void()>& rescue) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<platform::Expected<platform::ChildOutput>> output;
    std::thread run([&] {
        auto result = platform::communicate(std::move(child), "", start_thread, limits);
        const std::lock_guard lock(mutex);
        output = std::move(result);
        done = true;
        ended.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            ADD_FAILURE() << "the run did not end within 20 seconds";
            rescue();
        }
    }
    run.join();
    if (!output.value()) {
        throw std::runtime_error("the run failed: " + runner::debug(output.value().error()));
    }
    return std::move(output.value()).value();
}

// `script` for /bin/sh, started; its process group (its own) is ended as the rescue of
// communicate_within.
struct ShellChild {
    explicit ShellChild(const std::string& script, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"-c", script});
        auto spawned = platform::spawn_child("/bin/sh", args, {});
        if (!spawned) throw std::runtime_error("cannot start /bin/sh");
        group = static_cast<pid_t>(spawned.value().process.id());
        child = std::move(spawned).value();
    }
    platform::ChildOutput run(const platform::RunLimits& limits,
                              std::function<void()> rescue = {}) {
        const pid_t ended = group;
        if (!rescue) rescue = [ended] { ::kill(-ended, SIGKILL); };
        return communicate_within(std::move(child), limits, rescue);
    }
    platform::SpawnedChild child;
    pid_t group = 0;
};

// A child that exits while a process it started still holds its output: the output has its
// grace, then that process is ended, and what the child wrote is kept.
TEST(Process, AnOutputHeldOpenPastTheGraceIsReportedAndItsHolderEnded) {
    const platform::ChildOutput out =
        ShellChild("sleep 600 & echo $!; echo to-stderr >&2").run({.output_grace = SHORT_GRACE});
    EXPECT_TRUE(out.output_held_open);
    EXPECT_EQ(out.cutoff, platform::Cutoff::none);
    EXPECT_TRUE(out.status.success());
    EXPECT_EQ(out.stderr_bytes, "to-stderr\n");
    const pid_t holder = static_cast<pid_t>(std::stol(out.stdout_bytes.str()));
    EXPECT_TRUE(process_ends(holder));
}

// A holder that is nothing of the child's (here a process that opened the child's output through
// /proc, which no ending of the child reaches) still cannot hold the reads: they end after the
// grace, with what was written.
TEST(Process, AnOutputHeldBeyondTheChildsReachIsReadNoFurther) {
    const ScratchDir notes;
    auto holder = platform::spawn_child(
        "/bin/sh",
        {"-c",
         "while [ ! -s \"$0/pid\" ]; do sleep 0.01; done; exec 3>\"/proc/$(cat \"$0/pid\")/fd/1\"; "
         ": > \"$0/held\"; exec sleep 600",
         notes.path()},
        {});
    ASSERT_TRUE(holder.has_value());
    const platform::ChildOutput out =
        ShellChild(
            "echo written; echo $$ > \"$0/pid\"; while [ ! -e \"$0/held\" ]; do sleep 0.01; done",
            {notes.path()})
            .run({.output_grace = SHORT_GRACE}, [&] { holder.value().process.terminate(); });
    EXPECT_TRUE(out.output_held_open);
    EXPECT_TRUE(out.status.success());
    EXPECT_EQ(out.stdout_bytes, "written\n");
    holder.value().process.kill();
}

// A child that has not exited when the time limit passes is ended there, with what it started,
// and what it wrote until then is kept; one that exits in time is not touched.
TEST(Process, AChildThatOutlastsTheTimeLimitIsEndedWithWhatItStarted) {
    const platform::ChildOutput out =
        ShellChild("sleep 600 & echo $!; echo waiting >&2; exec sleep 600")
            .run({.time_limit = std::chrono::milliseconds(200)});
    EXPECT_EQ(out.cutoff, platform::Cutoff::time_limit);
    EXPECT_FALSE(out.output_held_open);
    EXPECT_EQ(out.status.signal, SIGKILL);
    EXPECT_EQ(out.stderr_bytes, "waiting\n");
    EXPECT_TRUE(process_ends(static_cast<pid_t>(std::stol(out.stdout_bytes.str()))));

    const platform::ChildOutput in_time =
        ShellChild("echo done; exit 3").run({.time_limit = std::chrono::minutes(1)});
    EXPECT_EQ(in_time.cutoff, platform::Cutoff::none);
    EXPECT_EQ(in_time.status.code, 3u);
    EXPECT_EQ(in_time.stdout_bytes, "done\n");
}

// A child that writes more than the bound to one output is ended, and that output keeps exactly
// the bound, in no more memory than it needs; the other output is read on to its end. One that
// writes the bound and no more is not ended.
TEST(Process, AChildThatWritesPastTheBoundIsEndedAndTheBoundIsKept) {
    constexpr std::size_t bound = 1 << 20;
    const struct {
        const char* redirect;
        platform::Cutoff cutoff;
    } streams[] = {{"", platform::Cutoff::stdout_bound}, {">&2", platform::Cutoff::stderr_bound}};
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.redirect);
        const std::string other = stream.cutoff == platform::Cutoff::stdout_bound ? ">&2" : "";
        const platform::ChildOutput out =
            ShellChild("echo other " + other + "; head -c 3145728 /dev/zero " + stream.redirect +
                       "; exec sleep 600")
                .run({.output_bound = bound});
        EXPECT_EQ(out.cutoff, stream.cutoff);
        EXPECT_EQ(out.status.signal, SIGKILL);
        const bool on_stdout = stream.cutoff == platform::Cutoff::stdout_bound;
        const platform::ByteBuffer& kept = on_stdout ? out.stdout_bytes : out.stderr_bytes;
        EXPECT_EQ(kept.view(), std::string(bound, '\0'));
        EXPECT_LE(kept.size() + kept.spare(), bound);
        EXPECT_EQ((on_stdout ? out.stderr_bytes : out.stdout_bytes), "other\n");
    }
    const platform::ChildOutput at_the_bound =
        ShellChild("head -c " + std::to_string(bound) + " /dev/zero").run({.output_bound = bound});
    EXPECT_EQ(at_the_bound.cutoff, platform::Cutoff::none);
    EXPECT_TRUE(at_the_bound.status.success());
    EXPECT_EQ(at_the_bound.stdout_bytes.size(), bound);
}

// While a child runs, another thread can copy what its readers have read so far, also while a
// large output grows its block: every copy is a prefix of what the child wrote. Once communicate
// has returned, its result holds the whole outputs, and the running outputs say so.
TEST(RunningOutputs, WhatTheReadersHoldCanBeCopiedWhileTheChildRuns) {
    constexpr std::size_t large = 3 << 20;
    const ScratchDir notes;
    auto spawned = platform::spawn_child(
        "/bin/sh",
        {"-c",
         "head -c " + std::to_string(large) +
             " /dev/zero; echo waiting >&2; while [ ! -e \"$0/go\" ]; do sleep 0.01; done; "
             "echo end",
         notes.path()},
        {});
    ASSERT_TRUE(spawned.has_value());
    platform::RunningOutputs running;
    std::optional<platform::Expected<platform::ChildOutput>> output;
    std::thread run([&] {
        output = platform::communicate(std::move(spawned).value(), "", start_thread, {}, &running);
    });
    platform::RunningOutputs::SoFar seen;
    std::size_t copies = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        platform::RunningOutputs::SoFar now = running.so_far();
        ++copies;
        EXPECT_GE(now.stdout_bytes.size(), seen.stdout_bytes.size());
        EXPECT_EQ(now.stdout_bytes.find_first_not_of('\0'), std::string::npos);
        EXPECT_FALSE(now.returned);
        seen = std::move(now);
        if (seen.stderr_bytes == "waiting\n" && seen.stdout_bytes.size() == large) break;
    }
    (void)platform::write_file(notes / "go", "");
    run.join();
    EXPECT_EQ(seen.stdout_bytes.size(), large) << "after " << copies << " copies";
    EXPECT_EQ(seen.stderr_bytes, "waiting\n");
    ASSERT_TRUE(output.has_value() && output->has_value());
    EXPECT_EQ(output->value().stdout_bytes, std::string(large, '\0') + "end\n");
    EXPECT_EQ(output->value().stderr_bytes, "waiting\n");
    const platform::RunningOutputs::SoFar after = running.so_far();
    EXPECT_TRUE(after.returned);
    EXPECT_EQ(after.stdout_bytes, "");
}

}  // namespace
}  // namespace selftest
