/*
 * Checks the text of failure reports and the ways a run can end. Some tests raise a failure in
 * this process and read the report back from a capture buffer; the others start the probe program
 * with chosen variables and examine its exit status, standard output and standard error. Helpers
 * build the expected text, header for exact comparison and header_pattern for regular expressions,
 * so a change to the report format must reach both. The hint line appears once per process at
 * most, which is why in-process tests strip it while child-process tests check exactly where it
 * stands.
 */
#include "runner/panic.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <csignal>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "child_run.h"
#include "platform/native_path.h"
#include "platform/stacktrace.h"
#include "platform/thread.h"
#include "runner/capture.h"
#include "runner/render.h"
#include "source_pattern.h"
#include "test_support.h"

namespace {

// Also pasted unescaped into regular expressions, which works because it holds no character
// special to them. Rewording it with a full stop or brackets would loosen or break those patterns.
const std::string HINT =
    "note: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";
// Ends in a full stop, so use it for plain searches and comparisons; in a pattern the stops would
// match any character.
const std::string SHORT_NOTE =
    "note: Some details are omitted, run with `TESTRUN_BACKTRACE=full` for a verbose backtrace.\n";

// The report a failure at `file:12:5` leaves in the calling thread's capture buffer.
std::string captured_report(const std::string& message) {
    auto buffer = std::make_shared<runner::CaptureBuffer>();
    // The earlier capture target is kept and put back below, so that output after this call goes
    // where it went before.
    auto previous = runner::set_output_capture(buffer);
    // The failure leaves panic as an exception. Catching it here lets the calling test go on, and
    // the check confirms that the exception carries the same message as the report.
    try {
        runner::panic(message, {"dir/file.cpp", 12, 5});
    } catch (const runner::TestFailure& failure) {
        EXPECT_EQ(failure.message, message);
    }
    runner::set_output_capture(previous);
    return buffer->contents();
}

// This process may or may not have written its one hint line already.
std::string without_hint(std::string text) {
    // The size test has to come first: the sizes are unsigned, so for a text shorter than the hint
    // the subtraction would wrap to a huge offset and compare would throw.
    if (text.size() >= HINT.size() &&
        text.compare(text.size() - HINT.size(), HINT.size(), HINT) == 0) {
        text.resize(text.size() - HINT.size());
    }
    return text;
}

// The path and 12:5 repeat the position that captured_report passes to panic; change them
// together.
std::string header(const std::string& name, std::uint64_t id, const std::string& message) {
    return "\nthread '" + name + "' (" + std::to_string(id) + ") panicked at " +
           platform::native_path("dir/file.cpp") + ":12:5:\n" + message + "\n";
}

TEST(PanicReport, HeaderNamesTheThreadItsIdAndThePosition) {
    // A message of several lines must appear as it stands, with no added indentation or quoting.
    const std::string message =
        "assertion `left == right` failed: must match\n  left: \"a\"\n right: \"b\"";
    EXPECT_EQ(without_hint(captured_report(message)),
              header("main", platform::current_thread_id(), message));
}

// The first name is longer than the 15 bytes Linux keeps for a thread name, so the report cannot
// take it from there and still show it whole. An empty name must show as <unnamed>, and a message
// of 3009 characters must arrive uncut.
TEST(PanicReport, NamedAndUnnamedThreadsAndLongMessages) {
    const std::string long_name = "a_test_name_much_longer_than_fifteen_bytes";
    const std::string long_message = "got: " + std::string(3000, 'x') + "\nend";
    struct Case {
        std::string name;
        std::string message;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {long_name, "short", long_name},
        {"", "short", "<unnamed>"},
        {"named", long_message, "named"},
    };
    for (const auto& c : cases) {
        std::string report;
        std::uint64_t id = 0;
        // The thread writes id and report through references, so both may be read only after the
        // join below.
        auto thread = platform::spawn_thread(c.name, 0, [&] {
            id = platform::current_thread_id();
            report = captured_report(c.message);
        });
        ASSERT_TRUE(thread.has_value());
        thread.value().join();
        // Makes sure the header is checked against the id of the new thread and not that of the
        // calling one.
        EXPECT_NE(id, platform::current_thread_id());
        EXPECT_EQ(without_hint(report), header(c.shown, id, c.message)) << c.name;
    }
}

// Paths that end the process or depend on process-wide state run in a child process.

std::string probe_block(const std::string& out, const std::string& test) {
    // Cuts out what the probe printed between the two marks of one test. For
    // "<<<passes\nhi\n>>>\n" the start mark takes 10 characters and the end mark is found at 13,
    // so 3 characters, "hi\n", are returned.
    const std::string start = "<<<" + test + "\n";
    const auto begin = out.find(start);
    // A test without a block gives this text, so it can be told apart from a test that ran and
    // printed nothing, which gives an empty string.
    if (begin == std::string::npos) return "(missing)";
    const auto end = out.find(">>>\n", begin);
    return out.substr(begin + start.size(), end - begin - start.size());
}

// "\nthread 'name' (digits) panicked at {probe}:L:C:\n{message}\n" as a pattern.
std::string header_pattern(const std::string& name, const std::string& message) {
    // Name and message go in as pattern text, so callers must escape special characters in them.
    // Line and column match any digits, so edits to the probe's source do not break the tests.
    return "\nthread '" + name + "' \\([0-9]+\\) panicked at " +
           selftest::path_pattern("selftest/probe/runner_probe.cpp") + ":[0-9]+:[0-9]+:\n" +
           message + "\n";
}

bool matches(const std::string& text, const std::string& pattern) {
    // regex_match has to cover the whole text, so stray output before or after the expected report
    // fails the check.
    return std::regex_match(text, std::regex(pattern));
}

TEST(PanicProcess, HintLineOnlyAfterTheFirstReportOfTheProcess) {
    for (const char* threads : {"1", "2"}) {
        for (const char* style : {"", "0"}) {
            std::vector<platform::EnvChange> env = {{"PROBE_MODE", "dump"},
                                                    {"TESTRUN_THREADS", threads}};
            // Here an empty style means that the variable is not passed to the child. An empty
            // value that is passed turns the backtrace on, as BacktraceStylesFromTheVariable
            // shows.
            if (*style != '\0') env.push_back({"TESTRUN_BACKTRACE", style});
            const auto child = selftest::run_probe({"fails_first", "fails_second"}, env);
            EXPECT_EQ(child.status.code, 101u);
            const std::string first = probe_block(child.out, "fails_first");
            const std::string second = probe_block(child.out, "fails_second");
            // fails_second waits for a first failure, so fails_first reports first.
            EXPECT_TRUE(matches(first, "output of the first\n" +
                                           header_pattern("fails_first", "first failure") + HINT))
                << first;
            // No hint at the end of this pattern: the first report has used up the one line of the
            // process, also when two threads run the tests.
            EXPECT_TRUE(matches(second, header_pattern("fails_second", "second failure")))
                << second;
        }
    }
}

// Recurses `depth` times, then calls `at_bottom`, with every frame still on the stack (each
// frame's array is read after the call, so that no call becomes a jump).
[[gnu::noinline]] int recurse(int depth, const std::function<void()>& at_bottom) {
    volatile char frame[64];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) {
        at_bottom();
        return frame[0];
    }
    return recurse(depth - 1, at_bottom) + frame[0];
}

