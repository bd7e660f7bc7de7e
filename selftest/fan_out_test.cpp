// Sending every event to several reports: nothing is lost for the others when one fails, and the
// first error in their order is the event's.
#include "runner/report/fan_out.h"

#include <gtest/gtest.h>

#include "recording_report.h"
#include "report_fixtures.h"
#include "runner/report/format_table.h"
#include "runner/report/log_file.h"

namespace {

using selftest::RecordingReport;

// The cases below expect a recording report to fail with BrokenPipe unless told otherwise, so this
// different kind shows whose error the fan-out returned.
platform::IoError storage_full() {
    return platform::IoError::os(28, platform::ErrorKind::StorageFull, "No space left on device");
}

// Three recording reports behind one fan-out; the caller keeps pointers to look into them.
struct ThreeReports {
    // Not owned: the reports belong to `fanned`, so these three pointers hold only as long as it
    // does.
    RecordingReport* first;
    RecordingReport* second;
    RecordingReport* third;
    std::unique_ptr<runner::Report> fanned;

    ThreeReports() {
        std::vector<std::unique_ptr<runner::Report>> reports;
        // Going over the addresses of the members fills them and the vector in the same order,
        // which is the order that decides whose error counts as first.
        for (RecordingReport** each : {&first, &second, &third}) {
            auto report = std::make_unique<RecordingReport>();
            *each = report.get();
            // The pointer has to be taken before this move, which leaves `report` empty.
            reports.push_back(std::move(report));
        }
        fanned = runner::fan_out(std::move(reports));
    }
};

TEST(FanOut, EveryReportGetsEveryEventAndTheFirstErrorInTheirOrderIsTheEvents) {
    const auto a = selftest::test_desc("a");
    const struct {
        // `fail_at` counts events from zero: filtered_out is 0, run_started is 1, so 2 makes the
        // report fail at test_started. When both fail there, the first report's BrokenPipe is
        // expected, not the second's StorageFull.
        std::optional<std::size_t> first_fails_at;
        std::optional<std::size_t> second_fails_at;
        std::optional<platform::ErrorKind> error;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {2, std::nullopt, platform::ErrorKind::BrokenPipe},
        {std::nullopt, 2, platform::ErrorKind::StorageFull},
        {2, 2, platform::ErrorKind::BrokenPipe},
    };
    for (const auto& c : cases) {
        ThreeReports three;
        three.first->fail_at = c.first_fails_at;
        three.second->fail_at = c.second_fails_at;
        three.second->failure = storage_full();
        ASSERT_TRUE(three.fanned->tests_filtered_out(0));
        ASSERT_TRUE(three.fanned->run_started(1, std::nullopt));
        const auto started = three.fanned->test_started(a);
        EXPECT_EQ(started.has_value(), !c.error);
        if (c.error) {
            EXPECT_EQ(started.error().kind, *c.error);
        }
        for (const RecordingReport* each : {three.first, three.second, three.third}) {
            // Attempts include the event a report refused, so the count is 3 for failing and
            // working reports alike.
            EXPECT_EQ(each->attempts, 3u) << "a report missed the event another one failed on";
        }
        EXPECT_EQ(three.third->names(RecordingReport::Kind::started),
                  std::vector<std::string>{"a"});
    }
}

// The log file's report passes every run, whatever it heard; the recording report fails a run in
// which a test failed.
TEST(FanOut, TheRunPassesOnlyWhenEveryReportSaysSoAndEndsWithTheFirstError) {
    // With a failed test the two reports disagree, false from the recording one and true from the
    // log. Trying both orders shows that neither the first nor the last answer alone decides.
    for (const bool recording_first : {true, false}) {
        for (const auto outcome : {runner::OutcomeKind::ok, runner::OutcomeKind::failed}) {
            std::vector<std::unique_ptr<runner::Report>> reports;
            reports.push_back(std::make_unique<RecordingReport>());
            reports.push_back(
                runner::make_log_report(runner::make_string_sink(std::make_shared<std::string>())));
            if (!recording_first) std::swap(reports.front(), reports.back());
            auto fanned = runner::fan_out(std::move(reports));
            ASSERT_TRUE(
                fanned->test_finished(selftest::finished(selftest::test_desc("a"), outcome)));
            // A failed test is no error: the result still holds a value, and that value is the
            // verdict.
            EXPECT_EQ(fanned->run_finished().value(), outcome == runner::OutcomeKind::ok)
                << recording_first;
        }
    }
    ThreeReports three;
    // No other event is sent to these reports, so the end of the run is event 0.
    three.second->fail_at = 0;
    three.second->failure = storage_full();
    const auto ended = three.fanned->run_finished();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().kind, platform::ErrorKind::StorageFull);
    EXPECT_EQ(three.third->events.size(), 1u) << "the last report never heard the run end";
}

TEST(FanOut, AListingGoesOnToTheOthersPastAFailedOne) {
    // The sinks are moved into the listings; the shared logs stay readable here afterwards.
    auto failing = std::make_shared<selftest::ChannelLog>();
    failing->fail_at = 0;
    auto kept = std::make_shared<selftest::ChannelLog>();
    std::vector<std::unique_ptr<runner::ListingReport>> listings;
    listings.push_back(runner::report_format("json").make_listing(
        std::make_unique<selftest::RecordingSink>(failing)));
    listings.push_back(runner::report_format("pretty").make_listing(
        std::make_unique<selftest::RecordingSink>(kept)));
    auto listing = runner::fan_out(std::move(listings));
    // The JSON listing's first write fails, so the start already returns an error, and the test
    // goes on regardless.
    ASSERT_FALSE(listing->listing_started());
    const auto listed = listing->test_listed(selftest::test_desc("a"));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, platform::ErrorKind::BrokenPipe);
    // The pretty listing wrote its line although both calls returned the other one's error.
    EXPECT_EQ(kept->bytes, "a: test\n");
}

}  // namespace
