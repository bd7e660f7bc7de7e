// The runner's settings as constant data, one row each: the option's names, its value hint and
// help line, the environment variable, when the setting is read, and how its value is read and
// what it fills. The parser (runner/options.h), the help (runner/help.h), the list of setting
// variables (runner/setting_variables.h) and the resolution (runner/settings_resolution.h) all read
// these rows; the resolution keeps only the rules between options.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/expected.h"
#include "runner/number.h"
#include "runner/setting_variables.h"
#include "runner/settings.h"

namespace runner {

enum class OptionKind {
    flag,        // no value
    value,       // exactly one value
    repeatable,  // one value per occurrence, any number of occurrences
};

// When a setting is read. Each stage reads its rows in table order.
enum class ReadStage {
    process,       // before the command line, whatever it is
    command_line,  // with the command line, after the rules that come first (the -Z gate)
    run,           // when a run begins, after the command line: a listing never reads it
};

// A text of the help: written in the row, or made from another table (the formats').
class RowText {
  public:
    constexpr RowText(const char* text) : fixed_(text) {}
    constexpr RowText(std::string_view text) : fixed_(text) {}
    constexpr RowText(const std::string& (*made)()) : made_(made) {}

    std::string_view text() const { return made_ != nullptr ? std::string_view(made_()) : fixed_; }

  private:
    std::string_view fixed_;
    const std::string& (*made_)() = nullptr;
};

// What a row's reader is given: what the command line said about its option and the value of its
// variable.
struct SettingInput {
    std::string_view option_name;         // as the messages name the option
    std::string_view variable_name;       // empty when the row has no variable
    std::size_t count = 0;                // how often the command line gave the option
    std::span<const std::string> values;  // their values, for an option that takes one
    bool variable_set = false;            // the variable is set, whatever its bytes
    std::optional<std::string> variable;  // its value, when it is set and is Unicode text
    bool unstable_options = false;        // -Z unstable-options was accepted

    bool given() const { return count > 0; }
    // The value of an option that takes exactly one, when it was given.
    std::optional<std::string> value() const {
        if (values.empty()) return std::nullopt;
        return values.front();
    }
};

// What a reader found wrong: a bad option value makes the command line bad; a bad variable value
// is a panic.
struct SettingFault {
    enum class Source { option, variable };
    Source source;
    std::string message;
};

using SettingRead = platform::Expected<void, SettingFault>;
using SettingReader = SettingRead (*)(const SettingInput& in, Settings& settings);

inline SettingRead bad_option(std::string message) {
    return platform::Unexpected(SettingFault{SettingFault::Source::option, std::move(message)});
}
inline SettingRead bad_variable(std::string message) {
    return platform::Unexpected(SettingFault{SettingFault::Source::variable, std::move(message)});
}

struct SettingRow {
    char short_name = '\0';           // '\0' when the option has no one-letter form
    std::string_view long_name = {};  // empty, with no letter either, for a setting no option gives
    RowText value_hint = "";          // shown in the help after the names
    OptionKind kind = OptionKind::flag;
    RowText help = "";
    std::string_view variable = {};  // the environment variable it is read from, if any
    bool unstable = false;           // read only with -Z unstable-options
    bool hidden = false;             // accepted but left out of the help
    ReadStage stage = ReadStage::command_line;
    // Reads the value and fills the field; a row without one is read by a rule between options
    // (runner/settings_resolution.cpp) or fills nothing.
    SettingReader read = nullptr;

