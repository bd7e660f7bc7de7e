#include "runner/settings_resolution.h"

#include <algorithm>

#include "platform/thread.h"
#include "runner/number.h"
#include "runner/report/format_table.h"
#include "runner/setting_variables.h"

namespace runner {

namespace {

// Set is set: any value but "0" and "full", whatever its bytes, asks for the short style.
BacktraceStyle backtrace_style(const std::optional<std::string>& value) {
    if (!value || *value == "0") return BacktraceStyle::off;
    return *value == "full" ? BacktraceStyle::full : BacktraceStyle::short_;
}

std::size_t test_stack_size(const std::optional<std::string>& value) {
    if (value) {
        if (const auto bytes = read_u64(*value).value) {
            return std::max(static_cast<std::size_t>(*bytes), MIN_TEST_STACK);
        }
    }
    return DEFAULT_TEST_STACK;
}

}  // namespace

ProcessSettings process_settings(const EnvLookup& env) {
    ProcessSettings settings;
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
    const std::size_t processors = platform::logical_processor_count();
    return processors == 0 ? std::size_t{1} : processors;
}

bool colour_wanted(ColourMode mode, bool capture, bool stdout_is_terminal) {
    switch (mode) {
        case ColourMode::never:
            return false;
        case ColourMode::always:
            return true;
        case ColourMode::auto_:
            return capture && stdout_is_terminal;
    }
    return false;
}

Settings listing_settings(const RunOptions& options, const ProcessSettings& process) {
    Settings settings;
    settings.list = options.list;
    settings.selection.filters = with_engine_filter(options.filters, process.engine);
    settings.selection.exact = options.exact;
    settings.selection.skip = options.skip;
    settings.selection.ignored_mode = options.ignored_mode;
    settings.selection.exclude_should_panic = options.exclude_should_panic;
    settings.report.format = options.format;
    settings.report.show_output = options.show_output;
    settings.report.logfile = options.logfile;
    return settings;
}

RunSettings run_settings(const RunOptions& options, const ProcessSettings& process,
                         const EnvLookup& env, bool stdout_is_terminal) {
    Settings settings = listing_settings(options, process);
    auto threads = test_thread_count(options, env);
    if (!threads) return SettingPanic{threads.error()};
    auto shard = shard_from(process.engine);
    if (!shard) return SettingError{shard.error()};
    settings.selection.shard = shard.value();

    ExecutionSettings& execution = settings.execution;
    execution.thread_count = threads.value();
    execution.test_stack_size = process.test_stack_size;
    execution.capture = !options.no_capture;
    execution.fail_fast = options.fail_fast;
    execution.run_tests = options.run_tests;
    execution.measure_benchmarks = options.bench;
    execution.timing.time_options = options.time_options;
    execution.shuffle = options.shuffle;
    execution.shuffle_seed = options.shuffle_seed;

    ReportSettings& report = settings.report;
    report.colour = report_format(options.format).colours() &&
                    colour_wanted(options.colour, execution.capture, stdout_is_terminal);
    report.several_threads = execution.thread_count > 1;

    settings.engine_files.shard_status_file = process.engine.shard_status_file;
    settings.engine_files.premature_exit_file = process.engine.premature_exit_file;
    settings.engine_files.junit_file = process.engine.xml_output_file;
    return settings;
}

}  // namespace runner
