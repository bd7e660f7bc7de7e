// Golden runs of the pretty and terse reports over synthetic events, read through a recording
// colour channel ("[fg N]" and "[reset]" stand beside the bytes).
#include <gtest/gtest.h>

#include "report_fixtures.h"
#include "runner/report/console.h"

namespace {

using namespace std::chrono_literals;
using runner::OutcomeKind;
using selftest::ChannelLog;
using selftest::finished;
using selftest::test_desc;

// A run whose execution times are measured, with the default thresholds.
const runner::TimingSettings MEASURED = [] {
    runner::TimingSettings timing;
    // Having time options at all is what makes the pretty report write a time suffix. The default
    // object brings the default thresholds.
    timing.time_options.emplace();
    return timing;
}();

// Leaves the other settings at their defaults. Tests that need several threads or the output of
// passing tests set those fields on the returned copy.
runner::ReportSettings console_settings(std::string_view format, bool colour) {
    runner::ReportSettings settings;
    settings.format = format;
    settings.colour = colour;
    return settings;
}

// Takes one run through a pass, a plain failure, a failure with a message, two ignored tests and a
// timeout, and compares the whole transcript, so a change to spacing, colour or section order
// shows up here.
TEST(PrettyReport, OneThreadRunWithEveryOutcomeAndItsSections) {
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(console_settings("pretty", true), log);
    auto alpha = test_desc("alpha_passes");
    auto zeta = test_desc("zeta_fails");
    auto beta = test_desc("beta_should_panic");
    beta.should_panic.kind = runner::ShouldPanicKind::yes;
    auto delta = test_desc("delta_ignored");
    delta.ignore = true;
    delta.ignore_message = "slow";
    auto epsilon = test_desc("epsilon_ignored");
    epsilon.ignore = true;
    auto eta = test_desc("eta_too_slow");

    // The filtered count comes before the run starts and is not written at that point. It appears
    // only in the summary, as "2 filtered out".
    ASSERT_TRUE(report->tests_filtered_out(2));
    ASSERT_TRUE(report->run_started(6, std::nullopt));
    // zeta finishes before beta on purpose of the check below: output sections follow the order of
    // finishing, while the lists of names are sorted.
    const std::pair<runner::TestDescriptor*, runner::FinishedTest> results[] = {
        {&alpha, finished(alpha, OutcomeKind::ok, "noise\n")},
        {&zeta, finished(zeta, OutcomeKind::failed, "panicked at x\n")},
        {&beta,
         finished(beta, OutcomeKind::failed_with_message, "", "test did not panic as expected")},
        {&delta, finished(delta, OutcomeKind::ignored)},
        {&epsilon, finished(epsilon, OutcomeKind::ignored)},
        {&eta, finished(eta, OutcomeKind::time_limit_exceeded, "printed\n")},
    };
    // With one thread the name is written when the test starts and the result when it finishes, so
    // each start has to be followed by its own result.
    for (const auto& [desc, result] : results) {
        ASSERT_TRUE(report->test_started(*desc));
        ASSERT_TRUE(report->test_finished(result));
    }
    auto success = report->run_finished();
    ASSERT_TRUE(success);
    EXPECT_FALSE(success.value());

    // The summary counts 3 failures: zeta, beta and eta. The timeout is part of that number but
    // has its own output section and name list. The output "noise" of the passing test is absent
    // because showing output was not asked for. An ignore message goes inside the coloured part,
    // after a comma.
    EXPECT_EQ(log->transcript,
              "\nrunning 6 tests\n"
              "test alpha_passes ... [fg 2]ok[reset]\n"
              "test zeta_fails ... [fg 1]FAILED[reset]\n"
              "test beta_should_panic - should panic ... [fg 1]FAILED[reset]\n"
              "test delta_ignored ... [fg 3]ignored, slow[reset]\n"
              "test epsilon_ignored ... [fg 3]ignored[reset]\n"
              "test eta_too_slow ... [fg 1]FAILED (time limit exceeded)[reset]\n"
              "\nfailures:\n"
              "\n"
              "---- zeta_fails stdout ----\npanicked at x\n\n"
              "---- beta_should_panic stdout ----\nnote: test did not panic as expected\n"
              "\nfailures:\n"
              "    beta_should_panic\n"
              "    zeta_fails\n"
              "\nfailures (time limit exceeded):\n"
              "\n"
              "---- eta_too_slow stdout ----\nprinted\n\n"
              "\nfailures (time limit exceeded):\n"
              "    eta_too_slow\n"
              "\ntest result: [fg 1]FAILED[reset]. 1 passed; 3 failed; 2 ignored; 0 measured; "
              "2 filtered out; finished in 0.00s\n\n");
}

// With several threads, names written at the start could mix with other results, so nothing is
// written until a test finishes, and then its whole line is. Here b finishes before a although a
// started first.
TEST(PrettyReport, SeveralThreadsWriteWholeLinesAndTheLongRunningNotice) {
    auto log = std::make_shared<ChannelLog>();
    auto settings = console_settings("pretty", false);
    settings.several_threads = true;
    runner::ReportSetup setup;
    // The report takes ownership of the channel, while the log is shared, so the test can still
    // read the transcript after handing the channel over.
    setup.channel = std::make_unique<selftest::RecordingChannel>(log);
    // A measured 1506 ms must appear as 1.51s in the summary, which shows that the duration is
    // rounded to two decimals and not cut off.
    setup.clock = selftest::stepping_clock(1506ms);
    auto report = runner::make_report(settings, {}, std::move(setup)).value();
    const auto a = test_desc("a_slow");
    const auto b = test_desc("b_quick");
    ASSERT_TRUE(report->tests_filtered_out(0));
    // A seed is added to the heading in brackets. The other runs pass no seed and get the plain
    // heading.
    ASSERT_TRUE(report->run_started(2, 42));
    ASSERT_TRUE(report->test_started(a));
    ASSERT_TRUE(report->test_started(b));
    // The notice is a complete line of its own. It uses the default interval of 60 seconds, since
    // the timing settings were left as they are, and does not replace the result line that a gets
    // later.
    ASSERT_TRUE(report->test_still_running(a));
    ASSERT_TRUE(report->test_finished(finished(b, OutcomeKind::ok)));
    ASSERT_TRUE(report->test_finished(finished(a, OutcomeKind::failed)));
    EXPECT_FALSE(report->run_finished().value());
    // a failed without output, so the first failures section stays empty and only the list below
    // it names the test.
    EXPECT_EQ(log->transcript,
              "\nrunning 2 tests (shuffle seed: 42)\n"
              "test a_slow has been running for over 60 seconds\n"
              "test b_quick ... ok\n"
              "test a_slow ... FAILED\n"
              "\nfailures:\n\nfailures:\n    a_slow\n"
              "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
              "finished in 1.51s\n\n");
}

// Pretty and terse alike name the notice interval in whole seconds.
TEST(ConsoleReports, LongRunningNoticeNamesTheNoticeInterval) {
    // Two formats with two intervals give four reports. 90 seconds is there to show that the text
    // follows the setting and is not a fixed 60, nor turned into minutes.
    for (const std::string_view format : {"pretty", "terse"}) {
        for (const auto interval : {60s, 90s}) {
            auto log = std::make_shared<ChannelLog>();
            // Colour is on, yet the expected notice has no colour marks, so it must be written
            // plainly.
            auto settings = console_settings(format, true);
            settings.several_threads = true;
            runner::TimingSettings timing;
            timing.notice_interval = interval;
            runner::ReportSetup setup;
            setup.channel = std::make_unique<selftest::RecordingChannel>(log);
            auto report = runner::make_report(settings, timing, std::move(setup)).value();
            // The event is sent without a run having been started, so the notice must not depend
            // on anything set up by run_started.
            ASSERT_TRUE(report->test_still_running(test_desc("slow")));
            EXPECT_EQ(log->transcript, "test slow has been running for over " +
                                           std::to_string(interval.count()) + " seconds\n");
        }
    }
}

// Covers the singular "1 test" against "0 tests", and the line feed before the summary. In pretty
// output it makes an empty line after the last result, while in terse output it ends the open row
// of dots.
TEST(ConsoleReports, EmptyAndSingleRunsInBothFormats) {
    const struct {
        std::string_view format;
        std::uint64_t count;
        std::string expected;
    } cases[] = {
        {"pretty", 0,
         "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 "
         "filtered out; finished in 0.00s\n\n"},
        {"terse", 0,
         "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 "
         "filtered out; finished in 0.00s\n\n"},
        {"pretty", 1,
         "\nrunning 1 test\ntest only ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; "
         "0 measured; 7 filtered out; finished in 0.00s\n\n"},
        {"terse", 1,
         "\nrunning 1 test\n.\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 7 "
         "filtered out; finished in 0.00s\n\n"},
    };
    const auto only = test_desc("only");
    for (const auto& c : cases) {
        auto log = std::make_shared<ChannelLog>();
        auto report = selftest::make_recorded_report(console_settings(c.format, false), log);
        // Only the single runs have filtered tests, so the 7 in their summaries can have come from
        // nowhere but this call.
        ASSERT_TRUE(report->tests_filtered_out(c.count == 0 ? 0 : 7));
        ASSERT_TRUE(report->run_started(c.count, std::nullopt));
        if (c.count == 1) {
            ASSERT_TRUE(report->test_started(only));
            ASSERT_TRUE(report->test_finished(finished(only, OutcomeKind::ok)));
        }
        // A run without any tests counts as a success, just like one whose only test passed.
        EXPECT_TRUE(report->run_finished().value());
        EXPECT_EQ(log->transcript, c.expected);
    }
}

// Runs passing `a` (with output) and `b`, then failing `c` (no output), with --show-output.
std::string show_output_run(std::string_view format, std::string a_output) {
    auto log = std::make_shared<ChannelLog>();
    auto settings = console_settings(format, false);
    // This setting is what adds the section of passing tests that the function cuts out.
    settings.show_output = true;
    auto report = selftest::make_recorded_report(settings, log);
    const auto a = test_desc("a");
    const auto b = test_desc("b");
    const auto c = test_desc("c");
    (void)report->run_started(3, std::nullopt);
    (void)report->test_finished(finished(b, OutcomeKind::ok));
    (void)report->test_finished(finished(a, OutcomeKind::ok, std::move(a_output)));
    (void)report->test_finished(finished(c, OutcomeKind::failed));
    (void)report->run_finished();
    // Keeps only the part from the successes up to the summary. The result lines come before the
    // cut, so leaving out the test_started calls does not matter. If no successes section was
    // written, start is npos and substr throws, which fails the test.
    const auto start = log->transcript.find("\nsuccesses:");
    const auto end = log->transcript.find("\ntest result:");
    return log->transcript.substr(start, end - start);
}

// b finishes before a, yet the names must come out as a, b. Only a test with output gets a heading
// with its text.
TEST(ConsoleReports, ShowOutputAddsTheSuccessesSection) {
    for (const std::string_view format : {"pretty", "terse"}) {
        EXPECT_EQ(show_output_run(format, "hello\n"),
                  "\nsuccesses:\n\n---- a stdout ----\nhello\n\n"
                  "\nsuccesses:\n    a\n    b\n"
                  "\nfailures:\n\nfailures:\n    c\n");
        // With empty output the heading for a disappears, but a and b are both still listed as
        // successes.
        EXPECT_EQ(show_output_run(format, ""),
                  "\nsuccesses:\n\nsuccesses:\n    a\n    b\n"
                  "\nfailures:\n\nfailures:\n    c\n");
    }
}

// The two formats differ here. Pretty gives timeouts their own sections, while terse writes the
// ordinary failures headings with nothing under them, so its result line is the only place that
// names the test. Both count the timeout as 1 failed and return a failing verdict.
TEST(ConsoleReports, OnlyTimeLimitFailures) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"pretty",
         "test slow ... FAILED (time limit exceeded)\n"
         "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n    slow\n"},
        {"terse", "slow --- FAILED\n\nfailures:\n\nfailures:\n"},
    };
    for (const auto& [format, expected] : cases) {
        auto log = std::make_shared<ChannelLog>();
        auto report = selftest::make_recorded_report(console_settings(format, false), log);
        const auto slow = test_desc("slow");
        (void)report->run_started(1, std::nullopt);
        (void)report->test_started(slow);
        (void)report->test_finished(finished(slow, OutcomeKind::time_limit_exceeded));
        EXPECT_FALSE(report->run_finished().value());
        EXPECT_EQ(log->transcript,
                  "\nrunning 1 test\n" + expected +
                      "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 "
                      "filtered out; finished in 0.00s\n\n");
    }
}

