/*
 * Checks the settings table while compiling, then supplies the functions that its rows and the
 * parser use. A row's reader gets one `SettingInput` and either writes into `Settings` or returns
 * a `SettingFault` naming the option or variable at fault. Input that is absent is no fault: the
 * number helpers return an empty optional, and the threshold, colour and format readers leave
 * their field alone. The texts and the variable list are built from the tables on first use and
 * kept, so the references and views handed out stay valid.
 */
#include "runner/settings_table.h"

#include <chrono>
#include <vector>

#include "platform/thread.h"
#include "runner/report/format_table.h"

namespace runner {

namespace {

// The time options' help names the variables of the threshold rows; keep the two in step.
constexpr bool names_time_variables(std::string_view text) {
    for (const std::string_view variable :
         {UNIT_TIME_VARIABLE, INTEGRATION_TIME_VARIABLE, DOC_TIME_VARIABLE}) {
        if (text.find(variable) == std::string_view::npos) return false;
    }
    return true;
}
static_assert(names_time_variables(REPORT_TIME_HELP));
static_assert(names_time_variables(ENSURE_TIME_HELP));

// No two rows share an option name, a letter or a variable: the parser, the lists and the tests'
// cleared environment could not tell them apart.
constexpr bool each_name_once() {
    // Starting `j` at `i + 1` compares each pair once and no row with itself. Empty names and
    // `'\0'` are skipped because several rows lack one: the TESTRUN_THREADS row has neither a long
    // name nor a letter.
    for (std::size_t i = 0; i < SETTING_ROWS.size(); ++i) {
        for (std::size_t j = i + 1; j < SETTING_ROWS.size(); ++j) {
            const SettingRow& a = SETTING_ROWS[i];
            const SettingRow& b = SETTING_ROWS[j];
            if (!a.long_name.empty() && a.long_name == b.long_name) return false;
            if (a.short_name != '\0' && a.short_name == b.short_name) return false;
            if (!a.variable.empty() && a.variable == b.variable) return false;
        }
    }
    return true;
}
static_assert(each_name_once());

// A row is read from an option, with the command line, or from a variable.
constexpr bool each_row_is_read() {
    for (const SettingRow& row : SETTING_ROWS) {
        if (!row.has_option() && row.variable.empty()) return false;
        // This is why the thread count takes two rows: --test-threads is read with the command
        // line, TESTRUN_THREADS when the run begins.
        if (row.has_option() && row.stage != ReadStage::command_line) return false;
    }
    return true;
}
static_assert(each_row_is_read());

std::string variable_fault(const SettingInput& in, std::string_view what) {
    // For TESTRUN_THREADS set to 0 this gives "TESTRUN_THREADS is `0`, should be a positive
    // integer."
    return std::string(in.variable_name) + " is `" + in.variable.value_or("") + "`, should be " +
           std::string(what) + ".";
}

}  // namespace

std::string only_with_unstable_options(std::string_view what, std::string_view kind) {
    return "The \"" + std::string(what) + "\" " + std::string(kind) + " is only accepted on the " +
           std::string(CHANNEL_PHRASE) + " with -Z unstable-options";
}

platform::Expected<std::optional<std::uint64_t>, SettingFault> option_number(
    const SettingInput& in, std::string_view what) {
    const std::optional<std::string> value = in.value();
    // Success with an empty optional means the option was not given, so callers test the outer
    // result for a fault and the inner one for presence.
    if (!value) return std::optional<std::uint64_t>();
    const NumberReading number = read_u64(*value);
    if (!number.value) {
        return platform::Unexpected(SettingFault{
            SettingFault::Source::option, "argument for --" + std::string(in.option_name) +
                                              " must be " + std::string(what) +
                                              " (error: " + std::string(number.reason) + ")"});
    }
    return number.value;
}

platform::Expected<std::optional<std::uint64_t>, SettingFault> variable_number(
    const SettingInput& in, std::string_view what) {
    // A variable that is set but is not Unicode text also has no value here, and so counts as not
    // given.
    if (!in.variable) return std::optional<std::uint64_t>();
    const NumberReading number = read_u64(*in.variable);
    if (!number.value) {
        return platform::Unexpected(
            SettingFault{SettingFault::Source::variable, variable_fault(in, what)});
    }
    return number.value;
}

SettingRead read_thresholds(const SettingInput& in, TimeThresholds& thresholds) {
    if (!in.variable) return {};
    const std::string& value = *in.variable;
    const std::string name(in.variable_name);
    // Only the first comma splits: "1,2,3" gives "1" and "2,3", and the second part goes to
    // `read_u64` whole.
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        return bad_variable("Duration variable " + name +
                            " expected to have 2 numbers separated by comma, but got " + value);
    }
    std::uint64_t millis[2] = {};
    // With a trailing comma, as in "500,", `comma + 1` equals the size, which `substr` accepts,
    // giving an empty second part.
    const std::string_view parts[2] = {std::string_view(value).substr(0, comma),
                                       std::string_view(value).substr(comma + 1)};
    for (int k = 0; k < 2; ++k) {
        const NumberReading number = read_u64(parts[k]);
        if (!number.value) {
            return bad_variable("Duration value in variable " + name +
                                " is expected to be a number, but got " + std::string(parts[k]));
        }
        millis[k] = *number.value;
    }
    // Equal times pass, so "500,500" is accepted. The numbers are compared as given, before
    // clamping can make two huge ones equal.
    if (millis[0] > millis[1]) {
        return bad_variable(
            "Test execution warn time should be less or equal to the critical time");
    }
    // Durations past what nanoseconds can hold (about 292 years) are clamped rather than wrapped.
    constexpr std::uint64_t max_millis =
        static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / 1'000'000);
    auto to_duration = [&](std::uint64_t ms) {
        // Taking the minimum first keeps both the cast and the product within a signed 64-bit
        // count; 500 ms becomes 500,000,000 ns.
        return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(ms, max_millis)) *
                                        1'000'000);
    };
    // Both times are stored together once every check has passed, so a fault leaves the earlier
    // thresholds whole.
    thresholds = TimeThresholds{to_duration(millis[0]), to_duration(millis[1])};
    return {};
}

