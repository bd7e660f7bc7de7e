/*
 * Grades a test's time by picking the limits of its kind and comparing against the higher one
 * first.
 */
#include "runner/time_thresholds.h"

namespace runner {

namespace {

constexpr TimeThresholds UNKNOWN_KIND_THRESHOLDS{std::chrono::seconds(60),
                                                 std::chrono::seconds(120)};

// The thresholds that apply to a test of `type`.
const TimeThresholds& thresholds_for(const TimeOptions& options, TestType type) {
    switch (type) {
        case TestType::unit:
            return options.unit;
        case TestType::integration:
            return options.integration;
        case TestType::doc:
            return options.doc;
        case TestType::unknown:
            break;
    }
    // Returned by reference like the option members, so it has to be an object that outlives the
    // call.
    return UNKNOWN_KIND_THRESHOLDS;
}

}  // namespace

TimeLevel time_level(const TimeOptions& options, TestType type, std::chrono::nanoseconds time) {
    const TimeThresholds& limits = thresholds_for(options, type);
    // Both limits are inclusive: with the default unit limits 50 ms warns and 100 ms is critical.
    // Testing warn first would hide critical.
    if (time >= limits.critical) return TimeLevel::critical;
    if (time >= limits.warn) return TimeLevel::warn;
    return TimeLevel::normal;
}

}  // namespace runner
