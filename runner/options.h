// The command line as parsed, with the environment settings it reads: the parser's result, which
// the entry resolves into the settings the parts take (runner/settings_resolution.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/selection.h"
#include "runner/settings.h"
#include "runner/time_thresholds.h"

namespace runner {

enum class ColourMode { auto_, always, never };

struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored_mode = IgnoredMode::not_ignored_only;
    bool run_tests = true;
    bool bench = false;
    bool exclude_should_panic = false;
    bool fail_fast = false;
    bool no_capture = false;
    bool show_output = false;
    std::optional<std::uint64_t> test_threads;
    ColourMode colour = ColourMode::auto_;
    std::string format = "pretty";  // a row of runner/report/format_table.h
    std::optional<std::string> logfile;
    std::optional<TimeOptions> time_options;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    bool unstable_options = false;  // -Z unstable-options was given and accepted

    bool operator==(const RunOptions&) const = default;
};

}  // namespace runner

#include <span>
#include <string_view>
#include <variant>

#include "runner/env_lookup.h"

namespace runner {

// -h or --help on a command line that parsed: the caller writes help_text(args[0]) (runner/help.h)
// to standard output and ends the process with exit_status::SUCCESS. No other option was
// validated.
struct HelpRequested {};

// A bad command line: the caller writes "error: " + message + "\n" to standard error, writes
// nothing to standard output and ends the process with exit_status::FAILURE.
struct CommandLineError {
    std::string message;
};

// A bad environment setting (a time threshold or the shuffle seed variable): the caller panics
// with this message, i.e. writes the panic report for it on standard error, and ends the process
// with exit_status::FAILURE. Nothing has been written to standard output.
struct SettingPanic {
    std::string message;
};

// The text the caller writes to standard error, without a line feed, when the options it got
// have `logfile` set, before doing anything else with them.
inline constexpr std::string_view LOGFILE_DEPRECATION_WARNING =
    "warning: `--logfile` is deprecated";

using ParseResult = std::variant<RunOptions, HelpRequested, CommandLineError, SettingPanic>;

// Parses the full argument list (the executable's name first, which is not parsed; an argument
// that is not valid Unicode text is nothing and makes the command line bad) and reads the
// environment settings it needs through `env`: the bootstrap, capture, shuffle, shuffle seed and
// time threshold variables (runner/setting_variables.h names them). It writes nothing and keeps no
// state, so the caller does all printing and exiting as the result types above describe; a
// RunOptions result with `logfile` set also asks for LOGFILE_DEPRECATION_WARNING. The thread
// count and stack size variables are not read here.
ParseResult parse_command_line(std::span<const std::optional<std::string>> args,
                               const EnvLookup& env);

}  // namespace runner
