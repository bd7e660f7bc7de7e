// The built suite ends cleanly whatever ends it and whatever the tool does: a stop signal at any
// moment ends it by that signal with no report of what the clean-up caused, fail-fast leaves
// nothing behind, processes the tool starts never outlive it, and what the suite inherits from
// its parent (an ignored SIGCHLD, a process limit) never breaks or crashes a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// For a run that takes well under a second unless the suite waits on what it should end: such a
// fault fails the test in seconds.
const ChildOptions WITHIN_SECONDS = {.time_limit = std::chrono::seconds(30)};

// A tool that hangs, saying its process id in the notes folder first (a file "pid-ID"); with
// `fail_first`, its first launch fails at once instead. `before` runs first, after the payload
// is read.
std::string hanging_tool(const ScratchDir& dir, bool fail_first = false,
                         const std::string& before = "") {
    std::string body = "cat >/dev/null\n" + before;
    if (fail_first) body += "mkdir \"$PFR_TEST_NOTES/failed\" 2>/dev/null && exit 1\n";
    body += "echo $$ > \"$PFR_TEST_NOTES/pid-$$\"\nexec sleep 1000";
    return write_script(dir / "tool", body);
}

// Lines of a tool script that start two workers which leave the tool's process group, one into a
// session of its own and one into a group of its own, each noted like the tool itself.
const std::string WORKERS_THAT_LEAVE_THE_GROUP =
    "setsid sleep 1000 </dev/null >/dev/null 2>&1 &\n"
    "echo > \"$PFR_TEST_NOTES/pid-$!\"\n"
    "perl -e 'setpgrp(0, 0); exec \"sleep\", \"1000\"' </dev/null >/dev/null 2>&1 &\n"
    "echo > \"$PFR_TEST_NOTES/pid-$!\"\n";

// Lines of a tool script that start a worker in a session of its own, which starts a second one
// in a session of its own too and then sleeps: the second comes back to the suite only once the
// first has been ended. Both are noted, and the tool goes on once the second is.
const std::string WORKERS_IN_TWO_GENERATIONS =
    "setsid sh -c 'setsid sleep 1000 </dev/null >/dev/null 2>&1 & "
    "echo > \"$PFR_TEST_NOTES/pid-$!\"; : > \"$PFR_TEST_NOTES/second\"; exec sleep 1000' "
    "</dev/null >/dev/null 2>&1 &\n"
    "echo > \"$PFR_TEST_NOTES/pid-$!\"\n"
    "while [ ! -e \"$PFR_TEST_NOTES/second\" ]; do sleep 0.01; done\n";

// The processes the notes name that are still there.
std::vector<std::string> tools_still_running(const ScratchDir& notes) {
    std::vector<std::string> running;
    for (const std::string& name : notes.entries()) {
        if (!name.starts_with("pid-")) continue;
        const long pid = std::stol(name.substr(4));
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) running.push_back(name);
    }
    return running;
}

std::size_t notes_of_processes(const ScratchDir& notes) {
    std::size_t count = 0;
    for (const std::string& name : notes.entries()) count += name.starts_with("pid-") ? 1 : 0;
    return count;
}

