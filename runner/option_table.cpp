/*
 * Holds the table of command-line options and finds entries in it by long name or by letter. The
 * entries keep views, not text: most point at string literals, while those of --format point at
 * strings built from the format table and kept in function-local statics. Both lookups scan from
 * the front and return an index, which the parser also uses for its own list of occurrences, kept
 * parallel to this table. Compile-time checks tie the two time descriptions to the variable names
 * they mention.
 */
#include "runner/option_table.h"

#include <array>
#include <string>

#include "runner/report/format_table.h"
#include "runner/setting_variables.h"

namespace runner {

namespace {

// Makes a visible, stable option with a long name only. The values are positional and must follow
// the member order of OptionEntry; the two bools are `unstable` and then `hidden`, and swapping
// them would still compile.
constexpr OptionEntry flag(std::string_view long_name, std::string_view description) {
    return {'\0', long_name, {}, OptionKind::flag, false, false, description};
}

// Differs from flag() only in setting `unstable`, which makes validate() reject the option unless
// -Z unstable-options was accepted.
constexpr OptionEntry unstable_flag(std::string_view long_name, std::string_view description) {
    return {'\0', long_name, {}, OptionKind::flag, true, false, description};
}

// The time-threshold descriptions name the variables; the help shows these lines re-flowed.
constexpr std::string_view REPORT_TIME_DESCRIPTION =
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

// The blank lines, the indentation and the trailing spaces do not reach the help, because
// description_lines splits at whitespace and drops empty lines. The line feeds before text do
// matter: each starts a new help line.
constexpr std::string_view ENSURE_TIME_DESCRIPTION =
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

// The descriptions name the variables the parser reads; keep the two in step.
constexpr bool names_time_variables(std::string_view text) {
    for (const SettingVariable variable :
         {SettingVariable::unit_time, SettingVariable::integration_time,
          SettingVariable::doc_time}) {
        // A plain substring search, so it proves that each name occurs somewhere in the text, not
        // that the text around it is right.
        if (text.find(variable_name(variable)) == std::string_view::npos) return false;
    }
    return true;
}
// Evaluated while compiling: if a variable gets a name that this text lacks, the build stops and
// the help cannot go out of step unnoticed.
static_assert(names_time_variables(REPORT_TIME_DESCRIPTION));
static_assert(names_time_variables(ENSURE_TIME_DESCRIPTION));

// The value hint and the description of --format, made from the format table.
const std::string& format_hint() {
    // Static because the --format entry stores only a string_view of it; a string returned by
    // value would be gone once the table was built, leaving that view dangling.
    static const std::string hint = format_names("|", "|");
    return hint;
}

const std::string& format_description() {
    // The lambda runs once, on the first call, and the finished string then stays in place for the
    // view in the table.
    static const std::string description = [] {
        std::string text = "Configure formatting of output:";
        const auto formats = report_formats();
        for (std::size_t i = 0; i < formats.size(); ++i) {
            // The leading line feed gives each format its own line in the help, as
            // description_lines never joins words across one.
            text += "\n            " + std::string(formats[i].name) + " = " +
                    std::string(formats[i].help);
            // Semicolons go between formats only, so the last one ends without.
            if (i + 1 < formats.size()) text += ';';
        }
        return text;
    }();
    return description;
}

// Every option in help order. Made as the program starts, since the entry of --format is made from
// the format table.
const std::array OPTIONS{
    flag("include-ignored", "Run ignored and not ignored tests"),
    flag("ignored", "Run only ignored tests"),
    // Accepted for the command lines that give it; tests always run in this process.
    unstable_flag("force-run-in-process", "Forces tests to run in-process when -fno-exceptions"),
    unstable_flag("exclude-should-panic", "Excludes tests marked as should_panic"),
    flag("test", "Run tests and not benchmarks"),
    flag("bench", "Run benchmarks instead of tests"),
    flag("list", "List all tests and benchmarks"),
    unstable_flag("fail-fast", "Don't start new tests after the first failure"),
    OptionEntry{'h', "help", {}, OptionKind::flag, false, false, "Display this message"},
    OptionEntry{'\0', "logfile", "PATH", OptionKind::value, false, false,
                "Write logs to the specified file (deprecated)"},
    flag("no-capture", "don't capture stdout/stderr of each task, allow printing directly"),
    OptionEntry{
        '\0', "nocapture", {}, OptionKind::flag, false, true, "Deprecated, use `--no-capture`"},
    OptionEntry{'\0', "test-threads", "n_threads", OptionKind::value, false, false,
                "Number of threads used for running tests in parallel"},
    OptionEntry{'\0', "skip", "FILTER", OptionKind::repeatable, false, false,
                "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    OptionEntry{'q',
                "quiet",
                {},
                OptionKind::flag,
                false,
                false,
                "Display one character per test instead of one line. Alias to --format=terse"},
    flag("exact", "Exactly match filters rather than by substring"),
    OptionEntry{'\0', "color", "auto|always|never", OptionKind::value, false, false,
                "Configure coloring of output:\n"
                "            auto   = colorize if stdout is a tty and tests are run on serially "
                "(default);\n"
                "            always = always colorize output;\n"
                "            never  = never colorize output;"},
    OptionEntry{'\0', "format", format_hint(), OptionKind::value, false, false,
                format_description()},
    flag("show-output", "Show captured stdout of successful tests"),
    OptionEntry{'Z',
                {},
                "unstable-options",
                OptionKind::value,
                false,
                false,
                "Enable preview-only flags:\n"
                "            unstable-options = Allow use of experimental features"},
    unstable_flag("report-time", REPORT_TIME_DESCRIPTION),
    unstable_flag("ensure-time", ENSURE_TIME_DESCRIPTION),
    unstable_flag("shuffle", "Run tests in random order"),
    OptionEntry{'\0', "shuffle-seed", "SEED", OptionKind::value, true, false,
                "Run tests in random order; seed the random number generator with SEED"},
};

}  // namespace

// The span points at static storage and stays valid while the program runs. Call this only once
// main has begun: OPTIONS is initialized at program start, in no fixed order relative to static
// objects of other source files.
std::span<const OptionEntry> option_table() { return OPTIONS; }

std::optional<std::size_t> find_long_option(std::string_view name) {
    // The entry for -Z has an empty long name, so an empty search would match it. An argument such
    // as "--=x" yields an empty name and is thus reported as unrecognized.
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < OPTIONS.size(); ++i) {
        // The whole name must match: "shuffle" does not find "shuffle-seed", and a shortened
        // "shuf" finds nothing.
        if (OPTIONS[i].long_name == name) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_short_option(char letter) {
    // '\0' marks entries without a letter, so searching for it would return index 0, the entry for
    // --include-ignored.
    if (letter == '\0') return std::nullopt;
    for (std::size_t i = 0; i < OPTIONS.size(); ++i) {
        // Case counts: 'Z' is found and 'z' is not. A letter must stay unique in the table, since
        // the first match wins and a later entry could not be reached by it.
        if (OPTIONS[i].short_name == letter) return i;
    }
    return std::nullopt;
}

}  // namespace runner