// Checks the text written before a result, and which label wins when a descriptor has several
// modes set.
TEST(PrettyReport, NamePieceCarriesTheModeLabel) {
    // Applies one change to a fresh descriptor and formats it with a name width of 0, so no case
    // can carry settings over from another.
    const auto make = [](auto change) {
        auto desc = test_desc("t");
        change(desc);
        return runner::name_piece(desc, 0);
    };
    using runner::ShouldPanicKind;
    EXPECT_EQ(make([](auto&) {}), "test t ... ");
    EXPECT_EQ(make([](auto& d) { d.should_panic.kind = ShouldPanicKind::yes; }),
              "test t - should panic ... ");
    // Expecting a certain panic text gives the same label as expecting any panic.
    EXPECT_EQ(make([](auto& d) { d.should_panic.kind = ShouldPanicKind::yes_with_text; }),
              "test t - should panic ... ");
    EXPECT_EQ(make([](auto& d) { d.compile_fail = true; }), "test t - compile fail ... ");
    EXPECT_EQ(make([](auto& d) { d.no_run = true; }), "test t - compile ... ");
    // With both modes set, the should panic label is used and compile fail is left out. Only one
    // label is ever expected.
    EXPECT_EQ(make([](auto& d) {
                  d.should_panic.kind = ShouldPanicKind::yes;
                  d.compile_fail = true;
              }),
              "test t - should panic ... ");
    // An ignored test is never run, so its label is dropped even though the should panic mode is
    // set.
    EXPECT_EQ(make([](auto& d) {
                  d.ignore = true;
                  d.should_panic.kind = ShouldPanicKind::yes;
              }),
              "test t ... ");
    // Only a benchmark's name is padded to the name width.
    EXPECT_EQ(runner::name_piece(selftest::bench_desc("b"), 4), "test b    ... ");
    EXPECT_EQ(runner::name_piece(test_desc("t"), 4), "test t ... ");
}

