// The settings of one process, resolved once at the entry from the command line and the
// environment. The parts receive them and never read the environment themselves.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/expected.h"
#include "runner/engine.h"
#include "runner/env_lookup.h"
#include "runner/options.h"
#include "runner/panic.h"
#include "runner/setting_variables.h"
#include "runner/term/terminal.h"

namespace runner {

inline constexpr std::size_t DEFAULT_TEST_STACK = 2 * 1024 * 1024;
// The least stack a test thread gets, whatever the stack-size variable asks for (0 included): a
// failure's panic report with a full backtrace, and the suite's scenarios, need well under it.
inline constexpr std::size_t MIN_TEST_STACK = 512 * 1024;

struct Settings {
    // The command line, with the environment settings it reads (runner/options.h).
    RunOptions options;
    // The number of test threads; resolved for a run only, since a listing never reads its
    // variable.
    std::size_t thread_count = 1;
    // The stack size of every test thread.
    std::size_t test_stack_size = DEFAULT_TEST_STACK;
    BacktraceStyle backtrace = BacktraceStyle::off;
    // How long a test runs before the report hears that it is still running (several threads
    // only).
    std::chrono::nanoseconds notice_interval = std::chrono::seconds(60);
    // What choosing the colour channel on standard output depends on.
    term::TerminalSettings terminal;
    // What a test engine that runs this program asks for (runner/engine.h).
    EngineSettings engine;
};

// The settings that do not depend on the command line: the backtrace style, the stack size of
// test threads and the terminal, read from `env`; the notice interval is a minute. A stack-size
// variable that is not a decimal number leaves the default; one below MIN_TEST_STACK is raised
// to it.
Settings process_settings(const EnvLookup& env);

// The number of test threads: --test-threads, else the thread-count variable, else the logical
// processors (at least 1). A set variable that is not a positive number gives the panic message.
platform::Expected<std::size_t, std::string> test_thread_count(const RunOptions& options,
                                                               const EnvLookup& env);

}  // namespace runner
