// The log file, and what every report does when a write fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "report_consumers.h"
#include "report_fixtures.h"
#include "runner/report/format_table.h"

namespace {

using namespace std::chrono_literals;
using runner::OutcomeKind;
using selftest::ChannelLog;
using selftest::finished;
using selftest::test_desc;
using selftest::timed;

// Every format of the table, so that a new one is checked here without an edit.
std::vector<std::string_view> all_formats() {
    std::vector<std::string_view> formats;
    for (const auto& entry : runner::report_formats()) formats.push_back(entry.name);
    return formats;
}

// The table the parser, the help and the factory read: a name once each, found again by it, a
// listing and exactly one kind of report per format.
TEST(FormatTable, EachFormatHasItsOwnNameAListingAndOneKindOfReport) {
    // Inserting into the set reports a duplicate: `second` is false when an earlier row already
    // used the name.
    std::set<std::string_view> names;
    for (const auto& entry : runner::report_formats()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        // The lookups are compared by address, so both must hand back the table's own row rather
        // than an equal copy.
        EXPECT_EQ(runner::find_report_format(entry.name), &entry);
        EXPECT_EQ(&runner::report_format(entry.name), &entry);
        EXPECT_NE(entry.make_listing, nullptr) << entry.name;
        // The two null tests differ exactly when one maker is set and the other is null. A row
        // with both makers, or with neither, compares equal and fails.
        EXPECT_NE(entry.make_console_report == nullptr, entry.make_machine_report == nullptr)
            << entry.name;
    }
    // Matching is exact, case included. A name without a row gives null from `find_report_format`
    // but an exception from `report_format`.
    EXPECT_EQ(runner::find_report_format("JSON"), nullptr);
    EXPECT_EQ(runner::find_report_format(""), nullptr);
    EXPECT_THROW(runner::report_format("JSON"), std::invalid_argument);
    // Settings that ask for no format name the first row.
    EXPECT_EQ(runner::ReportSettings().format, runner::report_formats().front().name);
}

// A log file's path in a directory of its own.
struct ScratchFile {
    // `dir` has to stay declared before `path`: members are initialised in declaration order, and
    // the initialiser of `path` reads `dir`. The file itself is not created here.
    selftest::ScratchDir dir;
    std::filesystem::path path = dir.fs_path() / "log";
};

// Colour is on although the log lines expected below hold plain text, so colour codes leaking into
// the log would show up as a mismatch.
runner::ReportSettings logged_settings(std::string_view format, const std::filesystem::path& path) {
    runner::ReportSettings settings;
    settings.format = format;
    settings.colour = true;
    settings.logfile = path.string();
    return settings;
}

// The file is read back after each event while the report is still alive, so a line has to have
// left the report's buffers by the time `test_finished` returns.
TEST(LogFile, OneLinePerFinishedTestWrittenAsItHappens) {
    // The reason for ignoring a test travels on its descriptor, not in the outcome's message; the
    // expected "ignored: later d" takes it from there.
    auto ignored_with_message = test_desc("d");
    ignored_with_message.ignore = true;
    ignored_with_message.ignore_message = "later";
    auto bench = finished(selftest::bench_desc("g"), OutcomeKind::benchmarked);
    bench.outcome.bench = {1234.5, 12.25, 0, 0};
    // Each result is paired with the line it must add. 12300us is 0.0123 s and appears with three
    // decimals as 0.012; a result without an execution time gets no angle brackets. The captured
    // "out" of b does not reach the log.
    const std::pair<runner::FinishedTest, std::string> results[] = {
        {timed(finished(test_desc("a"), OutcomeKind::ok), 12300us), "ok a <0.012s>\n"},
        {finished(test_desc("b"), OutcomeKind::failed, "out\n"), "failed b\n"},
        {finished(test_desc("c"), OutcomeKind::failed_with_message, "", "why"), "failed: why c\n"},
        {finished(ignored_with_message, OutcomeKind::ignored), "ignored: later d\n"},
        {finished(test_desc("e"), OutcomeKind::ignored), "ignored e\n"},
        {timed(finished(test_desc("f"), OutcomeKind::time_limit_exceeded), 1200ms),
         "failed (time limit exceeded) f <1.200s>\n"},
        {bench, "      1,234.50 ns/iter (+/- 12.25) g\n"},
    };
    for (const auto format : all_formats()) {
        ScratchFile log_file;
        // Leftover text from an earlier run makes the emptying visible; with a fresh path the
        // check below would pass even for a log opened for appending.
        selftest::write_file(log_file.path, "old contents\n");
        auto channel_log = std::make_shared<ChannelLog>();
        runner::TimingSettings measured;
        // Turning time measurement on is not enough to get a time into a line: b, c, d and e carry
        // no execution time, and their lines end at the name.
        measured.time_options.emplace();
        auto report = selftest::make_recorded_report(logged_settings(format, log_file.path),
                                                     measured, channel_log);
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(selftest::read_file(log_file.path), "") << "the log file was not emptied";
        ASSERT_TRUE(report->tests_filtered_out(0));
        ASSERT_TRUE(report->run_started(7, std::nullopt));
        // The filter count and the start of the run go to the report alone and leave the log
        // empty.
        EXPECT_EQ(selftest::read_file(log_file.path), "");
        std::string expected;
        for (const auto& [result, line] : results) {
            ASSERT_TRUE(report->test_started(result.desc));
            ASSERT_TRUE(report->test_finished(result));
            expected += line;
            EXPECT_EQ(selftest::read_file(log_file.path), expected);
        }
        ASSERT_TRUE(report->run_finished());
        // Finishing the run adds no summary to the log.
        EXPECT_EQ(selftest::read_file(log_file.path), expected);
        EXPECT_NE(channel_log->bytes, "") << "the report itself still goes to standard output";
    }
}

TEST(LogFile, ListingLines) {
    for (const auto format : all_formats()) {
        ScratchFile log_file;
        auto channel_log = std::make_shared<ChannelLog>();
        auto report =
            selftest::make_recorded_listing(logged_settings(format, log_file.path), channel_log);
        ASSERT_NE(report, nullptr);
        ASSERT_TRUE(report->listing_started());
        ASSERT_TRUE(report->test_listed(test_desc("a")));
        // Reading between the two entries shows that the first line is already in the file before
        // the second is listed.
        EXPECT_EQ(selftest::read_file(log_file.path), "test a\n");
        ASSERT_TRUE(report->test_listed(selftest::bench_desc("b")));
        ASSERT_TRUE(report->listing_finished());
        // The file holds one line per entry, led by its kind, and neither the start nor the end of
        // the listing adds to it.
        EXPECT_EQ(selftest::read_file(log_file.path), "test a\nbenchmark b\n");
    }
}

TEST(LogFile, ThatCannotBeCreatedFailsTheReportBeforeAnythingIsWritten) {
    const selftest::ScratchDir scratch;
    const std::filesystem::path directory = scratch.fs_path();
    // A folder cannot be opened as a file: IsADirectory here, PermissionDenied on Windows.
    const std::pair<std::filesystem::path, std::vector<platform::ErrorKind>> cases[] = {
        {directory / "missing" / "log.txt", {platform::ErrorKind::NotFound}},
        {directory, {platform::ErrorKind::IsADirectory, platform::ErrorKind::PermissionDenied}},
    };
    for (const auto& [path, kinds] : cases) {
        auto channel_log = std::make_shared<ChannelLog>();
        const auto settings = logged_settings("pretty", path);
        // The setup is built by hand because `make_recorded_report` turns an error into a null
        // pointer, which would lose the error kind checked below.
        runner::ReportSetup setup;
        setup.channel = std::make_unique<selftest::RecordingChannel>(channel_log);
        auto made = runner::make_report(settings, {}, std::move(setup));
        ASSERT_FALSE(made) << path;
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), made.error().kind), kinds.end())
            << path << ": " << platform::kind_name(made.error().kind);
        // Operations count flushes and colour changes as well as writes, so zero means the channel
        // was not touched at all.
        EXPECT_EQ(channel_log->operations, 0u);
    }
}

