/*
 * Checks how a test's result is settled, from what left the test up to the totals of a whole run.
 * Two tables pair a descriptor and an optional payload with the expected outcome and pass each row
 * to determine_outcome. The first leaves out time and options, so the should_panic mode alone
 * decides; the second varies the measured time around the limits. The remaining tests cover what
 * can follow that call: settle_after_join, which can still turn a success into a failure, and
 * finished_count_mismatch, which compares the announced and finished counts.
 */
#include "runner/outcome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "runner/execution.h"

namespace {

using namespace std::chrono_literals;
using runner::OutcomeKind;
using runner::ShouldPanicKind;
using runner::TestDescriptor;

// Every row of the outcome table, for a test that returned, failed with a text, or threw
// something else.
TEST(Outcome, ShouldPanicModesAgainstWhatLeftTheTest) {
    using runner::TestPayload;
    // An empty optional stands for a test that returned normally.
    const std::optional<TestPayload> returned;
    const TestPayload boom{TestPayload::Kind::text, "it went boom"};
    // For a payload that is not text, the string holds a type name, which the last row expects
    // between backticks in the message.
    const TestPayload other{TestPayload::Kind::other, "std::runtime_error"};
    TestDescriptor plain;
    TestDescriptor yes;
    yes.should_panic.kind = ShouldPanicKind::yes;
    yes.source_path = "tests/x.cpp";
    yes.start_line = 12;
    yes.start_col = 4;
    // Without a source path the message ends after "as expected"; the row for yes adds " at
    // tests/x.cpp:12:4".
    TestDescriptor yes_no_path;
    yes_no_path.should_panic.kind = ShouldPanicKind::yes;
    // The quote does two jobs: bo"om does not occur in "it went boom", so the text check fails,
    // and the message then has to show the quote escaped.
    TestDescriptor expecting;
    expecting.should_panic = {ShouldPanicKind::yes_with_text, "bo\"om"};
    TestDescriptor matching;
    matching.should_panic = {ShouldPanicKind::yes_with_text, "boom"};

    const struct {
        // The rows refer to the descriptors above instead of copying them, so those must outlive
        // the table.
        const TestDescriptor& desc;
        std::optional<TestPayload> payload;
        OutcomeKind kind;
        std::string message;
    } cases[] = {
        {plain, returned, OutcomeKind::ok, ""},
        {plain, boom, OutcomeKind::failed, ""},
        {plain, other, OutcomeKind::failed, ""},
        {yes, returned, OutcomeKind::failed_with_message,
         "test did not panic as expected at tests/x.cpp:12:4"},
        {yes_no_path, returned, OutcomeKind::failed_with_message, "test did not panic as expected"},
        {yes, boom, OutcomeKind::ok, ""},
        {yes, other, OutcomeKind::ok, ""},
        {matching, boom, OutcomeKind::ok, ""},
        {expecting, returned, OutcomeKind::failed_with_message, "test did not panic as expected"},
        {expecting, boom, OutcomeKind::failed_with_message,
         "panic did not contain expected string\n      panic message: \"it went boom\"\n "
         "expected substring: \"bo\\\"om\""},
        {expecting, other, OutcomeKind::failed_with_message,
         "expected panic with string value,\n found non-string value: `std::runtime_error`\n"
         "     expected substring: \"bo\\\"om\""},
    };
    for (const auto& c : cases) {
        const auto outcome =
            runner::determine_outcome(c.desc, c.payload, std::nullopt, std::nullopt);
        EXPECT_EQ(outcome.kind, c.kind) << c.message;
        EXPECT_EQ(outcome.message, c.message);
    }
}

// Rows on both sides of each limit show that reaching it already counts as exceeding: integration
// passes at 999ms but not at 1000ms, unit at 99ms but not at 100ms, and an unset type at 119s but
// not at 120s.
TEST(Outcome, TimeLimitOnlyWithEnforceAndOnlyForPassingTests) {
    runner::TimeOptions enforce;
    enforce.enforce = true;
    runner::TimeOptions report_only;
    TestDescriptor integration;
    integration.test_type = runner::TestType::integration;
    TestDescriptor unit;
    unit.test_type = runner::TestType::unit;
    TestDescriptor unknown;
    // A failing test that also ran too long stays failed, so the time verdict does not replace the
    // real cause.
    const runner::TestPayload failure{runner::TestPayload::Kind::text, "x"};
    const struct {
        const TestDescriptor& desc;
        std::optional<runner::TestPayload> payload;
        std::chrono::nanoseconds time;
        const runner::TimeOptions& options;
        OutcomeKind kind;
    } cases[] = {
        {integration, std::nullopt, 1200ms, enforce, OutcomeKind::time_limit_exceeded},
        {integration, std::nullopt, 1000ms, enforce, OutcomeKind::time_limit_exceeded},
        {integration, std::nullopt, 999ms, enforce, OutcomeKind::ok},
        {integration, std::nullopt, 1200ms, report_only, OutcomeKind::ok},
        {integration, failure, 1200ms, enforce, OutcomeKind::failed},
        {unit, std::nullopt, 100ms, enforce, OutcomeKind::time_limit_exceeded},
        {unit, std::nullopt, 99ms, enforce, OutcomeKind::ok},
        {unknown, std::nullopt, 119s, enforce, OutcomeKind::ok},
        {unknown, std::nullopt, 120s, enforce, OutcomeKind::time_limit_exceeded},
    };
    for (const auto& c : cases) {
        // On a mismatch the time is printed in nanoseconds, so a 1200ms row shows 1200000000.
        EXPECT_EQ(runner::determine_outcome(c.desc, c.payload, c.time, c.options).kind, c.kind)
            << c.time.count();
    }
    // Without a measured time nothing is judged.
    EXPECT_EQ(runner::determine_outcome(integration, std::nullopt, std::nullopt, enforce).kind,
              OutcomeKind::ok);
}

TEST(Outcome, ThreadEndingByAFailureAfterReportingSuccess) {
    // A default outcome counts as a success, which the last check below relies on.
    runner::TestOutcome ok;
    const auto settled = runner::settle_after_join(ok, true);
    EXPECT_EQ(settled.kind, OutcomeKind::failed_with_message);
    EXPECT_EQ(settled.message, "panicked after reporting success");
    runner::TestOutcome failed;
    failed.kind = OutcomeKind::failed;
    // A failure that was already recorded keeps its kind when the thread also ends by a failure.
    EXPECT_EQ(runner::settle_after_join(failed, true).kind, OutcomeKind::failed);
    EXPECT_EQ(runner::settle_after_join(ok, false).kind, OutcomeKind::ok);
}

// A run reports as many finished tests as it announced, or fewer after a fail-fast stop; anything
// else is the runner's internal error.
TEST(FinishedCount, AnythingButTheAnnouncedCountIsAnInternalError) {
    EXPECT_FALSE(runner::finished_count_mismatch(7, 7, false));
    EXPECT_FALSE(runner::finished_count_mismatch(7, 3, true));
    EXPECT_FALSE(runner::finished_count_mismatch(0, 0, false));
    EXPECT_EQ(runner::finished_count_mismatch(7, 6, false),
              "internal error: the run announced 7 tests but 6 finished");
    // Stopping early excuses too few finished tests, not too many: 8 of 7 is an error even with
    // the flag set.
    EXPECT_EQ(runner::finished_count_mismatch(7, 8, true),
              "internal error: the run announced 7 tests but 8 finished");
}

}  // namespace
