// How a test's execution time stands against the warn and critical thresholds of its kind: the
// one rule behind both the time limit of a run and the colour of a reported time.
#pragma once

#include <chrono>

#include "runner/descriptor.h"

namespace runner {

// A warn and a critical duration; warn is never greater than critical.
struct TimeThresholds {
    std::chrono::nanoseconds warn;
    std::chrono::nanoseconds critical;

    bool operator==(const TimeThresholds&) const = default;
};

// The thresholds of each kind of test, and whether a time past the critical one fails the test.
struct TimeOptions {
    bool enforce = false;  // --ensure-time
    TimeThresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThresholds doc{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

    bool operator==(const TimeOptions&) const = default;
};

enum class TimeLevel { normal, warn, critical };

// `critical` when the time reached the critical threshold of the test's kind, `warn` when it
// reached the warn threshold, `normal` otherwise. A test of unknown kind warns at 60 seconds and
// is critical at 120.
TimeLevel time_level(const TimeOptions& options, TestType type, std::chrono::nanoseconds time);

}  // namespace runner
