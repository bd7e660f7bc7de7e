/*
 * Derives process-wide settings from the environment and picks the number of test threads. A
 * malformed stack size quietly falls back to the default, whereas a malformed thread count is
 * returned as an error message for the caller to handle.
 */
#include "runner/settings.h"

#include <algorithm>

#include "platform/thread.h"
#include "runner/number.h"

namespace runner {

namespace {

// Set is set: any value but "0" and "full", whatever its bytes, asks for the short style.
BacktraceStyle backtrace_style(const std::optional<std::string>& value) {
    if (!value || *value == "0") return BacktraceStyle::off;
    return *value == "full" ? BacktraceStyle::full : BacktraceStyle::short_;
}

std::size_t test_stack_size(const std::optional<std::string>& value) {
    if (value) {
        // Zero parses but is raised to the minimum, so "0" gives 512 KiB and not the default.
        if (const auto bytes = read_u64(*value).value) {
            return std::max(static_cast<std::size_t>(*bytes), MIN_TEST_STACK);
        }
    }
    return DEFAULT_TEST_STACK;
}

}  // namespace

Settings process_settings(const EnvLookup& env) {
    Settings settings;
    // Read straight from `env`, since read_variable drops values that are not valid Unicode, and
    // such a value still counts as set.
    settings.backtrace = backtrace_style(env(variable_name(SettingVariable::backtrace)));
    settings.test_stack_size = test_stack_size(read_variable(env, SettingVariable::min_stack));
    settings.terminal = term::terminal_settings_from(env);
    settings.engine = engine_settings_from(env);
    return settings;
}

platform::Expected<std::size_t, std::string> test_thread_count(const RunOptions& options,
                                                               const EnvLookup& env) {
    if (options.test_threads) return static_cast<std::size_t>(*options.test_threads);
    if (const auto value = read_variable(env, SettingVariable::threads)) {
        const auto count = read_u64(*value).value;
        if (!count || *count == 0) {
            return platform::Unexpected(std::string(variable_name(SettingVariable::threads)) +
                                        " is `" + *value + "`, should be a positive integer.");
        }
        return static_cast<std::size_t>(*count);
    }
    // A count of 0 from the platform becomes one thread.
    const std::size_t processors = platform::logical_processor_count();
    return processors == 0 ? std::size_t{1} : processors;
}

}  // namespace runner