// A stack deeper than a backtrace may be: the walk stops at the frames asked for, and the short
// backtrace of a report (from a failure far down the stack of the probe, a program small enough
// for every OS's reader of debug information) at its 101 frames.
TEST(PanicReport, ABacktraceStopsAtItsFrameLimit) {
    // Depths 40 down to 0 put 41 frames of recurse on the stack, well over the 8 asked for, so a
    // result of 8 can come only from the limit.
    std::size_t walked = 0;
    (void)recurse(40, [&] { walked = platform::capture_stack(0, 8).size(); });
    EXPECT_EQ(walked, 8u);

    const auto child =
        selftest::run_probe({"fails_deep"}, {{"PROBE_MODE", "dump"}, {"TESTRUN_BACKTRACE", "1"}});
    const std::string block = probe_block(child.out, "fails_deep");
    ASSERT_NE(block.find("stack backtrace:\n"), std::string::npos) << block;
    // With multiline, ^ matches at the start of every line, so each line opening with a frame
    // number counts once and other lines of the trace do not count.
    const std::regex frame_line("^ *[0-9]+: ", std::regex::multiline);
    const auto frames = std::distance(std::sregex_iterator(block.begin(), block.end(), frame_line),
                                      std::sregex_iterator());
    EXPECT_EQ(frames, 101) << block;
}