TEST(LogFile, AFailedWriteIsTheEventsErrorAndTheConsoleStillShowsTheEvent) {
    // On Linux this device opens normally and refuses each write with "no space left". The report
    // can therefore be made and the run started, and the failure first appears when the log line
    // is written.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    auto channel_log = std::make_shared<ChannelLog>();
    auto report =
        selftest::make_recorded_report(logged_settings("pretty", "/dev/full"), channel_log);
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->run_started(1, std::nullopt));
    const auto a = test_desc("a");
    ASSERT_TRUE(report->test_started(a));
    auto status = report->test_finished(finished(a, OutcomeKind::ok));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, platform::ErrorKind::StorageFull);
    // The complete "ok" line is present although the event returned an error, so a failing log
    // must not cut the console short. Comparing `bytes` keeps the colour markers out of the text.
    EXPECT_EQ(channel_log->bytes, "\nrunning 1 test\ntest a ... ok\n")
        << "the report shown lost the event the log file failed on";
}

template <class Target>
using Events = std::vector<std::function<platform::Expected<void>(Target&)>>;

// Drops the verdict of the run so that the call fits the `Events` signature. A run with failed
// tests still counts as a successful event here; what matters is whether writing worked.
platform::Expected<void> end_of_run(runner::Report& report) {
    auto result = report.run_finished();
    if (!result) return platform::Unexpected(result.error());
    return {};
}

