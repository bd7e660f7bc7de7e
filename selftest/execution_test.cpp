/*
 * Drives runner::run_selected_tests with small registries built in place and checks what comes
 * back: its result and the events it sends to a RecordingReport. Most cases build settings with
 * threads(), pass them to run() and examine the report it returns; those that need the result
 * itself, a callback on events or a failing report call the runner directly. The bodies in a
 * registry run on threads of the runner, so what they share with the surrounding case is atomic,
 * locked or handed over through promises. A report opens with a filtered_out event, then
 * run_started, which is why the cases read counts and seeds from events[0] and events[1].
 */
#include "runner/execution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "recording_report.h"
#include "runner/bencher.h"
#include "runner/capture.h"
#include "runner/check.h"
#include "runner/shuffle.h"
#include "selftest/test_descriptors.h"
#include "source_pattern.h"

namespace {

using namespace std::chrono_literals;
using runner::OutcomeKind;
using runner::ShouldPanicKind;
using runner::TestDescriptor;
using runner::TestResult;
using selftest::bench;
using selftest::RecordingReport;
using selftest::test;
using Kind = selftest::RecordedEvent::Kind;

TestResult pass() { return TestResult::success(); }

// The default notice interval of 60 seconds is far longer than the bodies here take, so
// still_running events come only in a case that passes a shorter one.
runner::ExecutionSettings threads(std::size_t count,
                                  std::chrono::nanoseconds notice = std::chrono::seconds(60)) {
    runner::ExecutionSettings execution;
    execution.thread_count = count;
    execution.timing.notice_interval = notice;
    return execution;
}

// Returns the report of a run that had no error. The value inside the result, which is false when
// a test failed, is dropped, so registries with failing tests can go through here as well. The
// check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns
// a value.
RecordingReport run(const std::vector<TestDescriptor>& registry,
                    const runner::ExecutionSettings& execution = threads(2),
                    const runner::Selection& selection = {}) {
    RecordingReport report;
    auto result = runner::run_selected_tests(selection, execution, registry, report);
    EXPECT_TRUE(result.has_value());
    return report;
}

// Reduces a report to its order of events, so that one comparison catches an event that is
// missing, extra or out of place. The names are lost; a case that needs them asks report.names()
// as well.
std::vector<Kind> kinds(const RecordingReport& report) {
    std::vector<Kind> result;
    for (const auto& event : report.events) result.push_back(event.kind);
    return result;
}

TEST(Execution, OneThreadRunsInSelectionOrderWithEventsInSequence) {
    std::vector<std::string> order;
    std::mutex order_mutex;
    // Makes a body that notes its own name when it runs. The name is captured by value because the
    // parameter is gone by the time the body runs; the vector and the mutex are captured by
    // reference and outlive the run.
    auto recorder = [&](const char* name) {
        return [&order, &order_mutex, name] {
            std::lock_guard lock(order_mutex);
            order.emplace_back(name);
            return pass();
        };
    };
    const std::vector<TestDescriptor> registry = {
        test("a_first", recorder("a_first")), test("b_second", recorder("b_second")),
        test("c_skipped", recorder("c_skipped")), test("d_third", recorder("d_third"))};
    // The skip text matches a part of a name: "skipped" takes out c_skipped alone. Of four tests
    // one is filtered out and three run, which are the counts expected in the first two events.
    runner::Selection selection;
    selection.skip = {"skipped"};
    const auto report = run(registry, threads(1), selection);
    // With one thread each start is followed directly by its own finish, so the whole sequence is
    // fixed: two opening events, three pairs and the closing one, nine in all.
    EXPECT_EQ(kinds(report),
              (std::vector<Kind>{Kind::filtered_out, Kind::run_started, Kind::started,
                                 Kind::finished, Kind::started, Kind::finished, Kind::started,
                                 Kind::finished, Kind::run_finished}));
    EXPECT_EQ(report.events[0].count, 1u);
    EXPECT_EQ(report.events[1].count, 3u);
    EXPECT_EQ(report.events[1].seed, std::nullopt);
    EXPECT_EQ(order, (std::vector<std::string>{"a_first", "b_second", "d_third"}));
    EXPECT_EQ(report.names(Kind::finished), order);
}

// A selection that matches no name still sends the opening and closing events, with a count of 0,
// and counts as a success rather than an error.
TEST(Execution, EmptySelectionRunsNothingAndSucceeds) {
    const std::vector<TestDescriptor> registry = {test("only", pass)};
    runner::Selection selection;
    selection.filters = {"nothing matches"};
    RecordingReport report;
    auto result = runner::run_selected_tests(selection, threads(2), registry, report);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result.value());
    EXPECT_EQ(kinds(report),
              (std::vector<Kind>{Kind::filtered_out, Kind::run_started, Kind::run_finished}));
    EXPECT_EQ(report.events[1].count, 0u);
}

