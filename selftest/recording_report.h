// A report that keeps every event it receives as a value, for tests of the runner.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/report/report.h"

namespace selftest {

// Turns report callbacks into a list of values, so that a test can drive a runner and then inspect
// what it reported. Each callback builds a RecordedEvent through event() and hands it to add(),
// which either refuses it or appends it to `events` and then calls `on_event`. The verdict of
// run_finished() and the lookups names() and finished() are read back from that same list. Nothing
// here synchronises access, so callbacks must arrive one at a time.
struct RecordedEvent {
    enum class Kind {
        filtered_out,
        run_started,
        started,
        still_running,
        finished,
        run_finished,
    };
    Kind kind{};
    std::uint64_t count = 0;                   // filtered_out, run_started
    std::optional<std::uint64_t> seed;         // run_started
    std::string name;                          // started, still_running, finished
    std::optional<runner::FinishedTest> test;  // finished
    // Taken when the value is constructed, which is before `on_event` sees it. The clock is
    // monotonic, so differences between events are meaningful even if the wall clock is changed.
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

class RecordingReport final : public runner::Report {
  public:
    using Kind = RecordedEvent::Kind;

    platform::Expected<void> tests_filtered_out(std::uint64_t count) override {
        return add(event(Kind::filtered_out, {}, count));
    }
    platform::Expected<void> run_started(std::uint64_t count,
                                         std::optional<std::uint64_t> seed) override {
        return add(event(Kind::run_started, {}, count, seed));
    }
    platform::Expected<void> test_started(const runner::TestDescriptor& desc) override {
        return add(event(Kind::started, desc.name));
    }
    platform::Expected<void> test_still_running(const runner::TestDescriptor& desc) override {
        return add(event(Kind::still_running, desc.name));
    }
    platform::Expected<void> test_finished(const runner::FinishedTest& test) override {
        return add(event(Kind::finished, test.desc.name, 0, {}, test));
    }
    platform::Expected<bool> run_finished() override {
        // Recorded before the verdict is worked out, so a refused event returns its error and no
        // verdict. A run without finished tests counts as passed.
        if (auto status = add(event(Kind::run_finished)); !status)
            return platform::Unexpected(status.error());
        for (const auto& event : events) {
            // Only finished events carry `test`, so the kind has to be checked before the
            // dereference.
            if (event.kind == Kind::finished && event.test->outcome.is_failure()) return false;
        }
        return true;
    }

    // The names of the events of one kind, in order.
    std::vector<std::string> names(Kind kind) const {
        std::vector<std::string> result;
        for (const auto& event : events) {
            if (event.kind == kind) result.push_back(event.name);
        }
        return result;
    }
    // Returns the first match if a name finished twice, and throws if there is none. The reference
    // points into `events`, so recording another event may invalidate it.
    const runner::FinishedTest& finished(const std::string& name) const {
        for (const auto& event : events) {
            if (event.kind == Kind::finished && event.name == name) return *event.test;
        }
        throw std::runtime_error("no finished event for " + name);
    }

    std::vector<RecordedEvent> events;
    // Called with every event as it is recorded.
    std::function<void(const RecordedEvent&)> on_event;
    // When set, the event of this index fails, and every one after it, with `failure`.
    std::optional<std::size_t> fail_at;
    platform::IoError failure =
        platform::IoError::os(32, platform::ErrorKind::BrokenPipe, "Broken pipe");
    // Every event handed to the report, the failed ones included.
    std::size_t attempts = 0;

  private:
    static RecordedEvent event(Kind kind, std::string_view name = {}, std::uint64_t count = 0,
                               std::optional<std::uint64_t> seed = {},
                               std::optional<runner::FinishedTest> test = {}) {
        RecordedEvent recorded;
        recorded.kind = kind;
        recorded.name = name;
        recorded.count = count;
        recorded.seed = seed;
        recorded.test = std::move(test);
        return recorded;
    }

    platform::Expected<void> add(RecordedEvent event) {
        ++attempts;
        // A refused event is not stored, so the size stays at `fail_at` and later events fail too.
        // With `fail_at` = 2, five events leave `events` at 2 and `attempts` at 5.
        if (fail_at && events.size() == *fail_at) return platform::Unexpected(failure);
        events.push_back(std::move(event));
        if (on_event) on_event(events.back());
        return {};
    }
};

}  // namespace selftest
