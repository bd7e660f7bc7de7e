// How a test's execution time stands against the warn and critical thresholds of its kind: the
// one rule behind both the time limit of a run and the colour of a reported time.
#pragma once

#include <chrono>

#include "runner/descriptor.h"
#include "runner/options.h"

namespace runner {

enum class TimeLevel { normal, warn, critical };

// `critical` when the time reached the critical threshold of the test's kind, `warn` when it
// reached the warn threshold, `normal` otherwise. A test of unknown kind warns at 60 seconds and
// is critical at 120.
TimeLevel time_level(const TimeOptions& options, TestType type, std::chrono::nanoseconds time);

}  // namespace runner