TEST(Execution, ShuffleSeedReordersTestsAndIsAnnounced) {
    std::vector<TestDescriptor> registry;
    for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"}) {
        registry.push_back(test(name, pass));
    }
    auto execution = threads(1);
    execution.shuffle_seed = 42;
    const auto report = run(registry, execution);
    EXPECT_EQ(report.events[1].seed, 42u);
    // One thread makes the order of starts the shuffled order itself. The list pins what seed 42
    // gives for these seven names, so a change to the generator, to the shuffle or to the names
    // changes it.
    EXPECT_EQ(report.names(Kind::started),
              (std::vector<std::string>{"foxtrot", "golf", "delta", "alpha", "charlie", "bravo",
                                        "echo"}));
    // The fixed seed has to go, or it would still decide the order. A seed the runner picks itself
    // cannot be predicted, so only its announcement is checked.
    execution.shuffle_seed.reset();
    execution.shuffle = true;
    const auto clock_seeded = run(registry, execution);
    EXPECT_TRUE(clock_seeded.events[1].seed.has_value());
}

// Pattern for the failure text a panic in this source leaves in the capture. Both arguments go
// into the expression as they are, so a caller escapes special characters, as in "1 \\+ 1 == 3".
// Thread id, line and column match any digits, and the closing note may be absent but takes up one
// line at most.
const std::regex report_header(const std::string& name, const std::string& message) {
    return std::regex("\nthread '" + name + "' \\([0-9]+\\) panicked at " +
                      selftest::path_pattern("selftest/execution_test.cpp") + ":[0-9]+:[0-9]+:\n" +
                      message + "\n(note: .*\n)?");
}