// Waits until the notes name `count` processes; false when that takes over a minute.
bool wait_for_notes(const ScratchDir& notes, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (notes_of_processes(notes) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Checks that `run` of the suite failed the primed scenario alone, its report saying `said`.
void expect_the_primed_scenario_alone_failed_saying(const ChildResult& run,
                                                    const std::string& said) {
    EXPECT_EQ(run.status.code, 101u) << run.out;
    EXPECT_EQ(failed_tests(run.out), std::set<std::string>{PRIMED});
    EXPECT_NE(failure_section(run.out, PRIMED).find(said), std::string::npos) << run.out;
}

// The suite's environment for a run with `tool` whose homes go into `tmp` and whose notes go into
// `notes`.
std::vector<platform::EnvChange> environment_for(const ScratchDir& tmp, const ScratchDir& notes,
                                                 const std::string& tool) {
    return suite_environment(
        {{"TMPDIR", tmp.path()}, {"PFR_TEST_NOTES", notes.path()}, {"TEST_BIN_EXE_vorn", tool}});
}

// Fail-fast ends the run while the next scenario holds its home and runs its tool: the tool is
// ended and the home removed before the process ends.
TEST(CleanEnds, FailFastLeavesNoHomeAndNoToolBehind) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const ScratchDir tmp, notes, tools;
        const SuiteRun run =
            run_suite(SUITE,
                      {{"TMPDIR", tmp.path()},
                       {"TESTRUN_BOOTSTRAP", "1"},
                       {"PFR_TEST_NOTES", notes.path()},
                       {"TEST_BIN_EXE_vorn", hanging_tool(tools, true)}},
                      {"-Z", "unstable-options", "--fail-fast", "--test-threads", "2"});
        EXPECT_EQ(run.status.code, 101u) << run.out;
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
        EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
    }
}

// A stop signal, at many moments of a run (before the first tool starts, just after, a while
// after), with one test thread and with several: every time the process ends by that signal,
// the report shows no failure and no summary (the tools were killed by the clean-up, not by a
// fault of theirs), no home is left and no tool runs on. A race that showed in one try of two
// would show here.
TEST(CleanEnds, AStopSignalEndsTheRunByThatSignalAndReportsNothingOfItsCleanUp) {
    for (const char* threads : {"1", "4"}) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int stop = attempt % 2 == 0 ? SIGTERM : SIGINT;
            const bool after_a_tool_started = attempt % 5 != 0;
            const auto delay = std::chrono::microseconds(attempt * 1500 % 20000);
            SCOPED_TRACE(testing::Message() << threads << " threads, attempt " << attempt);
            const ScratchDir tmp, notes, tools;
            ChildOptions options;
            options.while_running = [&](platform::ChildProcess& suite) {
                if (after_a_tool_started) {
                    ASSERT_TRUE(wait_for_notes(notes, 1));
                }
                std::this_thread::sleep_for(delay);
                ASSERT_EQ(::kill(static_cast<pid_t>(suite.id()), stop), 0);
            };
            const ChildResult run =
                run_child({SUITE, "--test-threads", threads},
                          environment_for(tmp, notes, hanging_tool(tools)), options);
            EXPECT_EQ(run.status.signal, stop) << run.out;
            EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("test result"), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
            EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
        }
    }
}

