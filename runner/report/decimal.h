// Decimal forms of durations and measurements.
#pragma once

#include <chrono>
#include <string>

namespace runner {

// Whole seconds plus the remaining nanoseconds divided by 10^9, as one double.
double duration_seconds(std::chrono::nanoseconds duration);

// The shortest decimal text that reads back as the same double, never in exponent form and
// without a trailing ".0" (0, 1.5, 0.0123, 0.0000001). Values that no decimal can hold (NaN,
// infinities) are written 0, so that the text stays a valid JSON number and XML decimal.
std::string shortest_decimal(double value);

// The value correctly rounded to `decimals` digits after the decimal point.
std::string fixed_decimal(double value, int decimals);

// "{seconds}s" with three decimals (a test's time) or two (a run's time).
std::string test_time_text(std::chrono::nanoseconds duration);
std::string run_time_text(std::chrono::nanoseconds duration);

}  // namespace runner