TEST(PrettyReport, TimeSuffixIsColouredByTheThresholdsOfTheTestsKind) {
    // Pairs of times on either side of a limit show that a limit counts as reached when the time
    // equals it. For integration tests 499ms is plain, 500ms is in the warning colour 3, and
    // 1000ms is in the critical colour 1. For the unknown type the same steps come at 60s and
    // 120s.
    const struct {
        runner::TestType type;
        std::chrono::nanoseconds time;
        std::string suffix;
    } cases[] = {
        {runner::TestType::integration, 499ms, " <0.499s>"},
        {runner::TestType::integration, 500ms, "[fg 3] <0.500s>[reset]"},
        {runner::TestType::integration, 999ms, "[fg 3] <0.999s>[reset]"},
        {runner::TestType::integration, 1000ms, "[fg 1] <1.000s>[reset]"},
        {runner::TestType::unit, 12300us, " <0.012s>"},
        {runner::TestType::unit, 50ms, "[fg 3] <0.050s>[reset]"},
        {runner::TestType::doc, 2s, "[fg 1] <2.000s>[reset]"},
        {runner::TestType::unknown, 59s, " <59.000s>"},
        {runner::TestType::unknown, 60s, "[fg 3] <60.000s>[reset]"},
        {runner::TestType::unknown, 120s, "[fg 1] <120.000s>[reset]"},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<ChannelLog>();
        auto report =
            selftest::make_recorded_report(console_settings("pretty", true), MEASURED, log);
        // The type in the descriptor selects the thresholds, so 50ms already warns for a unit test
        // while 499ms is fine for an integration test.
        const auto desc = test_desc("t", c.type);
        (void)report->test_started(desc);
        ASSERT_TRUE(
            report->test_finished(selftest::timed(finished(desc, OutcomeKind::ok), c.time)));
        // The suffix has its own colour, apart from that of the result. Its leading space lies
        // inside the colour marks, and the time has three decimals, so 12300us becomes 0.012s.
        EXPECT_EQ(log->transcript, "test t ... [fg 2]ok[reset]" + c.suffix + "\n");
    }
}

