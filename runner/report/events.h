// The events a report receives, as plain values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "runner/descriptor.h"

namespace runner {

// A benchmark's measurement: median and spread in nanoseconds per iteration, the sum of the
// per-iteration times in nanoseconds, throughput in MB/s.
struct BenchSummary {
    double median_ns = 0;
    double deviation_ns = 0;
    double total_ns = 0;
    std::uint64_t mb_per_second = 0;
};

enum class OutcomeKind { ok, failed, failed_with_message, ignored, benchmarked, time_limit_exceeded };

struct TestOutcome {
    OutcomeKind kind = OutcomeKind::ok;
    std::string message;  // failed_with_message only
    BenchSummary bench;   // benchmarked only

    bool is_failure() const {
        return kind == OutcomeKind::failed || kind == OutcomeKind::failed_with_message ||
               kind == OutcomeKind::time_limit_exceeded;
    }
};

struct FinishedTest {
    TestDescriptor desc;
    TestOutcome outcome;
    std::optional<std::chrono::nanoseconds> exec_time;  // only when times are measured
    std::string captured;                               // bytes, not necessarily UTF-8
};

struct RunCounts {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t ignored = 0;
    std::uint64_t measured = 0;
    std::uint64_t filtered_out = 0;
};

struct ListCounts {
    std::uint64_t tests = 0;
    std::uint64_t benchmarks = 0;
    std::uint64_t ignored = 0;
};

}  // namespace runner