SettingRead read_colour(const SettingInput& in, Settings& settings) {
    const std::optional<std::string> colour = in.value();
    if (!colour) return {};
    if (*colour == "auto") {
        settings.requested.colour = ColourMode::auto_;
    } else if (*colour == "always") {
        settings.requested.colour = ColourMode::always;
    } else if (*colour == "never") {
        settings.requested.colour = ColourMode::never;
    } else {
        return bad_option("argument for --color must be auto, always, or never (was " + *colour +
                          ")");
    }
    return {};
}

SettingRead read_format(const SettingInput& in, Settings& settings) {
    const std::optional<std::string> name = in.value();
    // Returning before any write keeps the "terse" that the earlier --quiet row may have stored.
    if (!name) return {};
    const ReportFormat* format = find_report_format(*name);
    if (format == nullptr) {
        return bad_option("argument for --format must be " + format_names(", ", " or ") + " (was " +
                          *name + ")");
    }
    // An unknown name has already been refused above, so this message is given only for a format
    // that exists.
    if (format->unstable && !in.unstable_options) {
        return bad_option(only_with_unstable_options(*name, "format"));
    }
    settings.report.format = format->name;
    return {};
}

SettingRead read_thread_count(const SettingInput& in, Settings& settings) {
    std::size_t& count = settings.execution.thread_count;
    // The command line must have been read before this, since its --test-threads reader fills this
    // field and refuses 0. A bad TESTRUN_THREADS goes unnoticed when the option is given.
    if (settings.requested.test_threads) {
        count = static_cast<std::size_t>(*settings.requested.test_threads);
        return {};
    }
    if (in.variable) {
        // Only the value is kept, so text that is not a number and the number 0 end in the same
        // message.
        const auto threads = read_u64(*in.variable).value;
        if (!threads || *threads == 0)
            return bad_variable(variable_fault(in, "a positive integer"));
        count = static_cast<std::size_t>(*threads);
        return {};
    }
    // The lower bound of 1 keeps the count usable even if the processor count comes back as 0.
    count = std::max<std::size_t>(platform::logical_processor_count(), 1);
    return {};
}

const std::string& format_hint() {
    // Static because the row's `RowText` hands out a view of this string, which must outlive the
    // call.
    static const std::string hint = format_names("|", "|");
    return hint;
}

const std::string& format_help() {
    static const std::string help = [] {
        std::string text = "Configure formatting of output:";
        const auto formats = report_formats();
        for (std::size_t i = 0; i < formats.size(); ++i) {
            text += "\n            " + std::string(formats[i].name) + " = " +
                    std::string(formats[i].help);
            // Semicolons go between the formats, with none after the last.
            if (i + 1 < formats.size()) text += ';';
        }
        return text;
    }();
    return help;
}

std::span<const std::string_view> setting_variables() {
    // The names are views of the constant rows' text and the vector is static, so the returned
    // span stays valid after the call.
    static const std::vector<std::string_view> variables = [] {
        std::vector<std::string_view> names;
        for (const SettingRow& row : SETTING_ROWS) {
            if (!row.variable.empty()) names.push_back(row.variable);
        }
        return names;
    }();
    return variables;
}

std::optional<std::size_t> find_long_option(std::string_view name) {
    // Without this check an empty name would match the first row that has no long name, the one
    // for TESTRUN_THREADS.
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < SETTING_ROWS.size(); ++i) {
        // The index counts rows as `option_row` does, so results of the two can be compared.
        // `each_name_once` makes the first match the only one.
        if (SETTING_ROWS[i].long_name == name) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_short_option(char letter) {
    // `'\0'` marks a row without a letter, so searching for it would return row 0,
    // include-ignored.
    if (letter == '\0') return std::nullopt;
    for (std::size_t i = 0; i < SETTING_ROWS.size(); ++i) {
        if (SETTING_ROWS[i].short_name == letter) return i;
    }
    return std::nullopt;
}

}  // namespace runner
