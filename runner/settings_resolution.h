// Resolving the settings of one process, once, at the entry, in three stages: what holds
// whatever the command line is, then what the command line gives, then, for a run, what only a
// run knows. Each stage reads its rows of runner/settings_table.h. This is the one place that
// reads the environment for the settings: each row's variable is looked up here, once, when its
// stage is read, and handed to the row's reader. Neither the parser nor a reader looks a variable
// up; the terminal's own variables (TERM and those of the description search) are not settings,
// and runner/term reads them when the entry makes a colour channel.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "runner/env_lookup.h"
#include "runner/settings.h"

namespace runner {

// The settings that hold whatever the command line is, read from `env`: the rows read before it
// (the backtrace style, so that even a panic about the command line shows the one asked for; the
// stack size of test threads; what a test engine asks for).
Settings process_settings(const EnvLookup& env);

// -h or --help on a command line that parsed: the caller writes help_text(args[0]) (runner/help.h)
// to standard output and ends the process with exit_status::SUCCESS. No other option was
// validated.
struct HelpRequested {};

// A bad command line: the caller writes "error: " + message + "\n" to standard error, writes
// nothing to standard output and ends the process with exit_status::FAILURE.
struct CommandLineError {
    std::string message;
};

// A bad environment setting (a time threshold, the shuffle seed or the thread count variable): the
// caller panics with this message, i.e. writes the panic report for it on standard error, and
// ends the process with exit_status::FAILURE. Nothing has been written to standard output.
struct SettingPanic {
    std::string message;
};

// The text the caller writes to standard error, without a line feed, when the settings it got
// have a log file, before doing anything else with them.
inline constexpr std::string_view LOGFILE_DEPRECATION_WARNING =
    "warning: `--logfile` is deprecated";

using ParseResult = std::variant<Settings, HelpRequested, CommandLineError, SettingPanic>;

// Parses the full argument list (runner/options.h) and reads the rows of the command line over
// `settings` (those of process_settings, or the defaults), with the rules between options. It
// writes nothing and keeps no state, so the caller does all printing and exiting as the result
// types above describe. The result is complete for a listing; a run's thread count, shard and
// colour are settled by run_settings.
ParseResult parse_command_line(std::span<const std::optional<std::string>> args,
                               const EnvLookup& env, Settings settings = {});

// A bad engine setting (the shard variables): the caller writes "error: " + message + "\n" to
// standard error, as for a bad command line, and ends the process with exit_status::FAILURE.
struct SettingError {
    std::string message;
};

using RunSettings = std::variant<Settings, SettingPanic, SettingError>;

// The settings of a run, from those of its command line: the rows read when a run begins (the
// thread count, whose variable may panic), then the shard (whose variables may be an error,
// checked after the thread count) and the colour. The machine formats never colour.
RunSettings run_settings(Settings settings, const EnvLookup& env, bool stdout_is_terminal);

// Whether a run's console report colours its words: never, always, or with auto only when output
// is captured and standard output is a terminal.
bool colour_wanted(ColourMode mode, bool capture, bool stdout_is_terminal);

}  // namespace runner
