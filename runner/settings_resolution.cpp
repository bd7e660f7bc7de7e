#include "runner/settings_resolution.h"

#include <utility>

#include "platform/utf8.h"
#include "runner/engine.h"
#include "runner/options.h"
#include "runner/report/format_table.h"
#include "runner/settings_table.h"

namespace runner {

namespace {

// The rows that the rules between options name; a name no row has does not compile.
constexpr std::size_t HELP = option_row("help");
constexpr std::size_t GATE = option_row('Z');
constexpr std::size_t TESTS = option_row("test");

// The options of which a command line gives one at most, checked in this order.
constexpr std::pair<std::size_t, std::size_t> EXCLUSIVE_PAIRS[] = {
    {option_row("include-ignored"), option_row("ignored")},
};

// What one row is read from: its option's occurrences on `command_line` (none before the command
// line is read) and its variable, looked up in `env`. The only lookup of a setting's variable.
SettingInput input_of(std::size_t index, const CommandLine* command_line, const EnvLookup& env,
                      bool unstable_options) {
    const SettingRow& row = SETTING_ROWS[index];
    SettingInput in;
    if (row.has_option()) in.option_name = row.display_name();
    in.variable_name = row.variable;
    if (command_line != nullptr) {
        in.count = command_line->options[index].count;
        in.values = command_line->options[index].values;
    }
    if (!row.variable.empty()) {
        std::optional<std::string> bytes = env(row.variable);
        in.variable_set = bytes.has_value();
        if (bytes && platform::is_valid_utf8(*bytes)) in.variable = std::move(bytes);
    }
    in.unstable_options = unstable_options;
    return in;
}

// Reads the rows of `stage` that `picked` takes, in table order, into `settings`; the first fault
// ends the reading.
template <class Pick>
std::optional<SettingFault> read_rows(ReadStage stage, Pick picked, const CommandLine* command_line,
                                      const EnvLookup& env, bool unstable_options,
                                      Settings& settings) {
    for (std::size_t i = 0; i < SETTING_ROWS.size(); ++i) {
        const SettingRow& row = SETTING_ROWS[i];
        if (row.stage != stage || row.read == nullptr || !picked(row)) continue;
        auto read = row.read(input_of(i, command_line, env, unstable_options), settings);
        if (!read) return std::move(read).error();
    }
    return std::nullopt;
}

const auto every_row = [](const SettingRow&) { return true; };

ParseResult fault_result(SettingFault fault) {
    if (fault.source == SettingFault::Source::option) return CommandLineError{fault.message};
    return SettingPanic{fault.message};
}

// The rules between options, in the order their errors are checked: the -Z gate, what it
// unlocks, the pairs that exclude each other, every other option, then the rules between values.
ParseResult read_options(const CommandLine& command_line, const EnvLookup& env, Settings settings) {
    // -Z unstable-options, which its variable alone permits, unlocks the unstable rows.
    bool unstable = false;
    if (command_line.given(GATE)) {
        const SettingInput gate = input_of(GATE, &command_line, env, false);
        if (!gate.variable) {
            return CommandLineError{"the option `Z` is only accepted on the " +
                                    std::string(CHANNEL_PHRASE)};
        }
        if (gate.value() != "unstable-options") {
            return CommandLineError{"Unrecognized option to `Z`"};
        }
        unstable = true;
    } else {
        for (std::size_t i = 0; i < SETTING_ROWS.size(); ++i) {
            const SettingRow& row = SETTING_ROWS[i];
            if (!row.unstable || !command_line.given(i)) continue;
            return CommandLineError{
                only_with_unstable_options(row.long_name, row.takes_value() ? "option" : "flag")};
        }
    }
    if (unstable) {
        const auto unlocked = [](const SettingRow& row) { return row.unstable; };
        if (auto fault =
                read_rows(ReadStage::command_line, unlocked, &command_line, env, true, settings)) {
            return fault_result(*std::move(fault));
        }
    }

    for (const auto& [first, second] : EXCLUSIVE_PAIRS) {
        if (command_line.given(first) && command_line.given(second)) {
            return CommandLineError{"the options --" + std::string(SETTING_ROWS[first].long_name) +
                                    " and --" + std::string(SETTING_ROWS[second].long_name) +
                                    " are mutually exclusive"};
        }
    }

    const auto stable = [](const SettingRow& row) { return !row.unstable; };
    if (auto fault =
            read_rows(ReadStage::command_line, stable, &command_line, env, unstable, settings)) {
        return fault_result(*std::move(fault));
    }

    // --bench alone runs no tests.
    settings.execution.run_tests =
        !settings.execution.measure_benchmarks || command_line.given(TESTS);
    // The free arguments are the filters; a test engine's stands in when there are none.
    settings.selection.filters = with_engine_filter(command_line.free, settings.requested.engine);
    return settings;
}

}  // namespace

Settings process_settings(const EnvLookup& env) {
    Settings settings;
    // These rows leave the default for a value they cannot read: they never fault.
    (void)read_rows(ReadStage::process, every_row, nullptr, env, false, settings);
    return settings;
}

ParseResult parse_command_line(std::span<const std::optional<std::string>> args,
                               const EnvLookup& env, Settings settings) {
    auto read = read_command_line(args);
    if (auto* error = std::get_if<std::string>(&read)) return CommandLineError{std::move(*error)};
    const auto& command_line = std::get<CommandLine>(read);
    // Help wins over every check after the parse.
    if (command_line.given(HELP)) return HelpRequested{};
    return read_options(command_line, env, std::move(settings));
}

RunSettings run_settings(Settings settings, const EnvLookup& env, bool stdout_is_terminal) {
    // The rows of a run are variables only: what they find wrong is a panic.
    if (auto fault = read_rows(ReadStage::run, every_row, nullptr, env, false, settings)) {
        return SettingPanic{fault->message};
    }
    auto shard = shard_from(settings.requested.engine);
    if (!shard) return SettingError{shard.error()};
    settings.selection.shard = shard.value();

    ReportSettings& report = settings.report;
    report.colour =
        report_format(report.format).colours() &&
        colour_wanted(settings.requested.colour, settings.execution.capture, stdout_is_terminal);
    report.several_threads = settings.execution.thread_count > 1;
    return settings;
}

bool colour_wanted(ColourMode mode, bool capture, bool stdout_is_terminal) {
    switch (mode) {
        case ColourMode::never:
            return false;
        case ColourMode::always:
            return true;
        case ColourMode::auto_:
            // With auto, turning capture off also turns colour off, even on a terminal.
            return capture && stdout_is_terminal;
    }
    return false;
}

}  // namespace runner