// Tests run side by side on threads named after them, each with its own capture.
TEST(Execution, OutcomesAndCapturedOutputOfRealTests) {
    TestDescriptor expects_boom = test("expects_boom_but_gets_other", [] {
        PFR_PANIC("something else");
        return pass();
    });
    expects_boom.should_panic = {ShouldPanicKind::yes_with_text, "boom"};
    TestDescriptor should_panic = test("should_panic_and_does", [] {
        PFR_PANIC("boom");
        return pass();
    });
    should_panic.should_panic.kind = ShouldPanicKind::yes;
    // Should this body run after all, ADD_FAILURE fails the surrounding GoogleTest case whatever
    // the report says about the ignored test.
    TestDescriptor ignored = test("ignored_with_reason", [] {
        ADD_FAILURE() << "an ignored test must not run";
        return pass();
    });
    ignored.ignore = true;
    ignored.ignore_message = "not today";
    const std::vector<TestDescriptor> registry = {
        expects_boom,
        test("fails_a_check_with_a_name_longer_than_fifteen_bytes",
             [] {
                 runner::print_out("before the check\n");
                 PFR_CHECK(1 + 1 == 3);
                 return pass();
             }),
        ignored,
        test("passes_and_prints",
             [] {
                 runner::print_out("to stdout\n");
                 runner::print_err("to stderr\n");
                 return pass();
             }),
        test("returns_an_error_text", [] { return TestResult::failure("bad result"); }),
        should_panic,
        test("throws_a_foreign_exception",
             []() -> TestResult { throw std::out_of_range("index 7 is past the end"); }),
    };
    // Two threads let the tests finish in varying order, so the outcomes below are looked up by
    // name and not by position.
    const auto report = run(registry);
    const auto outcome = [&](const char* name) { return report.finished(name).outcome; };

    // The test did panic, but with a text that lacks "boom", so it fails with a message that
    // quotes both texts.
    EXPECT_EQ(outcome("expects_boom_but_gets_other").kind, OutcomeKind::failed_with_message);
    EXPECT_EQ(outcome("expects_boom_but_gets_other").message,
              "panic did not contain expected string\n      panic message: \"something else\"\n "
              "expected substring: \"boom\"");

    // Linux keeps only 15 bytes of a thread's name, so a header built from the system's copy would
    // cut this one short. The pattern demands the name in full.
    const auto& failed = report.finished("fails_a_check_with_a_name_longer_than_fifteen_bytes");
    EXPECT_EQ(failed.outcome.kind, OutcomeKind::failed);
    // An ASSERT, since the next step cuts off these 17 characters (16 and the newline) and substr
    // throws when the text is shorter than that.
    ASSERT_EQ(failed.captured.rfind("before the check\n", 0), 0u) << failed.captured;
    EXPECT_TRUE(
        std::regex_match(failed.captured.substr(17),
                         report_header("fails_a_check_with_a_name_longer_than_fifteen_bytes",
                                       "assertion failed: 1 \\+ 1 == 3")))
        << failed.captured;

    // An ignored test gets a finished event like the others, with nothing captured.
    EXPECT_EQ(outcome("ignored_with_reason").kind, OutcomeKind::ignored);
    EXPECT_EQ(report.finished("ignored_with_reason").captured, "");

    EXPECT_EQ(outcome("passes_and_prints").kind, OutcomeKind::ok);
    // Both streams go into one capture, in the order they were written. No time is reported,
    // because these settings have no time options.
    EXPECT_EQ(report.finished("passes_and_prints").captured, "to stdout\nto stderr\n");
    EXPECT_EQ(report.finished("passes_and_prints").exec_time, std::nullopt);

    // An error the body returns is a plain failure, while a panic that was asked for turns into a
    // pass.
    EXPECT_EQ(outcome("returns_an_error_text").kind, OutcomeKind::failed);
    EXPECT_EQ(outcome("should_panic_and_does").kind, OutcomeKind::ok);

    // An exception that is not the runner's own panic does not end the run: the test fails, and
    // its capture names the exception's type and its what() text.
    const auto& foreign = report.finished("throws_a_foreign_exception");
    EXPECT_EQ(foreign.outcome.kind, OutcomeKind::failed);
    EXPECT_TRUE(std::regex_match(foreign.captured,
                                 std::regex("\nthread 'throws_a_foreign_exception' \\([0-9]+\\) "
                                            "ended by an exception of type `std::out_of_range`: "
                                            "index 7 is past the end\n")))
        << foreign.captured;
}

// A thrown int has no text in which to look for "boom", so the message names its type instead.
TEST(Execution, ForeignExceptionAgainstAnExpectedText) {
    TestDescriptor desc = test("throws_an_int", []() -> TestResult { throw 7; });
    desc.should_panic = {ShouldPanicKind::yes_with_text, "boom"};
    const auto report = run({desc});
    EXPECT_EQ(report.finished("throws_an_int").outcome.message,
              "expected panic with string value,\n found non-string value: `int`\n"
              "     expected substring: \"boom\"");
}