Events<runner::Report> run_events() {
    // Static storage lets the lambdas below use the descriptors without capturing them, and keeps
    // them alive after this function has returned.
    static const auto a = test_desc("a");
    static const auto b = test_desc("b");
    static const auto c = [] {
        auto desc = test_desc("c");
        desc.ignore = true;
        desc.ignore_message = "later";
        return desc;
    }();
    // Order matters, since the checker replays the list from the start on a new report each time.
    // Captured output, a message, a time, an ignored test and a slow-test notice are included to
    // reach different writing code.
    return {
        [](runner::Report& r) { return r.tests_filtered_out(1); },
        [](runner::Report& r) { return r.run_started(3, 5); },
        [](runner::Report& r) { return r.test_started(a); },
        [](runner::Report& r) { return r.test_still_running(a); },
        [](runner::Report& r) { return r.test_finished(finished(a, OutcomeKind::ok, "out")); },
        [](runner::Report& r) { return r.test_started(b); },
        [](runner::Report& r) {
            return r.test_finished(
                timed(finished(b, OutcomeKind::failed_with_message, "x\n", "m"), 2s));
        },
        [](runner::Report& r) { return r.test_started(c); },
        [](runner::Report& r) { return r.test_finished(finished(c, OutcomeKind::ignored)); },
        end_of_run,
    };
}

Events<runner::ListingReport> listing_events() {
    static const auto a = test_desc("a");
    return {
        [](runner::ListingReport& r) { return r.listing_started(); },
        [](runner::ListingReport& r) { return r.test_listed(a); },
        [](runner::ListingReport& r) { return r.test_listed(selftest::bench_desc("b")); },
        [](runner::ListingReport& r) { return r.listing_finished(); },
    };
}

// For every write, flush or colour change that `events` make on what `make` writes to, makes
// that operation fail and checks that the event doing it returns the error at once and every
// earlier event succeeded.
template <class Target, class Make>
void check_that_the_first_failed_write_ends_its_event(const Events<Target>& events, Make make) {
    // Running totals: entry i is the number of operations made once event i is over. An event that
    // writes nothing repeats the previous total.
    std::vector<std::size_t> operations_after;
    auto full = std::make_shared<ChannelLog>();
    auto report = make(full);
    for (const auto& event : events) {
        ASSERT_TRUE(event(*report));
        operations_after.push_back(full->operations);
    }
    // One replay per operation of the undisturbed run, each on a new report and log. Fatal
    // assertions leave just this helper, so the caller goes on with its next check.
    for (std::size_t fail_at = 0; fail_at < full->operations; ++fail_at) {
        auto log = std::make_shared<ChannelLog>();
        log->fail_at = fail_at;
        auto failing = make(log);
        std::size_t index = 0;
        // Finds the event that owns the failing operation. With totals 0, 3, 5 and `fail_at` 3,
        // events 0 and 1 must succeed and event 2 must fail. The last total equals the loop's
        // upper bound, so `index` stays in range.
        while (operations_after[index] <= fail_at) {
            ASSERT_TRUE(events[index](*failing)) << "event " << index;
            ++index;
        }
        auto status = events[index](*failing);
        ASSERT_FALSE(status) << "event " << index << " hid the failure of " << fail_at;
        EXPECT_EQ(status.error().kind, platform::ErrorKind::BrokenPipe);
        // The failing operation is itself counted, hence the plus one. A further attempt after it,
        // even a flush or a colour reset, would raise the count.
        EXPECT_EQ(log->operations, fail_at + 1) << "event " << index << " went on";
        // A failed operation records nothing, so the shorter transcript must be a prefix of the
        // full one. This relies on both runs writing the same text, which the clock that stands
        // still makes possible.
        EXPECT_EQ(full->transcript.substr(0, log->transcript.size()), log->transcript);
    }
}

TEST(ReportWriteErrors, TheFirstFailedWriteEndsTheEventThatMadeIt) {
    for (const auto format : all_formats()) {
        runner::ReportSettings settings;
        settings.format = format;
        // Colour, shown output and time measurement are all on, so that the optional writes also
        // get their turn to fail.
        settings.colour = true;
        settings.show_output = true;
        runner::TimingSettings measured;
        measured.time_options.emplace();
        SCOPED_TRACE(testing::Message() << "format " << format);
        // The maker is called once for the undisturbed run and again for each failing operation,
        // so it must build a new report on every call.
        check_that_the_first_failed_write_ends_its_event(run_events(), [&](auto log) {
            return selftest::make_recorded_report(settings, measured, log);
        });
        check_that_the_first_failed_write_ends_its_event(listing_events(), [&](auto log) {
            return selftest::make_recorded_listing(settings, log);
        });
    }
}

}  // namespace
