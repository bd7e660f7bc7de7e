// The run's JUnit document kept beside whatever report the console shows, for a test engine that
// wants it in a file whatever the format.
#include <memory>
#include <string>

#include "runner/report/formats.h"

namespace runner {

namespace {

// Hands every event to the console's report and to the JUnit report behind it.
class JunitCopyReport final : public Report {
  public:
    JunitCopyReport(std::unique_ptr<Report> shown, std::unique_ptr<Report> copy)
        : shown_(std::move(shown)), copy_(std::move(copy)) {}

    platform::Expected<void> tests_filtered_out(std::uint64_t count) override {
        (void)copy_->tests_filtered_out(count);
        return shown_->tests_filtered_out(count);
    }
    platform::Expected<void> run_started(std::uint64_t count,
                                         std::optional<std::uint64_t> shuffle_seed) override {
        (void)copy_->run_started(count, shuffle_seed);
        return shown_->run_started(count, shuffle_seed);
    }
    platform::Expected<void> test_started(const TestDescriptor& desc) override {
        (void)copy_->test_started(desc);
        return shown_->test_started(desc);
    }
    platform::Expected<void> test_still_running(const TestDescriptor& desc) override {
        (void)copy_->test_still_running(desc);
        return shown_->test_still_running(desc);
    }
    platform::Expected<void> test_finished(const FinishedTest& test) override {
        (void)copy_->test_finished(test);
        return shown_->test_finished(test);
    }
    platform::Expected<bool> run_finished() override {
        (void)copy_->run_finished();
        return shown_->run_finished();
    }

  private:
    std::unique_ptr<Report> shown_;
    std::unique_ptr<Report> copy_;
};

}  // namespace

std::unique_ptr<Report> make_junit_copy_report(std::unique_ptr<Report> shown,
                                               std::shared_ptr<std::string> document,
                                               MachineSettings settings) {
    return std::make_unique<JunitCopyReport>(
        std::move(shown),
        make_junit_report(make_string_sink(std::move(document)), settings, ReportClock()));
}

}  // namespace runner