// Threads a test starts through the runner write into that test's capture, also after the test
// has returned, and never into another test's.
TEST(Execution, CaptureIsInheritedByThreadsTheTestStarts) {
    // Two signals order the late thread: release_late holds it back until the run is over, and
    // late_thread_done tells this case that it has printed. The future is shared so that the
    // lambdas can hold copies of it.
    std::promise<void> late_thread_done;
    auto late_done = late_thread_done.get_future();
    std::promise<void> release_late;
    auto release = release_late.get_future().share();
    const std::vector<TestDescriptor> registry = {
        test("a_starts_helpers",
             [&] {
                 auto helper = runner::start_thread("", [] { runner::print_out("from helper\n"); });
                 // Joining here puts the helper's line in the capture before the test's own, which
                 // makes the expected text exact.
                 helper.value().join();
                 auto late = runner::start_thread("late", [&, release] {
                     release.wait();
                     runner::print_out("late output\n");
                     late_thread_done.set_value();
                 });
                 late.value().detach();
                 runner::print_out("from test\n");
                 return pass();
             }),
        test("b_prints_alone",
             [] {
                 // The pause gives the other test time to print while this one is running, so a
                 // line that went to the wrong capture could show up here.
                 std::this_thread::sleep_for(20ms);
                 runner::print_out("only mine\n");
                 return pass();
             }),
    };
    const auto report = run(registry, threads(2));
    // The late thread prints only now, after run() has returned, so its line cannot be in the
    // captured text compared below. The wait keeps this frame, whose promise the detached thread
    // refers to, until that thread has set it.
    release_late.set_value();
    late_done.wait();
    EXPECT_EQ(report.finished("a_starts_helpers").captured, "from helper\nfrom test\n");
    EXPECT_EQ(report.finished("b_prints_alone").captured, "only mine\n");
}

TEST(Execution, NoCaptureLeavesTheBufferEmpty) {
    auto execution = threads(1);
    execution.capture = false;
    const std::vector<TestDescriptor> registry = {test("prints", [] {
        runner::print_out("straight to the console\n");
        return pass();
    })};
    // GoogleTest redirects the process's stdout around the run, which shows that the text really
    // went to the console and did not just vanish from the capture.
    testing::internal::CaptureStdout();
    const auto report = run(registry, execution);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(report.finished("prints").captured, "");
    EXPECT_EQ(console, "straight to the console\n");
}

TEST(Execution, StillRunningNoticeOnceAfterTheIntervalOnlyWithSeveralThreads) {
    constexpr auto interval = 200ms;
    std::atomic<bool> noticed{false};
    const std::vector<TestDescriptor> registry = {
        test("fast", pass),
        // Runs until its notice came, then more than two further intervals.
        test("slow",
             [&] {
                 // The limit of 5 seconds lets the case fail instead of hanging when no notice
                 // comes.
                 const auto give_up = std::chrono::steady_clock::now() + 5s;
                 while (!noticed && std::chrono::steady_clock::now() < give_up) {
                     std::this_thread::sleep_for(5ms);
                 }
                 // Twice 200 ms plus 100 ms is 500 ms more, long enough for a second notice, which
                 // would then appear as another "slow" in the list of names.
                 std::this_thread::sleep_for(2 * interval + 100ms);
                 return pass();
             }),
    };
    RecordingReport several;
    several.on_event = [&](const selftest::RecordedEvent& event) {
        if (event.kind == Kind::still_running) noticed = true;
    };
    ASSERT_TRUE(runner::run_selected_tests({}, threads(2, interval), registry, several));
    EXPECT_EQ(several.names(Kind::still_running), std::vector<std::string>{"slow"});
    // The notice comes between the slow test's start and its finish, an interval after the start.
    std::optional<std::chrono::steady_clock::time_point> started, notice;
    std::size_t notice_index = 0, finish_index = 0;
    for (std::size_t i = 0; i < several.events.size(); ++i) {
        const auto& event = several.events[i];
        if (event.name != "slow") continue;
        if (event.kind == Kind::started) started = event.at;
        if (event.kind == Kind::still_running) notice = event.at, notice_index = i;
        if (event.kind == Kind::finished) finish_index = i;
    }
    ASSERT_TRUE(started && notice);
    EXPECT_LT(notice_index, finish_index);
    EXPECT_GE(*notice - *started, interval);

    // 400 ms is four times the 100 ms interval, so only the single thread can be the reason that
    // no notice comes.
    const std::vector<TestDescriptor> long_alone = {test("slow_alone", [] {
        std::this_thread::sleep_for(400ms);
        return pass();
    })};
    const auto single = run(long_alone, threads(1, 100ms));
    EXPECT_TRUE(single.names(Kind::still_running).empty());
}