// Of the values tried, "full" alone drops the closing note; "1", an empty value and an arbitrary
// word all give the short form. The hint must be absent in each case, since a backtrace is already
// shown.
TEST(PanicProcess, BacktraceStylesFromTheVariable) {
    const struct {
        const char* value;
        bool note;
    } cases[] = {{"1", true}, {"", true}, {"yes", true}, {"full", false}};
    for (const auto& c : cases) {
        const auto child = selftest::run_probe(
            {"fails_first"}, {{"PROBE_MODE", "dump"}, {"TESTRUN_BACKTRACE", c.value}});
        const std::string block = probe_block(child.out, "fails_first");
        const auto trace = block.find("stack backtrace:\n");
        ASSERT_NE(trace, std::string::npos) << c.value << "\n" << block;
        // The part before the trace is matched as a whole, which also proves that no hint stands
        // between the message and the trace.
        EXPECT_TRUE(
            matches(block.substr(0, trace),
                    "output of the first\n" + header_pattern("fails_first", "first failure")))
            << block;
        EXPECT_NE(block.find("runner::panic"), std::string::npos) << "frames are named";
        EXPECT_EQ(block.find(HINT), std::string::npos) << c.value;
        // The note must be the very last thing in the block. The size is tested first because the
        // unsigned subtraction would wrap for a shorter block.
        const bool has_note =
            block.size() >= SHORT_NOTE.size() &&
            block.compare(block.size() - SHORT_NOTE.size(), SHORT_NOTE.size(), SHORT_NOTE) == 0;
        EXPECT_EQ(has_note, c.note) << c.value << "\n" << block;
    }
}

