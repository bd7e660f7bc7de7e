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

#include <functional>
#include <span>
#include <string_view>
#include <variant>

namespace runner {

// Looks an environment variable up; nothing when it is unset or not valid Unicode text.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// -h or --help on a command line that parsed: print help_text() and exit 0.
struct HelpRequested {};
// A bad command line: print "error: {message}\n" on standard error and exit 101.
struct CommandLineError {
    std::string message;
};
// A bad environment setting: panic with this message (report on standard error, exit 101).
struct SettingPanic {
    std::string message;
};

using ParseResult = std::variant<RunOptions, HelpRequested, CommandLineError, SettingPanic>;

// Parses the full argument list (the executable's name first; an argument that is not valid
// Unicode text is nothing) and reads the environment settings it needs through `env`.
ParseResult parse_command_line(std::span<const std::optional<std::string>> args,
                               const EnvLookup& env);

}  // namespace runner