TEST(Execution, FailFastStopsAtTheFirstFailure) {
    auto execution = threads(1);
    execution.fail_fast = true;
    const std::vector<TestDescriptor> sequential = {
        test("a_fails", [] { return TestResult::failure("no"); }),
        test("b_never_starts",
             [] {
                 ADD_FAILURE() << "must not run";
                 return pass();
             }),
    };
    RecordingReport report;
    auto result = runner::run_selected_tests({}, execution, sequential, report);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result.value());
    // The second test gets neither a start nor a finish, yet the run is still closed with
    // run_finished.
    EXPECT_EQ(kinds(report),
              (std::vector<Kind>{Kind::filtered_out, Kind::run_started, Kind::started,
                                 Kind::finished, Kind::run_finished}));

    // With several threads a test still running is abandoned and never reported.
    std::promise<void> release;
    // The first test is let go only after run_selected_tests has returned, so a runner that waited
    // for it would hang here. It takes one of the two threads and b_fails the other;
    // c_never_starts would need a thread that is free only once the failure has happened.
    auto released = release.get_future().share();
    std::promise<void> abandoned_done;
    auto abandoned_finished = abandoned_done.get_future();
    const std::vector<TestDescriptor> parallel = {
        test("a_keeps_running",
             [&, released] {
                 released.wait();
                 abandoned_done.set_value();
                 return pass();
             }),
        test("b_fails", [] { return TestResult::failure("no"); }),
        test("c_never_starts", pass),
    };
    RecordingReport parallel_report;
    execution.thread_count = 2;
    result = runner::run_selected_tests({}, execution, parallel, parallel_report);
    release.set_value();
    // The abandoned test still refers to promises in this frame, so the case waits for its signal
    // before going on.
    abandoned_finished.wait();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result.value());
    EXPECT_EQ(parallel_report.names(Kind::started),
              (std::vector<std::string>{"a_keeps_running", "b_fails"}));
    EXPECT_EQ(parallel_report.names(Kind::finished), std::vector<std::string>{"b_fails"});
    EXPECT_EQ(parallel_report.events.back().kind, Kind::run_finished);
}

TEST(Execution, EnsureTimeFailsASlowPassingTest) {
    auto execution = threads(2);
    execution.timing.time_options.emplace();
    // The slow body sleeps for 60 ms, past both 20 ms and 40 ms. Without enforce it is still
    // reported as ok, with its time; with enforce the same body fails as time_limit_exceeded, and
    // the quick one stays ok.
    execution.timing.time_options->unit = {20ms, 40ms};
    TestDescriptor slow = test("slow_unit", [] {
        std::this_thread::sleep_for(60ms);
        return pass();
    });
    slow.test_type = runner::TestType::unit;
    TestDescriptor quick = test("quick_unit", pass);
    quick.test_type = runner::TestType::unit;

    const auto reported = run({quick, slow}, execution);
    EXPECT_EQ(reported.finished("slow_unit").outcome.kind, OutcomeKind::ok);
    ASSERT_TRUE(reported.finished("slow_unit").exec_time.has_value());
    EXPECT_GE(*reported.finished("slow_unit").exec_time, 60ms);

    execution.timing.time_options->enforce = true;
    const auto enforced = run({quick, slow}, execution);
    EXPECT_EQ(enforced.finished("slow_unit").outcome.kind, OutcomeKind::time_limit_exceeded);
    EXPECT_EQ(enforced.finished("quick_unit").outcome.kind, OutcomeKind::ok);
}

