// Resolving the settings of one process, once, at the entry: first what the environment says
// whatever the command line is, then, from the parsed command line, the Settings that the parts
// take (runner/settings.h).
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "platform/expected.h"
#include "runner/engine.h"
#include "runner/env_lookup.h"
#include "runner/options.h"
#include "runner/panic.h"
#include "runner/settings.h"
#include "runner/term/terminal.h"

namespace runner {

// What is settled before the command line is looked at: the backtrace style, so that even a panic
// about the command line shows the one asked for, the stack size of test threads, what choosing
// the colour channel depends on, and what a test engine asks for.
struct ProcessSettings {
    BacktraceStyle backtrace = BacktraceStyle::off;
    std::size_t test_stack_size = DEFAULT_TEST_STACK;
    term::TerminalSettings terminal;
    EngineSettings engine;
};

// Reads them from `env`. A stack-size variable that is not a decimal number leaves the default;
// one below MIN_TEST_STACK is raised to it.
ProcessSettings process_settings(const EnvLookup& env);

// The number of test threads: --test-threads, else the thread-count variable, else the logical
// processors (at least 1). A set variable that is not a positive number gives the panic message.
platform::Expected<std::size_t, std::string> test_thread_count(const RunOptions& options,
                                                               const EnvLookup& env);

// Whether a run's console report colours its words: never, always, or with auto only when output
// is captured and standard output is a terminal.
bool colour_wanted(ColourMode mode, bool capture, bool stdout_is_terminal);

// The settings of a listing. A listing never colours and reads neither the thread count nor the
// shard.
Settings listing_settings(const RunOptions& options, const ProcessSettings& process);

// A bad engine setting (the shard variables): the caller writes "error: " + message + "\n" to
// standard error, as for a bad command line, and ends the process with exit_status::FAILURE.
struct SettingError {
    std::string message;
};

using RunSettings = std::variant<Settings, SettingPanic, SettingError>;

// The settings of a run: those of a listing, with the thread count (whose variable may panic),
// the shard (whose variables may be an error, checked after the thread count), the colour and
// the engine's files. The machine formats never colour.
RunSettings run_settings(const RunOptions& options, const ProcessSettings& process,
                         const EnvLookup& env, bool stdout_is_terminal);

}  // namespace runner
