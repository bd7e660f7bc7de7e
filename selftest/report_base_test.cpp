// What a format gets from the report base: the tally is kept before the format hears of an event,
// the verdict is the tally's, and an event the format does not write for does nothing.
#include "runner/report/report_base.h"

#include <gtest/gtest.h>

#include <string>

#include "report_fixtures.h"

namespace {

using runner::OutcomeKind;

// A format that writes one line per finished test and nothing else, as a new format would.
class LineReport final : public runner::ReportBase {
  public:
    explicit LineReport(std::string& out) : ReportBase(selftest::stepping_clock()), out_(out) {}

  private:
    platform::Expected<void> write_result(const runner::FinishedTest& test) override {
        const runner::RunCounts& c = tally().counts();
        out_ += std::string(test.desc.name) + " " + std::to_string(c.passed) + "/" +
                std::to_string(c.failed) + "/" + std::to_string(c.total) + "\n";
        return {};
    }

    std::string& out_;
};

class NameListing final : public runner::ListingBase {
  public:
    explicit NameListing(std::string& out) : out_(out) {}

  private:
    platform::Expected<void> write_listed(const runner::TestDescriptor& desc) override {
        out_ += std::string(desc.name) + " " + std::to_string(tally().counts().tests) + "\n";
        return {};
    }

    std::string& out_;
};

TEST(ReportBase, AFormatWritesOnlyWhatItAddsAndTheVerdictIsTheTallys) {
    const auto a = selftest::test_desc("a");
    const auto b = selftest::test_desc("b");
    for (const OutcomeKind second : {OutcomeKind::ok, OutcomeKind::failed,
                                     OutcomeKind::time_limit_exceeded, OutcomeKind::ignored}) {
        std::string out;
        LineReport report(out);
        ASSERT_TRUE(report.tests_filtered_out(3));
        ASSERT_TRUE(report.run_started(2, 7));
        ASSERT_TRUE(report.test_started(a));
        ASSERT_TRUE(report.test_still_running(a));
        ASSERT_TRUE(report.test_finished(selftest::finished(a, OutcomeKind::ok)));
        ASSERT_TRUE(report.test_started(b));
        ASSERT_TRUE(report.test_finished(selftest::finished(b, second)));
        const auto verdict = report.run_finished();
        ASSERT_TRUE(verdict);
        const bool failed = second != OutcomeKind::ok && second != OutcomeKind::ignored;
        EXPECT_EQ(verdict.value(), !failed) << static_cast<int>(second);
        // Each line already counts its own test.
        const std::string b_line = second == OutcomeKind::ok ? "b 2/0/2\n"
                                   : failed                  ? "b 1/1/2\n"
                                                             : "b 1/0/2\n";
        EXPECT_EQ(out, "a 1/0/2\n" + b_line);
    }
}

TEST(ReportBase, AListingCountsEachTestBeforeTheFormatWritesIt) {
    std::string out;
    NameListing listing(out);
    ASSERT_TRUE(listing.listing_started());
    ASSERT_TRUE(listing.test_listed(selftest::test_desc("a")));
    ASSERT_TRUE(listing.test_listed(selftest::test_desc("b")));
    ASSERT_TRUE(listing.listing_finished());
    EXPECT_EQ(out, "a 1\nb 2\n");
}

}  // namespace