TEST(Execution, BenchmarksRunOnceAsTestsOrMeasuredAfterTheTests) {
    std::atomic<int> calls{0};
    const std::vector<TestDescriptor> registry = {
        bench("a_bench_sum",
              [&](runner::Bencher& b) {
                  ++calls;
                  // Gives the throughput something to count: 1000 bytes in one millisecond is 1 MB
                  // per second, so a quicker iteration keeps mb_per_second above zero.
                  b.set_bytes(1000);
                  b.iter([] {
                      int sum = 0;
                      for (int i = 0; i < 1000; ++i) sum += i;
                      return sum;
                  });
              }),
        test("b_test", pass),
        bench("c_bench_fails", [](runner::Bencher&) { PFR_PANIC("bench broke"); }),
    };
    const auto as_tests = run(registry, threads(1));
    EXPECT_EQ(as_tests.names(Kind::finished),
              (std::vector<std::string>{"a_bench_sum", "b_test", "c_bench_fails"}));
    EXPECT_EQ(as_tests.finished("a_bench_sum").outcome.kind, OutcomeKind::ok);
    EXPECT_EQ(as_tests.finished("c_bench_fails").outcome.kind, OutcomeKind::failed);

    // With measuring on and run_tests off, the test moves ahead of the benchmarks and is reported
    // as ignored, but it still counts among the three announced.
    auto bench_only = threads(2);
    bench_only.measure_benchmarks = true;
    bench_only.run_tests = false;
    const auto measured = run(registry, bench_only);
    EXPECT_EQ(measured.events[1].count, 3u);
    EXPECT_EQ(measured.names(Kind::started),
              (std::vector<std::string>{"b_test", "a_bench_sum", "c_bench_fails"}));
    // Equal lists of starts and finishes, despite two threads, show the benchmarks being measured
    // one after another.
    EXPECT_EQ(measured.names(Kind::finished), measured.names(Kind::started));
    EXPECT_EQ(measured.finished("b_test").outcome.kind, OutcomeKind::ignored);
    const auto& summed = measured.finished("a_bench_sum").outcome;
    EXPECT_EQ(summed.kind, OutcomeKind::benchmarked);
    EXPECT_GT(summed.bench.median_ns, 0.0);
    // The JUnit time of a benchmark: the sum of its samples, at least as large as their median.
    EXPECT_GE(summed.bench.total_ns, summed.bench.median_ns);
    EXPECT_GE(summed.bench.deviation_ns, 0.0);
    EXPECT_GT(summed.bench.mb_per_second, 0u);
    EXPECT_EQ(measured.finished("c_bench_fails").outcome.kind, OutcomeKind::failed);

    auto both = bench_only;
    both.run_tests = true;
    const auto with_tests = run(registry, both);
    EXPECT_EQ(with_tests.finished("b_test").outcome.kind, OutcomeKind::ok);
}

// Measured benchmarks come after the tests; once fail-fast has stopped the run at a failed test,
// none of them runs.
TEST(Execution, AfterAFailFastStopNoBenchmarkRuns) {
    // Counts entries into the benchmark's body, so the case also notices one that ran without
    // being reported.
    std::atomic<int> bench_calls{0};
    const std::vector<TestDescriptor> registry = {
        test("a_fails", [] { return TestResult::failure("no"); }),
        bench("b_bench",
              [&](runner::Bencher& b) {
                  ++bench_calls;
                  b.iter([] { return 0; });
              }),
    };
    auto execution = threads(1);
    execution.measure_benchmarks = true;
    execution.fail_fast = true;
    const auto stopped = run(registry, execution);
    EXPECT_EQ(stopped.names(Kind::finished), std::vector<std::string>{"a_fails"});
    EXPECT_EQ(bench_calls, 0);
}

TEST(Execution, ReportWriteErrorEndsTheRun) {
    const std::vector<TestDescriptor> registry = {test("a", pass), test("b", pass)};
    // Two tests give seven events, numbered 0 to 6: two opening ones, a start and a finish for
    // each test, and the closing one. The values make the write fail at each opening event, at two
    // points among the tests and at the very end. The error must come back as it is, with exactly
    // the events before it recorded: for 6, the first six.
    for (std::size_t fail_at : {0u, 1u, 2u, 3u, 6u}) {
        RecordingReport report;
        report.fail_at = fail_at;
        auto result = runner::run_selected_tests({}, threads(2), registry, report);
        ASSERT_FALSE(result.has_value()) << fail_at;
        EXPECT_EQ(result.error().kind, platform::ErrorKind::BrokenPipe);
        EXPECT_EQ(report.events.size(), fail_at);
    }
}

}  // namespace