TEST(PrettyReport, TimeSuffixIsPlainWithoutColourAndAbsentWithoutTimeOptions) {
    const auto desc = test_desc("t");
    // One timed result serves all the cases, so any difference in the output comes from the
    // settings alone.
    const auto result = selftest::timed(finished(desc, OutcomeKind::ok), 1500ms);
    const struct {
        bool colour;
        bool time_options;
        std::string expected;
    } cases[] = {
        {false, true, "test t ... ok <1.500s>\n"},
        {false, false, "test t ... ok\n"},
        {true, false, "test t ... [fg 2]ok[reset]\n"},
    };
    // Without time options the suffix is missing although the result carries a time of 1500ms.
    for (const auto& c : cases) {
        auto log = std::make_shared<ChannelLog>();
        auto report = selftest::make_recorded_report(
            console_settings("pretty", c.colour),
            c.time_options ? MEASURED : runner::TimingSettings{}, log);
        (void)report->test_started(desc);
        ASSERT_TRUE(report->test_finished(result));
        EXPECT_EQ(log->transcript, c.expected);
    }
    // A test whose time was not measured gets no suffix.
    auto log = std::make_shared<ChannelLog>();
    // The reverse case: time options are set but the result has no time, and that must give no
    // suffix instead of a zero.
    auto report = selftest::make_recorded_report(console_settings("pretty", false), MEASURED, log);
    (void)report->test_started(desc);
    ASSERT_TRUE(report->test_finished(finished(desc, OutcomeKind::ok)));
    EXPECT_EQ(log->transcript, "test t ... ok\n");
}