// No backtrace variable is passed, so the first report carries just the hint; the trace after the
// second comes from the nesting itself. One thread keeps the two tests from overlapping.
TEST(PanicProcess, FailureWhileHandlingAnotherGetsAFullBacktrace) {
    const auto child = selftest::run_probe({"fails_nested", "fails_twice_in_sequence"},
                                           {{"PROBE_MODE", "dump"}, {"TESTRUN_THREADS", "1"}});
    const std::string nested = probe_block(child.out, "fails_nested");
    const auto trace = nested.find("stack backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << nested;
    EXPECT_TRUE(matches(nested.substr(0, trace),
                        header_pattern("fails_nested", "outer failure") + HINT +
                            header_pattern("fails_nested", "failure while handling another")))
        << nested;
    // The note marks the short form, so its absence shows that the trace is a full one.
    EXPECT_EQ(nested.find(SHORT_NOTE), std::string::npos);
    // Once a failure was handled, the next one on the thread is an ordinary first failure.
    const std::string sequence = probe_block(child.out, "fails_twice_in_sequence");
    // No hint is expected, since fails_nested has already used it in this process. Matching the
    // whole block also rules out a backtrace after the second failure.
    EXPECT_TRUE(matches(
        sequence, header_pattern("fails_twice_in_sequence", "caught failure") +
                      header_pattern("fails_twice_in_sequence", "failure after a handled one")))
        << sequence;
}

TEST(PanicProcess, FailureInsideTheReportWriterAborts) {
    const auto child = selftest::run_probe({"abort_in_writer"}, {{"PROBE_MODE", "dump"}});
    EXPECT_TRUE(selftest::ended_by_abort(child));
    // This report is the reduced form: it has neither the leading blank line nor the thread name
    // and id, and a fixed text stands in for the message.
    EXPECT_TRUE(matches(child.err, "panicked at " +
                                       selftest::path_pattern("selftest/probe/runner_probe.cpp") +
                                       ":[0-9]+:[0-9]+:\n"
                                       "the message could not be rendered\n"
                                       "thread panicked while processing panic\\. aborting\\.\n"))
        << child.err;
    // An abort in the writer leaves standard output empty, with not even a block mark printed.
    EXPECT_EQ(child.out, "");
}

TEST(PanicProcess, FailureWhileUnwindingFlushesCaptureThenAborts) {
    const auto child = selftest::run_probe({"nounwind_in_destructor"}, {{"PROBE_MODE", "dump"}});
    EXPECT_TRUE(selftest::ended_by_abort(child));
    // The captured text comes out without block marks, so the whole output is matched and
    // probe_block is not used. The first failure's report is in the capture and therefore on
    // standard output, while the second goes to standard error.
    EXPECT_TRUE(matches(child.out, "printed before the failure\n" +
                                       header_pattern("nounwind_in_destructor", "first failure") +
                                       HINT))
        << child.out;
    // [^]* matches any text including line breaks, which a plain dot would not. The [^.] before
    // the last line break rejects a trace that ends with the note about omitted details, because
    // that note ends in a full stop.
    EXPECT_TRUE(matches(child.err,
                        header_pattern("nounwind_in_destructor", "second failure while unwinding") +
                            // Raised while the first is still unwinding: depth two, full trace.
                            "stack backtrace:\n[^]*[^.]\n"
                            "thread caused non-unwinding panic\\. aborting\\.\n"))
        << child.err;
}

TEST(RunnerProcess, ExitStatusAndSettingPanics) {
    const auto passing = selftest::run_probe({"passes"}, {});
    EXPECT_EQ(passing.status.code, 0u) << passing.err;
    // A filter that selects no test is still a successful run.
    const auto nothing = selftest::run_probe({"no_such_test"}, {});
    EXPECT_EQ(nothing.status.code, 0u) << nothing.err;
    const auto failing = selftest::run_probe({"fails_first"}, {{"TESTRUN_THREADS", "2"}});
    EXPECT_EQ(failing.status.code, 101u);
    // Ordinary test failures are reported on standard output, so standard error stays empty.
    EXPECT_EQ(failing.err, "");

    // The values cover zero, nothing, a negative number, a sign without digits, trailing text, and
    // 2^64, which is one more than an unsigned 64-bit integer can hold.
    for (const char* value : {"0", "", "-1", "+", "1x", "18446744073709551616"}) {
        const auto child = selftest::run_probe({"passes"}, {{"TESTRUN_THREADS", value}});
        EXPECT_EQ(child.status.code, 101u) << value;
        EXPECT_EQ(child.out, "") << value;
        // The value becomes part of the pattern, so its plus sign is escaped first; otherwise "+"
        // would act as a repeat of the backtick before it.
        EXPECT_TRUE(matches(child.err,
                            "\nthread 'main' \\([0-9]+\\) panicked at " +
                                selftest::path_pattern("runner/entry.cpp") +
                                ":[0-9]+:[0-9]+:\n"
                                "TESTRUN_THREADS is `" +
                                std::regex_replace(std::string(value), std::regex("[+]"), "\\+") +
                                "`, should be a positive integer\\.\n" + HINT))
            << value << "\n"
            << child.err;
    }
}

// A listing and the help never fail on the thread-count variable; a run fails on it as it
// begins, after the deprecation warning of --logfile. The backtrace style is settled before the
// command line, so that a panic about one of its settings already shows a backtrace.
TEST(RunnerProcess, SettingPanicsKeepTheirPlaceAmongTheWaysOut) {
    const std::vector<platform::EnvChange> bad_threads = {{"TESTRUN_THREADS", "0"}};
    const auto listing = selftest::run_probe({"--list", "passes"}, bad_threads);
    EXPECT_EQ(listing.status.code, 0u) << listing.err;
    // The exact listing shows that the bad thread count was not even mentioned on the way.
    EXPECT_EQ(listing.out, "passes: test\n\n1 test, 0 benchmarks\n");
    EXPECT_EQ(listing.err, "");
    const auto help = selftest::run_probe({"-h"}, bad_threads);
    EXPECT_EQ(help.status.code, 0u) << help.err;
    EXPECT_EQ(help.err, "");

    const selftest::ScratchDir scratch;
    const auto logged =
        selftest::run_probe({"--logfile", scratch / "never_made.log", "passes"}, bad_threads);
    EXPECT_EQ(logged.status.code, 101u);
    EXPECT_EQ(logged.out, "");
    // A report opens with a line break of its own, and that single break is all that separates it
    // from the warning here. The position is left open, so this test does not depend on which
    // source file raises the failure.
    EXPECT_TRUE(matches(logged.err,
                        "warning: `--logfile` is deprecated\nthread 'main' "
                        "\\([0-9]+\\) panicked at [^\n]*\n"
                        "TESTRUN_THREADS is `0`, should be a positive integer\\.\n" +
                            HINT))
        << logged.err;

    const auto seed = selftest::run_probe(
        {"-Z", "unstable-options", "passes"},
        {{"TESTRUN_BOOTSTRAP", "1"}, {"TESTRUN_SHUFFLE_SEED", "x"}, {"TESTRUN_BACKTRACE", "1"}});
    EXPECT_EQ(seed.status.code, 101u);
    // The trace must follow the message directly. A search is used instead of a full match because
    // the frames after it vary.
    EXPECT_NE(seed.err.find("TESTRUN_SHUFFLE_SEED is `x`, should be a number.\nstack backtrace:\n"),
              std::string::npos)
        << seed.err;
    EXPECT_EQ(seed.err.find(HINT), std::string::npos) << seed.err;
}

// One thread runs stack_1_change_variable before the size is reported, yet the expected sizes are
// those given to the child at its start. Without a value, or with one that is no number, the size
// is 2 MiB, 2097152 bytes; a leading plus is accepted.
TEST(RunnerProcess, StackSizeFromTheVariableReadOnce) {
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {{nullptr, "stack 2097152\n"},
                 {"4194304", "stack 4194304\n"},
                 {"+3145728", "stack 3145728\n"},
                 {"lots", "stack 2097152\n"}};
    for (const auto& c : cases) {
        std::vector<platform::EnvChange> env = {{"PROBE_MODE", "dump"}, {"TESTRUN_THREADS", "1"}};
        // A null value leaves the variable out of the changes, which is different from passing an
        // empty one.
        if (c.value != nullptr) env.push_back({"TESTRUN_MIN_STACK", c.value});
        const auto child =
            selftest::run_probe({"stack_1_change_variable", "stack_2_report_size"}, env);
        EXPECT_EQ(probe_block(child.out, "stack_2_report_size"), c.shown)
            << (c.value ? c.value : "unset");
    }
}

// Writing to a pipe whose reader is gone, as the system reports it.
#ifdef _WIN32
const std::string BROKEN_PIPE_ERROR = runner::debug(platform::IoError::from_os(ERROR_NO_DATA));
#else
// Compared literally and not as a pattern, so its braces and quotes need no escaping. 32 is the
// number of EPIPE on Linux and macOS.
const std::string BROKEN_PIPE_ERROR = "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }";
#endif

TEST(RunnerProcess, ClosedStandardOutputIsAnIoError) {
    const auto child =
        selftest::run_probe({"passes"}, {}, {.stdout_to = selftest::ChildStdout::closed});
    // The same selection exits with 0 when its output can be written, so 101 comes from the closed
    // output and not from the test.
    EXPECT_EQ(child.status.code, 101u);
    EXPECT_EQ(child.err, "error: io error when listing tests: " + BROKEN_PIPE_ERROR + "\n");
}

// A stack no system can give makes thread creation fail as if the thread limit was reached: the
// tests then run on the coordinating thread, whose name the reports show.
TEST(RunnerProcess, TestsRunOnTheCoordinatingThreadWhenNoThreadCanBeStarted) {
    // The stack size asked for is 2^62 bytes, far beyond any address space, so starting a thread
    // fails although two are allowed.
    const auto child = selftest::run_probe({"fails_first", "passes"},
                                           {{"PROBE_MODE", "dump"},
                                            {"TESTRUN_THREADS", "2"},
                                            {"TESTRUN_MIN_STACK", "4611686018427387904"}});
    EXPECT_EQ(child.status.code, 101u) << child.err;
    // The header shows "main" where a test on its own thread would show the test's name; this
    // proves where the test ran.
    EXPECT_TRUE(matches(probe_block(child.out, "fails_first"),
                        "output of the first\n" + header_pattern("main", "first failure") + HINT))
        << child.out;
    // An empty block, not "(missing)", shows that the run went on to this test after the failure
    // and that it printed nothing.
    EXPECT_EQ(probe_block(child.out, "passes"), "");
}

}  // namespace
