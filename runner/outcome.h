// The outcome of a finished test: from its should-panic mode, what left it and its time (or a
// benchmark's measurement), and once more after its thread has ended.
#pragma once

#include <chrono>
#include <optional>

#include "runner/bencher.h"
#include "runner/descriptor.h"
#include "runner/report/events.h"
#include "runner/test_call.h"
#include "runner/time_thresholds.h"

namespace runner {

// The outcome of a finished test from its should-panic mode, what left it, and its time.
TestOutcome determine_outcome(const TestDescriptor& desc, const std::optional<TestPayload>& payload,
                              std::optional<std::chrono::nanoseconds> exec_time,
                              const std::optional<TimeOptions>& time_options);

// The outcome of a measured benchmark: failed when something left it, else its measurement.
TestOutcome benchmark_outcome(const std::optional<TestPayload>& payload, const Bencher& bencher);

// A test whose thread ended by a failure after it handed its result over did not pass.
TestOutcome settle_after_join(TestOutcome outcome, bool thread_panicked);

}  // namespace runner