TEST(ConsoleReports, BenchmarkLines) {
    const auto bench = selftest::bench_desc("b");
    auto result = finished(bench, OutcomeKind::benchmarked);
    // The first two values are the ones shown: 1234.5 becomes 1,234.50 with a thousands separator,
    // and 12.25 becomes the spread after +/-.
    result.outcome.bench = {1234.5, 12.25, 0, 0};
    const std::string summary = "      1,234.50 ns/iter (+/- 12.25)";
    // All four expected lines are equal. Terse writes a benchmark as a full line and not as a
    // single character, and the number of threads makes no difference.
    const struct {
        std::string_view format;
        bool several_threads;
        std::string expected;
    } cases[] = {
        {"pretty", false, "test b    ... [fg 6]bench[reset]: " + summary + "\n"},
        {"pretty", true, "test b    ... [fg 6]bench[reset]: " + summary + "\n"},
        {"terse", false, "test b    ... [fg 6]bench[reset]: " + summary + "\n"},
        {"terse", true, "test b    ... [fg 6]bench[reset]: " + summary + "\n"},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<ChannelLog>();
        // The name width is 4, so "b" gets three spaces of padding, and a fourth stands before the
        // dots.
        auto report = selftest::make_recorded_report(console_settings(c.format, true), log,
                                                     c.several_threads, 4);
        (void)report->run_started(1, std::nullopt);
        (void)report->test_started(bench);
        (void)report->test_finished(result);
        // A benchmark is counted as measured and not as passed, and it does not make the run fail.
        EXPECT_TRUE(report->run_finished().value());
        EXPECT_EQ(log->transcript,
                  "\nrunning 1 test\n" + c.expected +
                      "\ntest result: [fg 2]ok[reset]. 0 passed; 0 failed; 0 ignored; 1 "
                      "measured; 0 filtered out; finished in 0.00s\n\n");
    }
}

