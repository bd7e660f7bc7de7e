// Placeholder report: the pretty run lines and summary without colour, and a plain listing.
#include "runner/report/factory.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace runner {

namespace {

class MinimalReport final : public Report {
public:
    explicit MinimalReport(std::unique_ptr<term::ColourChannel> channel)
        : channel_(std::move(channel)) {}

    platform::Status tests_filtered_out(std::uint64_t count) override {
        counts_.filtered_out = count;
        return {};
    }
    platform::Status run_started(std::uint64_t count, std::optional<std::uint64_t>) override {
        start_ = std::chrono::steady_clock::now();
        counts_.total = count;
        return put("\nrunning " + std::to_string(count) + (count == 1 ? " test\n" : " tests\n"));
    }
    platform::Status test_started(const TestDescriptor& desc) override {
        return put("test " + std::string(desc.name) + " ... ");
    }
    platform::Status test_still_running(const TestDescriptor&) override { return {}; }
    platform::Status test_finished(const FinishedTest& test) override {
        if (test.outcome.is_failure()) {
            ++counts_.failed;
            failures_.push_back(test);
            return put("FAILED\n");
        }
        if (test.outcome.kind == OutcomeKind::ignored) {
            ++counts_.ignored;
            return put("ignored\n");
        }
        ++counts_.passed;
        return put("ok\n");
    }
    platform::Result<bool> run_finished() override {
        std::string text;
        if (!failures_.empty()) {
            text += "\nfailures:\n\n";
            for (const auto& f : failures_) {
                if (!f.captured.empty())
                    text += "---- " + std::string(f.desc.name) + " stdout ----\n" + f.captured + "\n";
            }
            text += "\nfailures:\n";
            for (const auto& f : failures_) text += "    " + std::string(f.desc.name) + "\n";
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char tail[64];
        std::snprintf(tail, sizeof tail, "; finished in %.2fs\n\n", seconds);
        text += std::string("\ntest result: ") + (counts_.failed == 0 ? "ok" : "FAILED") + ". " +
                std::to_string(counts_.passed) + " passed; " + std::to_string(counts_.failed) +
                " failed; " + std::to_string(counts_.ignored) + " ignored; 0 measured; " +
                std::to_string(counts_.filtered_out) + " filtered out" + tail;
        auto status = put(text);
        if (!status) return status.error();
        return counts_.failed == 0;
    }
    platform::Status listing_started() override { return {}; }
    platform::Status test_listed(const TestDescriptor& desc) override {
        return put(std::string(desc.name) + ": test\n");
    }
    platform::Status listing_finished() override { return {}; }

private:
    platform::Status put(const std::string& text) {
        auto status = channel_->write(text);
        if (!status) return status;
        return channel_->flush();
    }

    std::unique_ptr<term::ColourChannel> channel_;
    RunCounts counts_;
    std::vector<FinishedTest> failures_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

platform::Result<std::unique_ptr<Report>> make_report(const RunOptions&, ReportSetup setup) {
    return std::unique_ptr<Report>(std::make_unique<MinimalReport>(std::move(setup.channel)));
}

}  // namespace runner
