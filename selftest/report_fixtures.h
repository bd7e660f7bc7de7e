// Test equipment for the reports: a colour channel and a byte sink that record what they are asked
// to do, a fixed clock, and synthetic descriptors and finished tests.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/report/factory.h"
#include "runner/term/channel.h"

namespace selftest {

// What a RecordingChannel or RecordingSink saw: the transcript holds the bytes with "[fg N]" and
// "[reset]" beside them; `bytes` holds only the bytes; `operations` counts writes, flushes and
// colour changes.
struct ChannelLog {
    std::string transcript;
    std::string bytes;
    std::size_t operations = 0;
    std::size_t flushes = 0;
    std::optional<std::size_t> fail_at;  // the operation (counted from 0) that fails
};

inline platform::IoError broken_pipe() {
    return platform::IoError::os(32, platform::ErrorKind::BrokenPipe, "Broken pipe");
}

// Records plain bytes, as the machine formats write them.
class RecordingSink final : public runner::ByteSink {
  public:
    explicit RecordingSink(std::shared_ptr<ChannelLog> log) : log_(std::move(log)) {}

    platform::Expected<void> write(std::string_view bytes) override {
        if (failing()) return platform::Unexpected(broken_pipe());
        log_->transcript += bytes;
        log_->bytes += bytes;
        return {};
    }
    platform::Expected<void> flush() override {
        if (failing()) return platform::Unexpected(broken_pipe());
        ++log_->flushes;
        return {};
    }

  private:
    bool failing() {
        const std::size_t index = log_->operations++;
        return log_->fail_at && index >= *log_->fail_at;
    }

    std::shared_ptr<ChannelLog> log_;
};

class RecordingChannel final : public runner::term::ColourChannel {
  public:
    explicit RecordingChannel(std::shared_ptr<ChannelLog> log) : log_(log), bytes_(log) {}

    platform::Expected<void> write(std::string_view bytes) override { return bytes_.write(bytes); }
    platform::Expected<void> flush() override { return bytes_.flush(); }
    platform::Expected<bool> set_foreground(int colour) override {
        if (failing()) return platform::Unexpected(broken_pipe());
        log_->transcript += "[fg " + std::to_string(colour) + "]";
        return true;
    }
    platform::Expected<bool> reset() override {
        if (failing()) return platform::Unexpected(broken_pipe());
        log_->transcript += "[reset]";
        return true;
    }

  private:
    bool failing() {
        const std::size_t index = log_->operations++;
        return log_->fail_at && index >= *log_->fail_at;
    }

    std::shared_ptr<ChannelLog> log_;
    RecordingSink bytes_;
};

// A clock that starts at zero and advances by `step` on every reading after the first.
inline runner::ReportClock stepping_clock(std::chrono::nanoseconds step = {}) {
    auto readings = std::make_shared<int>(0);
    return
        [readings, step] { return std::chrono::steady_clock::time_point{} + step * (*readings)++; };
}

// A report writing into `log`, whichever of the sink and the channel its format writes to, with a
// clock that shows no time passing, for a run timed as `timing` says.
inline std::unique_ptr<runner::Report> make_recorded_report(runner::ReportSettings settings,
                                                            const runner::TimingSettings& timing,
                                                            std::shared_ptr<ChannelLog> log,
                                                            bool several_threads = false,
                                                            std::size_t name_width = 0) {
    if (several_threads) settings.several_threads = true;
    runner::ReportSetup setup;
    setup.name_width = name_width;
    setup.out = std::make_unique<RecordingSink>(log);
    setup.channel = std::make_unique<RecordingChannel>(std::move(log));
    setup.clock = stepping_clock();
    auto made = runner::make_report(settings, timing, std::move(setup));
    if (!made) return nullptr;
    return std::move(made).value();
}

// The same for an untimed run.
inline std::unique_ptr<runner::Report> make_recorded_report(runner::ReportSettings settings,
                                                            std::shared_ptr<ChannelLog> log,
                                                            bool several_threads = false,
                                                            std::size_t name_width = 0) {
    return make_recorded_report(std::move(settings), {}, std::move(log), several_threads,
                                name_width);
}

// The listing of the settings' format, writing into `log`.
inline std::unique_ptr<runner::ListingReport> make_recorded_listing(
    const runner::ReportSettings& settings, std::shared_ptr<ChannelLog> log) {
    auto made = runner::make_listing(settings, std::make_unique<RecordingSink>(std::move(log)));
    if (!made) return nullptr;
    return std::move(made).value();
}

inline runner::TestDescriptor test_desc(std::string_view name,
                                        runner::TestType type = runner::TestType::integration) {
    runner::TestDescriptor desc;
    desc.name = name;
    desc.test_type = type;
    desc.source_path = "tests/primer_first_run.cpp";
    return desc;
}

inline runner::TestDescriptor bench_desc(std::string_view name) {
    runner::TestDescriptor desc = test_desc(name, runner::TestType::unit);
    desc.test_fn.kind = runner::TestEntryKind::static_bench;
    return desc;
}

inline runner::FinishedTest finished(const runner::TestDescriptor& desc, runner::OutcomeKind kind,
                                     std::string captured = {}, std::string message = {}) {
    runner::FinishedTest test;
    test.desc = desc;
    test.outcome.kind = kind;
    test.outcome.message = std::move(message);
    test.captured = std::move(captured);
    return test;
}

inline runner::FinishedTest timed(runner::FinishedTest test, std::chrono::nanoseconds time) {
    test.exec_time = time;
    return test;
}

}  // namespace selftest