// 200 results split into 87 + 87 + 26. Each full row ends with the number finished so far, 87 and
// then 174, while the last 26 get no count because the summary's line feed ends their row.
TEST(TerseReport, ProgressEveryEightySevenResults) {
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(console_settings("terse", false), log);
    const auto desc = test_desc("t");
    (void)report->run_started(200, std::nullopt);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(report->test_started(desc));
        ASSERT_TRUE(report->test_finished(finished(desc, OutcomeKind::ok)));
    }
    EXPECT_TRUE(report->run_finished().value());
    EXPECT_EQ(log->transcript, "\nrunning 200 tests\n" + std::string(87, '.') + " 87/200\n" +
                                   std::string(87, '.') + " 174/200\n" + std::string(26, '.') +
                                   "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 "
                                   "measured; 0 filtered out; finished in 0.00s\n\n");
}

// A failure has to close an open row of progress characters before it writes its own line. The
// results mix both kinds to show when that happens.
TEST(TerseReport, FailuresStandOnTheirOwnLines) {
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(console_settings("terse", true), log);
    const auto a = test_desc("a");
    auto i = test_desc("i");
    i.ignore = true;
    i.ignore_message = "later";
    const auto b = test_desc("b");
    const auto c = test_desc("c");
    const auto d = test_desc("d");
    (void)report->run_started(5, std::nullopt);
    // c finishes before b, so the output sections and the sorted name list must differ in order,
    // as they do in pretty output.
    for (const auto& result :
         {finished(a, OutcomeKind::ok), finished(i, OutcomeKind::ignored),
          finished(c, OutcomeKind::failed, "boom\n"),
          finished(b, OutcomeKind::failed_with_message, "", "why"), finished(d, OutcomeKind::ok)}) {
        ASSERT_TRUE(report->test_started(result.desc));
        ASSERT_TRUE(report->test_finished(result));
    }
    EXPECT_FALSE(report->run_finished().value());
    // Two results, a pass and an ignored test, are in the row when c fails, so the row is closed
    // with " 2/5". No row is open when b fails directly afterwards, so no count is written. d then
    // opens a new row. The ignore message "later" is not shown, as the run has more than one test.
    EXPECT_EQ(log->transcript,
              "\nrunning 5 tests\n"
              "[fg 2].[reset][fg 3]i[reset] 2/5\n"
              "c --- [fg 1]FAILED[reset]\n"
              "b --- [fg 1]FAILED[reset]\n"
              "[fg 2].[reset]"
              "\nfailures:\n\n---- c stdout ----\nboom\n\n---- b stdout ----\nnote: why\n"
              "\nfailures:\n    b\n    c\n"
              "\ntest result: [fg 1]FAILED[reset]. 2 passed; 2 failed; 1 ignored; 0 measured; 0 "
              "filtered out; finished in 0.00s\n\n");
}