    constexpr bool has_option() const { return short_name != '\0' || !long_name.empty(); }
    constexpr bool takes_value() const { return kind != OptionKind::flag; }
    // The name used in messages about the option as a whole: the long name, else the letter.
    constexpr std::string_view display_name() const {
        return long_name.empty() ? std::string_view(&short_name, 1) : long_name;
    }
};

// The phrase of the messages about unstable options, and the whole message about one given
// without -Z unstable-options: `kind` is "flag", "option" or "format".
inline constexpr std::string_view CHANNEL_PHRASE = "preview compiler";
std::string only_with_unstable_options(std::string_view what, std::string_view kind);

// The field that a path of members names in `settings`: field<&Settings::selection,
// &Selection::exact>(settings) is settings.selection.exact.
template <auto... path>
constexpr auto& field(Settings& settings) {
    return (settings.*....*path);
}

// The readers of the rows that copy what they are given into the field of `path`: whether the
// option was given, its value, all its values, and the variable's text.
template <auto... path>
SettingRead given_into(const SettingInput& in, Settings& settings) {
    field<path...>(settings) = in.given();
    return {};
}
template <auto... path>
SettingRead value_into(const SettingInput& in, Settings& settings) {
    field<path...>(settings) = in.value();
    return {};
}
template <auto... path>
SettingRead values_into(const SettingInput& in, Settings& settings) {
    field<path...>(settings).assign(in.values.begin(), in.values.end());
    return {};
}
template <auto... path>
SettingRead variable_into(const SettingInput& in, Settings& settings) {
    field<path...>(settings) = in.variable;
    return {};
}

// Set and not "0", the empty text included: how the switches among the variables read.
inline bool switched_on(const SettingInput& in) {
    return in.variable.has_value() && *in.variable != "0";
}

// The option's value as a number, when it was given; a fault "argument for --NAME must be WHAT
// (error: REASON)" when it is not one.
platform::Expected<std::optional<std::uint64_t>, SettingFault> option_number(const SettingInput& in,
                                                                             std::string_view what);
// The variable's value as a number, when it is set; a fault "NAME is `VALUE`, should be WHAT."
// when it is not one.
platform::Expected<std::optional<std::uint64_t>, SettingFault> variable_number(
    const SettingInput& in, std::string_view what);
// A threshold variable's pair of milliseconds "WARN,CRITICAL" into `thresholds`, when it is set.
SettingRead read_thresholds(const SettingInput& in, TimeThresholds& thresholds);
// A threshold variable's pair into the thresholds of one kind of test, when times are measured.
template <TimeThresholds TimeOptions::*kind>
SettingRead thresholds_into(const SettingInput& in, Settings& settings) {
    std::optional<TimeOptions>& time = settings.execution.timing.time_options;
    return time ? read_thresholds(in, (*time).*kind) : SettingRead();
}
// --color's value.
SettingRead read_colour(const SettingInput& in, Settings& settings);
// --format's value: a row of the format table, unstable ones with -Z unstable-options only.
SettingRead read_format(const SettingInput& in, Settings& settings);
// The thread count when a run begins: --test-threads, else the variable, else the processors.
SettingRead read_thread_count(const SettingInput& in, Settings& settings);
// The value hint and the help of --format, made from the format table.
const std::string& format_hint();
const std::string& format_help();

// The time-threshold descriptions name the variables; the help shows these lines re-flowed.
inline constexpr std::string_view REPORT_TIME_HELP =
    "Show execution time of each test.\n"
    "\n"
    "            Threshold values for colorized output can be configured via\n"
    "            `TESTRUN_TIME_UNIT`, `TESTRUN_TIME_INTEGRATION` and\n"
    "            `TESTRUN_TIME_DOCTEST` environment variables.\n"
    "\n"
    "            Expected format of environment variable is "
    "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "            Durations must be specified in milliseconds, e.g. `500,2000` means that the "
    "warn time\n"
    "            is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "            Not available for --format=terse";

inline constexpr std::string_view ENSURE_TIME_HELP =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "            Threshold values for this option can be configured via\n"
    "            `TESTRUN_TIME_UNIT`, `TESTRUN_TIME_INTEGRATION` and\n"
    "            `TESTRUN_TIME_DOCTEST` environment variables.\n"
    "\n"
    "            Expected format of environment variable is "
    "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "            `CRITICAL_TIME` here means the limit that should not be exceeded by test.\n"
    "            ";

// The rows: the options in help order, each setting that no option gives beside the one it goes
// with. A new setting is a row here and its field in runner/settings.h.
inline constexpr std::array SETTING_ROWS{
    SettingRow{
        .long_name = "include-ignored",
        .help = "Run ignored and not ignored tests",
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (in.given()) s.selection.ignored_mode = IgnoredMode::both;
            return {};
        },
    },
    SettingRow{
        .long_name = "ignored",
        .help = "Run only ignored tests",
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (in.given()) s.selection.ignored_mode = IgnoredMode::ignored_only;
            return {};
        },
    },
    // Accepted for the command lines that give it; tests always run in this process.
    SettingRow{
        .long_name = "force-run-in-process",
        .help = "Forces tests to run in-process when -fno-exceptions",
        .unstable = true,
    },
    SettingRow{
        .long_name = "exclude-should-panic",
        .help = "Excludes tests marked as should_panic",
        .unstable = true,
        .read = &given_into<&Settings::selection, &Selection::exclude_should_panic>,
    },
    // Read by the rule that --bench alone runs no tests.
    SettingRow{
        .long_name = "test",
        .help = "Run tests and not benchmarks",
    },
    SettingRow{
        .long_name = "bench",
        .help = "Run benchmarks instead of tests",
        .read = &given_into<&Settings::execution, &ExecutionSettings::measure_benchmarks>,
    },
    SettingRow{
        .long_name = "list",
        .help = "List all tests and benchmarks",
        .read = &given_into<&Settings::list>,
    },
    SettingRow{
        .long_name = "fail-fast",
        .help = "Don't start new tests after the first failure",
        .unstable = true,
        .read = &given_into<&Settings::execution, &ExecutionSettings::fail_fast>,
    },
    // Read by the rule that help wins over every other check.
    SettingRow{
        .short_name = 'h',
        .long_name = "help",
        .help = "Display this message",
    },
    SettingRow{
        .long_name = "logfile",
        .value_hint = "PATH",
        .kind = OptionKind::value,
        .help = "Write logs to the specified file (deprecated)",
        .read = &value_into<&Settings::report, &ReportSettings::logfile>,
    },
    SettingRow{
        .long_name = "no-capture",
        .help = "don't capture stdout/stderr of each task, allow printing directly",
        .variable = "TESTRUN_NOCAPTURE",
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            s.execution.capture = !(in.given() || switched_on(in));
            return {};
        },
    },
    SettingRow{
        .long_name = "nocapture",
        .help = "Deprecated, use `--no-capture`",
        .hidden = true,
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (in.given()) s.execution.capture = false;
            return {};
        },
    },
    SettingRow{
        .long_name = "test-threads",
        .value_hint = "n_threads",
        .kind = OptionKind::value,
        .help = "Number of threads used for running tests in parallel",
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            auto threads = option_number(in, "a number > 0");
            if (!threads) return platform::Unexpected(threads.error());
            if (threads.value() == 0u) {
                return bad_option("argument for --" + std::string(in.option_name) +
                                  " must not be 0");
            }
            s.requested.test_threads = threads.value();
            return {};
        },
    },
    // The thread count of a run: read when it begins, so that a listing never reads it.
    SettingRow{
        .variable = "TESTRUN_THREADS",
        .stage = ReadStage::run,
        .read = &read_thread_count,
    },
    SettingRow{
        .long_name = "skip",
        .value_hint = "FILTER",
        .kind = OptionKind::repeatable,
        .help = "Skip tests whose names contain FILTER (this flag can be used multiple times)",
        .read = &values_into<&Settings::selection, &Selection::skip>,
    },
    // --format, read after it, wins.
    SettingRow{
        .short_name = 'q',
        .long_name = "quiet",
        .help = "Display one character per test instead of one line. Alias to --format=terse",
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (in.given()) s.report.format = "terse";
            return {};
        },
    },
    SettingRow{
        .long_name = "exact",
        .help = "Exactly match filters rather than by substring",
        .read = &given_into<&Settings::selection, &Selection::exact>,
    },
    SettingRow{
        .long_name = "color",
        .value_hint = "auto|always|never",
        .kind = OptionKind::value,
        .help = "Configure coloring of output:\n"
                "            auto   = colorize if stdout is a tty and tests are run on serially "
                "(default);\n"
                "            always = always colorize output;\n"
                "            never  = never colorize output;",
        .read = &read_colour,
    },
    SettingRow{
        .long_name = "format",
        .value_hint = &format_hint,
        .kind = OptionKind::value,
        .help = &format_help,
        .read = &read_format,
    },
    SettingRow{
        .long_name = "show-output",
        .help = "Show captured stdout of successful tests",
        .read = &given_into<&Settings::report, &ReportSettings::show_output>,
    },
    // Read by the gate of the unstable options, which its variable permits.
    SettingRow{
        .short_name = 'Z',
        .value_hint = "unstable-options",
        .kind = OptionKind::value,
        .help = "Enable preview-only flags:\n"
                "            unstable-options = Allow use of experimental features",
        .variable = "TESTRUN_BOOTSTRAP",
    },
    SettingRow{
        .long_name = "report-time",
        .help = REPORT_TIME_HELP,
        .unstable = true,
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (in.given() && !s.execution.timing.time_options) {
                s.execution.timing.time_options.emplace();
            }
            return {};
        },
    },
    SettingRow{
        .long_name = "ensure-time",
        .help = ENSURE_TIME_HELP,
        .unstable = true,
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (!in.given()) return {};
            if (!s.execution.timing.time_options) s.execution.timing.time_options.emplace();
            s.execution.timing.time_options->enforce = true;
            return {};
        },
    },
    // The thresholds of each kind of test, read when a time option above asks for them.
    SettingRow{
        .variable = UNIT_TIME_VARIABLE,
        .unstable = true,
        .read = &thresholds_into<&TimeOptions::unit>,
    },
    SettingRow{
        .variable = INTEGRATION_TIME_VARIABLE,
        .unstable = true,
        .read = &thresholds_into<&TimeOptions::integration>,
    },
    SettingRow{
        .variable = DOC_TIME_VARIABLE,
        .unstable = true,
        .read = &thresholds_into<&TimeOptions::doc>,
    },
    SettingRow{
        .long_name = "shuffle",
        .help = "Run tests in random order",
        .variable = "TESTRUN_SHUFFLE",
        .unstable = true,
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            s.execution.shuffle = in.given() || switched_on(in);
            return {};
        },
    },
    // The option wins over the variable, which is not read then.
    SettingRow{
        .long_name = "shuffle-seed",
        .value_hint = "SEED",
        .kind = OptionKind::value,
        .help = "Run tests in random order; seed the random number generator with SEED",
        .variable = "TESTRUN_SHUFFLE_SEED",
        .unstable = true,
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            auto seed =
                in.given() ? option_number(in, "a number") : variable_number(in, "a number");
            if (!seed) return platform::Unexpected(seed.error());
            s.execution.shuffle_seed = seed.value();
            return {};
        },
    },
    // The stack size of test threads, raised to the floor; what is not a number leaves the
    // default.
    SettingRow{
        .variable = "TESTRUN_MIN_STACK",
        .stage = ReadStage::process,
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (const auto bytes = in.variable ? read_u64(*in.variable).value : std::nullopt) {
                s.execution.test_stack_size =
                    std::max(static_cast<std::size_t>(*bytes), MIN_TEST_STACK);
            }
            return {};
        },
    },
    // Set is set: any value but "0" and "full", whatever its bytes, asks for the short style.
    SettingRow{
        .variable = BACKTRACE_VARIABLE,
        .stage = ReadStage::process,
        .read = [](const SettingInput& in, Settings& s) -> SettingRead {
            if (!in.variable_set || in.variable == "0") {
                s.backtrace = BacktraceStyle::off;
            } else {
                s.backtrace = in.variable == "full" ? BacktraceStyle::full : BacktraceStyle::short_;
            }
            return {};
        },
    },
    // Set by a test engine that runs this program (runner/engine.h).
    SettingRow{
        .variable = TOTAL_SHARDS_VARIABLE,
        .stage = ReadStage::process,
        .read = &variable_into<&Settings::requested, &SettingRequests::engine,
                               &EngineSettings::total_shards>,
    },
    SettingRow{
        .variable = SHARD_INDEX_VARIABLE,
        .stage = ReadStage::process,
        .read = &variable_into<&Settings::requested, &SettingRequests::engine,
                               &EngineSettings::shard_index>,
    },
    SettingRow{
        .variable = "TEST_SHARD_STATUS_FILE",
        .stage = ReadStage::process,
        .read = &variable_into<&Settings::engine_files, &EngineFiles::shard_status_file>,
    },
    SettingRow{
        .variable = "XML_OUTPUT_FILE",
        .stage = ReadStage::process,
        .read = &variable_into<&Settings::engine_files, &EngineFiles::junit_file>,
    },
    SettingRow{
        .variable = "TESTBRIDGE_TEST_ONLY",
        .stage = ReadStage::process,
        .read = &variable_into<&Settings::requested, &SettingRequests::engine,
                               &EngineSettings::test_filter>,
    },
    SettingRow{
        .variable = "TEST_PREMATURE_EXIT_FILE",
        .stage = ReadStage::process,
        .read = &variable_into<&Settings::engine_files, &EngineFiles::premature_exit_file>,
    },
};

// The index of the row of the option with this long name or letter. Evaluated as the program is
// compiled, so that a rule that names an option no row has does not compile.
consteval std::size_t option_row(std::string_view long_name) {
    for (std::size_t i = 0; i < SETTING_ROWS.size(); ++i) {
        if (!long_name.empty() && SETTING_ROWS[i].long_name == long_name) return i;
    }
    throw "no row has this option";
}
consteval std::size_t option_row(char letter) {
    for (std::size_t i = 0; i < SETTING_ROWS.size(); ++i) {
        if (letter != '\0' && SETTING_ROWS[i].short_name == letter) return i;
    }
    throw "no row has this option";
}

// The index of the row of the option with this long name or letter, if any.
std::optional<std::size_t> find_long_option(std::string_view name);
std::optional<std::size_t> find_short_option(char letter);

}  // namespace runner
