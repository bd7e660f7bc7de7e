// The parsed configuration of one run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

enum class IgnoredMode { not_ignored_only, ignored_only, both };
enum class ColorMode { auto_, always, never };
enum class OutputFormat { pretty, terse, json, junit };

// A warn and a critical duration; warn is never greater than critical.
struct TimeThresholds {
    std::chrono::nanoseconds warn;
    std::chrono::nanoseconds critical;
};

struct TimeOptions {
    bool enforce = false;  // --ensure-time
    TimeThresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThresholds doc{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
};

struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored_mode = IgnoredMode::not_ignored_only;
    bool run_tests = true;
    bool bench = false;
    bool exclude_should_panic = false;
    bool force_run_in_process = false;
    bool fail_fast = false;
    bool no_capture = false;
    bool show_output = false;
    std::optional<std::uint64_t> test_threads;
    ColorMode color = ColorMode::auto_;
    OutputFormat format = OutputFormat::pretty;
    std::optional<std::string> logfile;
    std::optional<TimeOptions> time_options;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
};

}  // namespace runner