// A terse run shows an ignored test only as "i", so when it is the sole test its name and message
// follow after the summary. Without a message there is nothing to add.
TEST(TerseReport, SingleIgnoredTestWithAMessageIsNamedAtTheEnd) {
    auto with_message = test_desc("lonely");
    with_message.ignore = true;
    with_message.ignore_message = "not today";
    // A copy that differs only in the message, so the missing last line can have no other cause.
    auto without_message = with_message;
    without_message.ignore_message.reset();
    const std::string summary =
        "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; "
        "finished in 0.00s\n\n";
    const struct {
        runner::TestDescriptor desc;
        std::uint64_t total;
        std::string tail;
    } cases[] = {
        {with_message, 1, "test: lonely, ignore_message: not today\n\n"},
        {without_message, 1, ""},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<ChannelLog>();
        auto report = selftest::make_recorded_report(console_settings("terse", false), log);
        (void)report->run_started(c.total, std::nullopt);
        (void)report->test_started(c.desc);
        (void)report->test_finished(finished(c.desc, OutcomeKind::ignored));
        // Ignoring the only test still counts as success.
        EXPECT_TRUE(report->run_finished().value());
        EXPECT_EQ(log->transcript, "\nrunning 1 test\ni" + summary + c.tail);
    }
    // With a second test in the run the line is not written.
    auto log = std::make_shared<ChannelLog>();
    // The ignored test has a message here too, but the run has a total of 2. That alone must keep
    // the extra line away.
    auto report = selftest::make_recorded_report(console_settings("terse", false), log);
    const auto other = test_desc("other");
    (void)report->run_started(2, std::nullopt);
    (void)report->test_finished(finished(with_message, OutcomeKind::ignored));
    (void)report->test_finished(finished(other, OutcomeKind::ok));
    (void)report->run_finished();
    // Only the absence of the line is checked, as the rest of the transcript is covered by other
    // tests.
    EXPECT_EQ(log->transcript.find("ignore_message"), std::string::npos);
}

TEST(ConsoleReports, Listings) {
    // An ignored test is listed as an ordinary one and counted with the tests, which is why three
    // entries give "2 tests, 1 benchmark".
    auto ignored = test_desc("c_ignored");
    ignored.ignore = true;
    const std::vector<runner::TestDescriptor> three = {test_desc("a_test"),
                                                       selftest::bench_desc("b_bench"), ignored};
    const std::vector<runner::TestDescriptor> one = {test_desc("only")};
    const std::vector<runner::TestDescriptor> none;
    const std::string lines = "a_test: test\nb_bench: benchmark\nc_ignored: test\n";
    // Pretty adds totals and terse does not. The junit format lists exactly as pretty does. The
    // empty line before the totals is there only if something was listed, and each number chooses
    // its own singular or plural.
    const struct {
        std::string_view format;
        // Points at one of the vectors above, which have to outlive the loop.
        const std::vector<runner::TestDescriptor>* listed;
        std::string expected;
    } cases[] = {
        {"pretty", &three, lines + "\n2 tests, 1 benchmark\n"},
        {"junit", &three, lines + "\n2 tests, 1 benchmark\n"},
        {"terse", &three, lines},
        {"pretty", &one, "only: test\n\n1 test, 0 benchmarks\n"},
        {"pretty", &none, "0 tests, 0 benchmarks\n"},
        {"terse", &none, ""},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<ChannelLog>();
        // Colour and several threads are both switched on, yet the expected listings are plain, so
        // neither setting may affect a listing.
        auto settings = console_settings(c.format, true);
        settings.several_threads = true;
        auto report = selftest::make_recorded_listing(settings, log);
        ASSERT_TRUE(report->listing_started());
        for (const auto& desc : *c.listed) ASSERT_TRUE(report->test_listed(desc));
        ASSERT_TRUE(report->listing_finished());
        EXPECT_EQ(log->transcript, c.expected);
    }
}

}  // namespace
