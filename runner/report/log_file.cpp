/*
 * Writes the plain text log of a run or a listing, with one write per test. open_log_file makes
 * the sink, make_log_report or make_log_listing takes ownership of it, and each event is turned
 * into text by log_result_line or log_listed_line before it goes there. Other events are left to
 * the base classes. Errors from opening the file and from writing to it are handed back to the
 * caller.
 */
#include "runner/report/log_file.h"

#include "platform/output_file.h"
#include "runner/report/bench_text.h"
#include "runner/report/decimal.h"
#include "runner/report/report_base.h"
#include "runner/report/tally.h"

namespace runner {

namespace {

class FileSink final : public ByteSink {
  public:
    explicit FileSink(platform::OutputFile file) : file_(std::move(file)) {}
    platform::Expected<void> write(std::string_view text) override { return file_.write_all(text); }
    // write passes its text straight to the file and keeps nothing back here, so there is nothing
    // to flush.
    platform::Expected<void> flush() override { return {}; }

  private:
    platform::OutputFile file_;
};

std::string outcome_word(const FinishedTest& test) {
    const TestOutcome& outcome = test.outcome;
    switch (outcome.kind) {
        case OutcomeKind::ok:
            return "ok";
        case OutcomeKind::failed:
            return "failed";
        case OutcomeKind::failed_with_message:
            // The message stands before the test's name: a test a::b that fails with "boom" gives
            // a line starting "failed: boom a::b".
            return "failed: " + outcome.message;
        case OutcomeKind::ignored:
            if (test.desc.ignore_message)
                return "ignored: " + std::string(*test.desc.ignore_message);
            return "ignored";
        case OutcomeKind::time_limit_exceeded:
            return "failed (time limit exceeded)";
        case OutcomeKind::benchmarked:
            return bench_summary_text(outcome.bench);
    }
    return {};
}

// The log file's side of a run: a line for every finished test, nothing else. Its verdict is
// that of the same events as the shown report's.
class LogReport final : public ReportBase {
  public:
    // A default clock will do, as the lines take their times from the finished test.
    explicit LogReport(std::unique_ptr<ByteSink> log) : ReportBase({}), log_(std::move(log)) {}

  private:
    platform::Expected<void> write_result(const FinishedTest& test) override {
        return log_->write(log_result_line(test));
    }

    std::unique_ptr<ByteSink> log_;
};

// The log file's side of a listing: a line for every listed test.
class LogListing final : public ListingBase {
  public:
    explicit LogListing(std::unique_ptr<ByteSink> log) : log_(std::move(log)) {}

  private:
    platform::Expected<void> write_listed(const TestDescriptor& desc) override {
        return log_->write(log_listed_line(desc));
    }

    std::unique_ptr<ByteSink> log_;
};

}  // namespace

platform::Expected<std::unique_ptr<ByteSink>> open_log_file(const std::string& path) {
    auto file = platform::OutputFile::create(path);
    if (!file) return platform::Unexpected(file.error());
    return std::unique_ptr<ByteSink>(std::make_unique<FileSink>(std::move(file).value()));
}

std::string log_result_line(const FinishedTest& test) {
    std::string line = outcome_word(test) + " " + std::string(test.desc.name);
    // Without a measured time the brackets are left out as well, so the line ends with the test's
    // name.
    if (test.exec_time) line += " <" + test_time_text(*test.exec_time) + ">";
    return line + "\n";
}

std::string log_listed_line(const TestDescriptor& desc) {
    return std::string(kind_word(desc)) + " " + std::string(desc.name) + "\n";
}

std::unique_ptr<Report> make_log_report(std::unique_ptr<ByteSink> log) {
    return std::make_unique<LogReport>(std::move(log));
}

std::unique_ptr<ListingReport> make_log_listing(std::unique_ptr<ByteSink> log) {
    return std::make_unique<LogListing>(std::move(log));
}

}  // namespace runner
