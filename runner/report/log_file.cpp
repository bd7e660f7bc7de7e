#include "runner/report/log_file.h"

#include "platform/output_file.h"
#include "runner/report/bench_text.h"
#include "runner/report/decimal.h"
#include "runner/report/formats.h"

namespace runner {

namespace {

class FileSink final : public ByteSink {
  public:
    explicit FileSink(platform::OutputFile file) : file_(std::move(file)) {}
    platform::Expected<void> write(std::string_view text) override { return file_.write_all(text); }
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

// Hands every event to the format and adds the log file's lines.
class LoggedReport final : public Report {
  public:
    LoggedReport(std::unique_ptr<Report> inner, std::unique_ptr<ByteSink> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    platform::Expected<void> tests_filtered_out(std::uint64_t count) override {
        return inner_->tests_filtered_out(count);
    }
    platform::Expected<void> run_started(std::uint64_t count,
                                         std::optional<std::uint64_t> shuffle_seed) override {
        return inner_->run_started(count, shuffle_seed);
    }
    platform::Expected<void> test_started(const TestDescriptor& desc) override {
        return inner_->test_started(desc);
    }
    platform::Expected<void> test_still_running(const TestDescriptor& desc) override {
        return inner_->test_still_running(desc);
    }
    platform::Expected<void> test_finished(const FinishedTest& test) override {
        if (auto status = log_->write(log_result_line(test)); !status) return status;
        return inner_->test_finished(test);
    }
    platform::Expected<bool> run_finished() override { return inner_->run_finished(); }

  private:
    std::unique_ptr<Report> inner_;
    std::unique_ptr<ByteSink> log_;
};

// Hands every event to the format's listing and adds the log file's lines.
class LoggedListing final : public ListingReport {
  public:
    LoggedListing(std::unique_ptr<ListingReport> inner, std::unique_ptr<ByteSink> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    platform::Expected<void> listing_started() override { return inner_->listing_started(); }
    platform::Expected<void> test_listed(const TestDescriptor& desc) override {
        if (auto status = inner_->test_listed(desc); !status) return status;
        return log_->write(log_listed_line(desc));
    }
    platform::Expected<void> listing_finished() override { return inner_->listing_finished(); }

  private:
    std::unique_ptr<ListingReport> inner_;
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
    if (test.exec_time) line += " <" + test_time_text(*test.exec_time) + ">";
    return line + "\n";
}

std::string log_listed_line(const TestDescriptor& desc) {
    return std::string(kind_word(desc)) + " " + std::string(desc.name) + "\n";
}

std::unique_ptr<Report> make_logged_report(std::unique_ptr<Report> inner,
                                           std::unique_ptr<ByteSink> log) {
    return std::make_unique<LoggedReport>(std::move(inner), std::move(log));
}

std::unique_ptr<ListingReport> make_logged_listing(std::unique_ptr<ListingReport> inner,
                                                   std::unique_ptr<ByteSink> log) {
    return std::make_unique<LoggedListing>(std::move(inner), std::move(log));
}

}  // namespace runner