// The suite started through perl with the signals named in `ignored` (comma-separated, as perl
// names them) ignored, as nohup or a shell's trap '' would start it; under no core dump, since
// some of the signals the tests send would leave one.
std::vector<std::string> suite_command(const std::string& ignored,
                                       std::vector<std::string> args = {}) {
    std::vector<std::string> command = {
        "prlimit", "--core=0", "--",
        "perl",    "-e",       "$SIG{$_} = 'IGNORE' for split /,/, shift; exec @ARGV or die",
        ignored,   SUITE};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// The options of a run that a tool would hang were the signal it is ended by not taken.
ChildOptions signalled_run_options() {
    ChildOptions options;
    options.time_limit = std::chrono::seconds(30);
    return options;
}

// Checks that `run` ended by `signal` and cleanly: nothing reported of what the clean-up
// caused, no home left and no tool running.
void expect_ended_cleanly_by(const ChildResult& run, int signal, const ScratchDir& tmp,
                             const ScratchDir& notes) {
    EXPECT_EQ(run.status.signal, signal) << run.out << run.err;
    EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("test result"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
    EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
}

// Every signal whose default action would end the process, here sent by the tool to the suite
// that started it, ends the run as a stop signal does: by that signal, with nothing reported of
// the clean-up, no home left and the tool ended. SIGPIPE and SIGXFSZ too: only those the suite's
// own writes cause are write errors instead.
TEST(CleanEnds, EverySignalThatWouldEndTheProcessEndsTheRunCleanly) {
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1,  SIGUSR2,      SIGPIPE,
                           SIGALRM, SIGTERM, SIGSTKFLT, SIGIO,    SIGPWR,       SIGVTALRM,
                           SIGPROF, SIGXCPU, SIGXFSZ,   SIGRTMIN, SIGRTMIN + 3, SIGRTMAX};
    for (const int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        const ScratchDir tmp, notes, tools;
        const std::string tool = write_script(
            tools / "tool", "cat >/dev/null\necho $$ > \"$PFR_TEST_NOTES/pid-$$\"\nkill -" +
                                std::to_string(signal) + " $PPID || exit 9\nexec sleep 1000");
        const ChildResult run =
            run_child(suite_command("", {"--test-threads", "1"}), environment_for(tmp, notes, tool),
                      signalled_run_options());
        expect_ended_cleanly_by(run, signal, tmp, notes);
    }
}

// A signal the suite was started with ignored stays ignored: the tool that sends it passes.
// SIGINT, SIGTERM and SIGHUP are taken all the same, since whoever sends them means the run to end
// (a parent started through nohup, or with SIGTERM ignored, as some CI engines start their jobs).
TEST(CleanEnds, AnIgnoredSignalStaysIgnoredButTheStopSignalsEndTheRunAllTheSame) {
    {
        const ScratchDir tmp, notes, tools;
        const std::string tool =
            write_script(tools / "tool", "kill -USR1 $PPID && kill -ALRM $PPID && kill -" +
                                             std::to_string(SIGRTMIN) + " $PPID || exit 9\nexec " +
                                             STANDIN + " \"$@\"");
        const ChildResult run =
            run_child(suite_command("USR1,ALRM,RTMIN"), environment_for(tmp, notes, tool));
        EXPECT_EQ(run.status.code, 0u) << run.out << run.err;
        EXPECT_NE(run.out.find("test result: ok. " + std::to_string(suite_scenarios().size()) +
                               " passed"),
                  std::string::npos)
            << run.out;
    }
    for (const auto& [signal, name] :
         {std::pair{SIGTERM, "TERM"}, std::pair{SIGHUP, "HUP"}, std::pair{SIGINT, "INT"}}) {
        SCOPED_TRACE(name);
        const ScratchDir tmp, notes, tools;
        ChildOptions options = signalled_run_options();
        options.while_running = [&](platform::ChildProcess& suite) {
            ASSERT_TRUE(wait_for_notes(notes, 1));
            ASSERT_EQ(::kill(static_cast<pid_t>(suite.id()), signal), 0);
        };
        const ChildResult run =
            run_child(suite_command(std::string(name) + ",USR1", {"--test-threads", "1"}),
                      environment_for(tmp, notes, hanging_tool(tools)), options);
        expect_ended_cleanly_by(run, signal, tmp, notes);
    }
}

// A tool that runs as the stand-in does, but hangs on its second launch in a home (once the
// sentinel is there), as a hook stuck on a lock: it prints a line on each output, waits until
// the suite has read them (no byte left in either pipe), notes its process id and hangs.
std::string tool_that_hangs_on_its_second_launch(const ScratchDir& dir) {
    return write_script(
        dir / "tool",
        "if [ -e \"$QRB_HOME/last-seen-version.json\" ]; then\n"
        "  cat >/dev/null\n"
        "  echo 'vorn: checking the primer'\n"
        "  echo 'waiting for the primer lock' >&2\n"
        "  perl -e 'for my $fh (*STDOUT, *STDERR) { for (;;) { my $n = pack(\"L\", 0); "
        "ioctl($fh, 0x541B, $n) or last; last if unpack(\"L\", $n) == 0; "
        "select(undef, undef, undef, 0.01) } }'\n"
        "  echo $$ > \"$PFR_TEST_NOTES/pid-$$\"\n"
        "  exec sleep 1000\n"
        "fi\n"
        "exec " +
            STANDIN + " \"$@\"");
}

// A stop signal during a launch that hangs, on one test thread and with the others waiting for
// their turn, first writes the transcript of the scenario whose launch was under way: the launch
// before it whole, and the one in flight with what the tool had printed, the home as it was, and
// a status that names the signal. Then the run ends as any stopped run does. The scenarios that
// passed before leave nothing.
TEST(CleanEnds, AStopDuringAHungLaunchLeavesItsTranscript) {
    for (const char* threads : {"1", "4"}) {
        for (const auto& [signal, name] :
             {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
            SCOPED_TRACE(testing::Message() << name << ", " << threads << " threads");
            const ScratchDir tmp, notes, tools, outputs;
            std::vector<platform::EnvChange> env =
                environment_for(tmp, notes, tool_that_hangs_on_its_second_launch(tools));
            env.push_back({"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()});
            ChildOptions options = signalled_run_options();
            options.while_running = [&](platform::ChildProcess& suite) {
                ASSERT_TRUE(wait_for_notes(notes, 1));
                ASSERT_EQ(::kill(static_cast<pid_t>(suite.id()), signal), 0);
            };
            const ChildResult run = run_child({SUITE, "--test-threads", threads}, env, options);
            expect_ended_cleanly_by(run, signal, tmp, notes);
            EXPECT_EQ(outputs.entries(), std::vector<std::string>{SECOND_RUN});
            const std::string transcript = outputs / SECOND_RUN;
            const std::string said = "The run was stopped by " + std::string(name) +
                                     " during launch 2 of the tool in the scenario " + SECOND_RUN +
                                     ".\nThat launch holds what the tool had written until "
                                     "then, and the home as it was then.\n";
            EXPECT_EQ(
                read_file(platform::join_path(transcript, "README.txt")).substr(0, said.size()),
                said);
            const std::string first = platform::join_path(transcript, "launch-1");
            EXPECT_EQ(read_file(platform::join_path(first, "status.txt")),
                      "ExitStatus(ExitStatus(0))\n");
            EXPECT_NE(read_file(platform::join_path(first, "stdout.txt")).find("<qrb-primer>"),
                      std::string::npos);
            const std::string hung = platform::join_path(transcript, "launch-2");
            EXPECT_EQ(read_file(platform::join_path(hung, "status.txt")),
                      "no exit status: the run was stopped by " + std::string(name) +
                          " while the launch was under way, and the tool was ended with the "
                          "run\n");
            EXPECT_EQ(read_file(platform::join_path(hung, "stdout.txt")),
                      "vorn: checking the primer\n");
            EXPECT_EQ(read_file(platform::join_path(hung, "stderr.txt")),
                      "waiting for the primer lock\n");
            EXPECT_EQ(read_file(platform::join_path(hung, "home-after/last-seen-version.json")),
                      "{\"version\":\"9.9.9\"}");
        }
    }
}

// A report written past the limit of a file's size fails as any write error does: the signal
// the write raises is not the one that ends the run, which removes its homes and says why.
TEST(CleanEnds, AReportPastTheFileSizeLimitFailsAsAWriteError) {
    const ScratchDir tmp, notes, dir;
    const std::string out = dir / "out";
    std::vector<std::string> command = {
        "/bin/sh", "-c",  "exec \"$@\" >\"$OUT\"", "sh", "prlimit", "--fsize=200", "--core=0",
        "--",      SUITE, "--test-threads",        "1"};
    std::vector<platform::EnvChange> env = environment_for(tmp, notes, STANDIN);
    env.push_back({"OUT", out});
    const ChildResult run = run_child(command, env, signalled_run_options());
    EXPECT_EQ(run.status.code, 101u) << run.err;
    EXPECT_EQ(run.err,
              "error: io error when listing tests: Os { code: 27, kind: Uncategorized, "
              "message: \"File too large\" }\n");
    EXPECT_EQ(read_file(out).size(), 200u);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
}

// A tool that moves itself into the suite's own process group, and ignores the stop signal that
// then comes to the whole group (as a terminal's Ctrl-C or a CI engine's stop would), is ended by
// the clean-up, and the suite ends by the signal.
TEST(CleanEnds, AStopSignalToTheGroupEndsTheRunAlsoWhenAToolMovedIntoTheSuitesGroup) {
    const ScratchDir tmp, notes, tools;
    const std::string tool = write_script(
        tools / "tool",
        "cat >/dev/null\nexec perl -e '$SIG{TERM} = \"IGNORE\"; setpgrp(0, getpgrp(getppid())) "
        "or exit 9; open(my $f, \">\", \"$ENV{PFR_TEST_NOTES}/pid-$$\") or exit 9; close $f; "
        "sleep 1000'");
    ChildOptions options = signalled_run_options();
    options.while_running = [&](platform::ChildProcess& suite) {
        ASSERT_TRUE(wait_for_notes(notes, 1));
        ASSERT_EQ(::kill(-static_cast<pid_t>(suite.id()), SIGTERM), 0);
    };
    const ChildResult run =
        run_child({SUITE, "--test-threads", "1"}, environment_for(tmp, notes, tool), options);
    expect_ended_cleanly_by(run, SIGTERM, tmp, notes);
}

// However the suite handles the signals, and whichever it was started with ignored, the tool
// starts with none blocked and, of the actions, ignores only what the suite's parent ignored.
// Not looked at: the C library's own two signals (32 and 33), which its process start leaves
// ignored in every child, and SIGFPE, which perl, the tool here, ignores as it starts.
TEST(CleanEnds, AToolStartsWithNoSignalBlockedAndIgnoresOnlyWhatTheParentIgnored) {
    const std::uint64_t not_looked_at =
        (1ull << (32 - 1)) | (1ull << (33 - 1)) | (1ull << (SIGFPE - 1));
    for (const auto& [ignored, mask] :
         {std::pair{"", 0ull},
          std::pair{"TERM,USR1", (1ull << (SIGTERM - 1)) | (1ull << (SIGUSR1 - 1))}}) {
        SCOPED_TRACE(ignored);
        const ScratchDir tmp, notes, tools;
        // Not a shell script: a shell unblocks every signal as it starts.
        const std::string tool = tools / "tool";
        write_file(tool,
                   "#!/usr/bin/perl\nopen(my $in, '<', '/proc/self/status') or exit 9;\n"
                   "open(my $out, '>', \"$ENV{PFR_TEST_NOTES}/seen\") or exit 9;\n"
                   "print $out map { /^Sig(?:Blk|Ign):\\t(\\w+)/ ? \"$1\\n\" : () } <$in>;\n"
                   "close $out;\nexec '" +
                       STANDIN + "', @ARGV;\n");
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        const ChildResult run = run_child(suite_command(ignored, {"--exact", PRIMED}),
                                          environment_for(tmp, notes, tool));
        EXPECT_EQ(run.status.code, 0u) << run.out;
        std::istringstream seen(read_file(notes / "seen"));
        std::uint64_t blocked = 1, ignoring = 0;
        seen >> std::hex >> blocked >> ignoring;
        EXPECT_EQ(blocked, 0u);
        EXPECT_EQ(ignoring & ~not_looked_at, mask);
    }
}

// A stop request while the report is stuck on an output nobody reads (here a FIFO that this test
// holds open and never reads, full with a test's mebibyte of output to show) waits for it only a
// short while, set shorter than the runner's own for the test: the process still ends by the
// signal.
TEST(CleanEnds, AStopEndsTheRunEvenWhileItsReportIsStuckOnAnOutputNobodyReads) {
    const ScratchDir fifo_dir;
    const std::string fifo = fifo_dir / "out";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const platform::Handle reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    std::vector<platform::EnvChange> env = runner_settings_removed();
    env.push_back({"PROBE_STOP_WAIT_MS", "100"});
    auto probe =
        platform::spawn_child("/bin/sh",
                              {"-c", "exec \"$0\" --show-output --exact prints_a_mebibyte >\"$1\"",
                               std::string(PFR_BINARY_DIR) + "/pfr_runner_probe", fifo},
                              env);
    ASSERT_TRUE(probe.has_value());
    ChildWatchdog watchdog(probe.value().process, std::chrono::seconds(20));
    // The report is stuck once one of the probe's threads waits to write to the full FIFO.
    const std::string tasks = "/proc/" + std::to_string(probe.value().process.id()) + "/task";
    const auto stuck = [&tasks] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            if (read_file(task.path() / "wchan").find("pipe_write") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stuck() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(stuck()) << "the report never came to the FIFO";
    ASSERT_EQ(::kill(static_cast<pid_t>(probe.value().process.id()), SIGTERM), 0);
    const auto status = probe.value().process.wait();
    EXPECT_FALSE(watchdog.stop()) << "the stop did not end the process";
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status.value().signal, SIGTERM);
}

// Workers that the tool moves out of its process group, into a session or a group of their
// own, are ended with the tool when a stop signal ends the run.
TEST(CleanEnds, AStopSignalEndsTheWorkersATookMovedOutOfItsGroup) {
    const ScratchDir tmp, notes, tools;
    ChildOptions options;
    options.while_running = [&](platform::ChildProcess& suite) {
        ASSERT_TRUE(wait_for_notes(notes, 3));
        ASSERT_EQ(::kill(static_cast<pid_t>(suite.id()), SIGTERM), 0);
    };
    const std::string tool = hanging_tool(tools, false, WORKERS_THAT_LEAVE_THE_GROUP);
    const ChildResult run =
        run_child({SUITE, "--test-threads", "1"}, environment_for(tmp, notes, tool), options);
    EXPECT_EQ(run.status.signal, SIGTERM) << run.out;
    EXPECT_EQ(notes_of_processes(notes), 3u);
    EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
}

// A tool that exits and leaves workers that let go of its outputs passes, and its workers are
// ended with it, wherever they went.
TEST(CleanEnds, WorkersThatATookLeftBehindAreEndedWithIt) {
    const ScratchDir tmp, notes, tools;
    const std::string tool =
        write_script(tools / "tool", WORKERS_THAT_LEAVE_THE_GROUP + "exec " + STANDIN + " \"$@\"");
    const ChildResult run = run_child({SUITE}, environment_for(tmp, notes, tool));
    EXPECT_EQ(run.status.code, 0u) << run.out;
    EXPECT_GE(notes_of_processes(notes), 2u);
    EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
}

// Workers that come back to the suite only once the workers that started them have been ended
// are ended too: the sweep of what a tool left goes on until nothing comes back.
TEST(CleanEnds, WorkersThatComeBackOnlyOnceTheirParentsAreEndedAreEndedToo) {
    const ScratchDir tmp, notes, tools;
    const std::string tool =
        write_script(tools / "tool", WORKERS_IN_TWO_GENERATIONS + "exec " + STANDIN + " \"$@\"");
    const ChildResult run =
        run_child({SUITE, "--exact", PRIMED}, environment_for(tmp, notes, tool));
    EXPECT_EQ(run.status.code, 0u) << run.out;
    EXPECT_EQ(notes_of_processes(notes), 2u);
    EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
}

// Of two launches at once, the sweep of what one left never ends the other, which still runs
// (the platform's probe runs them, each on its own thread, the other started first).
TEST(CleanEnds, TheSweepOfWhatALaunchLeftNeverEndsALaunchRunningBesideIt) {
    const ScratchDir notes, tools;
    const std::string tool = write_script(tools / "tool",
                                          "setsid sleep 1000 </dev/null >/dev/null 2>&1 &\n"
                                          "echo > \"$PFR_TEST_NOTES/pid-$!\"\n");
    const ChildResult run = run_child(
        {BINARY_DIR + "/pfr_platform_probe", "launch-beside", notes / "swept", "--", tool},
        {{"PFR_TEST_NOTES", notes.path()}});
    EXPECT_EQ(run.out, "beside: exit 0 alive\n") << run.err;
    EXPECT_EQ(notes_of_processes(notes), 1u);
    EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
}

// A tool that hangs is ended at the launch time limit with every process it started, wherever
// they went, and its scenario fails saying so; its home goes too.
TEST(CleanEnds, ATimeLimitEndsAHungToolWithEveryProcessItStarted) {
    const ScratchDir tmp, notes, tools;
    const std::string tool =
        write_script(tools / "tool", WORKERS_THAT_LEAVE_THE_GROUP +
                                         "sleep 1000 &\necho > \"$PFR_TEST_NOTES/pid-$!\"\nexec " +
                                         STANDIN + " \"$@\"");
    std::vector<platform::EnvChange> env = environment_for(tmp, notes, tool);
    env.push_back({"VORN_STANDIN_FAULT", "hang"});
    env.push_back({"PFR_LAUNCH_TIMEOUT", "0.5"});
    const ChildResult run = run_child({SUITE, "--exact", PRIMED}, env, WITHIN_SECONDS);
    expect_the_primed_scenario_alone_failed_saying(
        run,
        "vorn hook-check did not exit within 0.5 s (PFR_LAUNCH_TIMEOUT), and was ended; stdout= "
        "stderr=\n");
    EXPECT_EQ(notes_of_processes(notes), 3u);
    EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
}

// A tool that exits while a process it started still holds its output (as a host that reads the
// output to its end would, the suite would wait for as long as that process lives): after the
// grace, the process is ended and the scenario fails saying so, with what the tool wrote. The
// launch is in the scenario's transcript, which says so too. A launch time limit shorter than
// the grace of 2 s shortens the grace to it.
TEST(CleanEnds, AProcessThatHoldsTheToolsOutputAfterItExitsFailsTheScenario) {
    const ScratchDir tmp, notes, tools, outputs;
    const std::string tool =
        write_script(tools / "tool",
                     "sleep 600 &\necho > \"$PFR_TEST_NOTES/pid-$!\"\nexec " + STANDIN + " \"$@\"");
    std::vector<platform::EnvChange> env = environment_for(tmp, notes, tool);
    env.push_back({"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()});
    env.push_back({"PFR_LAUNCH_TIMEOUT", "0.5"});
    const ChildResult run = run_child({SUITE, "--exact", PRIMED}, env, WITHIN_SECONDS);
    expect_the_primed_scenario_alone_failed_saying(
        run,
        "vorn hook-check exited (ExitStatus(ExitStatus(0))) but a process it started still held "
        "its output open 0.5 s later, and was ended; stdout= stderr=\n");
    EXPECT_EQ(read_file(outputs / PRIMED + "/launch-1/status.txt"),
              "ExitStatus(ExitStatus(0))\na process the tool started still held its output open "
              "after it exited, and was ended\n");
    EXPECT_EQ(notes_of_processes(notes), 1u);
    EXPECT_EQ(tools_still_running(notes), std::vector<std::string>{});
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
}

// A tool that leaves a chain of directories far deeper than the descriptors the suite may hold:
// the home still goes, and the transcript of the failed scenario copies the home only so far
// down, saying so.
TEST(CleanEnds, AHomeOfAnyDepthIsRemovedAndItsTranscriptCopyStopsAtItsDepth) {
    const ScratchDir tmp, notes, tools, outputs;
    const std::string tool =
        write_script(tools / "tool",
                     "(cd \"$QRB_HOME\" && perl -e 'for (1 .. 2000) { mkdir \"d\" or die; "
                     "chdir \"d\" or die }') || exit 9\nexec " +
                         STANDIN + " \"$@\"");
    std::vector<platform::EnvChange> env = environment_for(tmp, notes, tool);
    env.push_back({"VORN_STANDIN_FAULT", "no-sentinel"});
    env.push_back({"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()});
    const ChildResult run =
        run_child({"prlimit", "--nofile=128", "--", SUITE, "--exact", "sentinel_present_no_emit",
                   "first_install_emits_primer_and_writes_sentinel"},
                  env);
    EXPECT_EQ(run.status.code, 101u) << run.out << run.err;
    EXPECT_EQ(failed_tests(run.out),
              std::set<std::string>{"first_install_emits_primer_and_writes_sentinel"});
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
    const auto note = platform::read_file(
        outputs / "first_install_emits_primer_and_writes_sentinel/launch-1/home-after.error.txt");
    ASSERT_TRUE(note.has_value());
    EXPECT_NE(note.value().find("17 levels down are copied without what they hold"),
              std::string::npos)
        << note.value();
}

// A parent that ignores SIGCHLD hands that on through exec, and the system would then reap every
// child itself; the suite takes the default back, so a good tool passes.
TEST(CleanEnds, AnIgnoredChildSignalInheritedFromTheParentChangesNothing) {
    const ScratchDir tmp;
    const ChildResult run =
        run_child({"perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV", SUITE},
                  suite_environment({{"TMPDIR", tmp.path()}, {"TEST_BIN_EXE_vorn", STANDIN}}));
    EXPECT_EQ(run.status.code, 0u) << run.out;
    EXPECT_NE(
        run.out.find("test result: ok. " + std::to_string(suite_scenarios().size()) + " passed"),
        std::string::npos)
        << run.out;
}

// At the process limit no thread can be started (RLIMIT_NPROC, for an ordinary user: as root
// the run drops to one): the run still ends by its own report, every scenario failing with
// what was refused, never by an uncaught exception. As root the run is that of another user, who
// may not be able to enter the build's folder (a clone in a private folder): it runs copies of the
// suite and the tool in the temporary folder.
TEST(CleanEnds, AtTheProcessLimitTheRunFailsEveryScenarioAndNeverAborts) {
    const ScratchDir tmp;
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::all);
    std::string suite = SUITE;
    std::string tool = STANDIN;
    std::vector<std::string> command = {"prlimit", "--nproc=1", "--"};
    if (::geteuid() == 0) {
        const std::optional<CopiesForAnotherUser> copies = copies_for_another_user(tmp);
        if (!copies) {
            GTEST_SKIP() << "user 65534 cannot enter " << tmp.path()
                         << ", where the run's copies of the suite and the tool are";
        }
        suite = copies->suite;
        tool = copies->tool;
        command.insert(command.begin(), AS_ANOTHER_USER.begin(), AS_ANOTHER_USER.end());
    }
    command.push_back(suite);
    const ChildResult run = run_child(
        command, suite_environment({{"TMPDIR", tmp.path()}, {"TEST_BIN_EXE_vorn", tool}}));
    EXPECT_EQ(run.status.code, 101u) << run.out << run.err;
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
    EXPECT_EQ(failed_tests(run.out), every_scenario()) << run.out;
    EXPECT_NE(run.out.find("Resource temporarily unavailable"), std::string::npos) << run.out;
    const std::string summary =
        "test result: FAILED. 0 passed; " + std::to_string(suite_scenarios().size()) + " failed";
    EXPECT_NE(run.out.find(summary), std::string::npos) << run.out;
}

}  // namespace
}  // namespace selftest
