// The one-line summary of a benchmark's measurement.
#pragma once

#include <string>

#include "runner/report/events.h"

namespace runner {

// The number in groups of billions, millions, thousands and units separated by ',': the first
// group without leading zeros, later thousands groups zero-filled to three digits, the units group
// with two decimals, zero-filled to six characters when a higher group was written
// (1234567.891 -> "1,234,567.89", 5.5 -> "5.50", 1000.25 -> "1,000.25").
std::string group_thousands(double value);

// The median right-aligned in 14 characters, " ns/iter (+/- {spread})", and " = {n} MB/s" when a
// throughput was measured.
std::string bench_summary_text(const BenchSummary& bench);

}  // namespace runner
