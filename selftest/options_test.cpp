/*
 * Checks how runner::parse_command_line turns arguments and environment variables into settings, a
 * help request, an error or a panic. Most tests are tables of cases handed to check_cases, which
 * puts an executable's name in front, answers variable lookups from the case's own map and
 * compares the result with the expected one, first as text and then by value. Expected settings
 * are written as a change to the defaults, so a case names only what differs. Many cases hold two
 * faults at once: they fix which check comes first, from syntax through -Z, time thresholds and
 * seed to threads, colour and format.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "runner/report/format_table.h"
#include "runner/settings_resolution.h"

namespace {

using namespace std::chrono_literals;
using runner::ColourMode;
using runner::IgnoredMode;
using runner::Settings;
using runner::TimeOptions;

using Args = std::vector<std::optional<std::string>>;
using Env = std::map<std::string, std::string>;

// What a command line is expected to give.
struct Options {
    // Left empty when the defaults are expected as they are. It is tested before each call,
    // because calling an empty std::function throws.
    std::function<void(Settings&)> change;  // applied to the defaults
};
// Stands for runner::CommandLineError. The message is compared whole, so a change of wording in
// the runner has to be made here too.
struct Error {
    std::string message;
};
// Stands for runner::SettingPanic, which the cases expect for bad values in the threshold and seed
// variables. A bad seed given as an argument is an Error instead.
struct Panic {
    std::string message;
};
struct Help {};
using Expected = std::variant<Options, Error, Panic, Help>;

// One row of a table. Rows leave out the executable's name, so the position in a message such as
// "argument 1 is not valid Unicode text" is the position in args counted from one.
struct CommandLineCase {
    Args args;  // after the executable's name
    // The only variables the parse gets to see. A name missing here is unset, which is not the
    // same as set to an empty value.
    Env env;
    Expected expected;
};

// An empty value is enough to unlock the unstable options. with_bootstrap uses the value 1, so
// both forms are covered.
const Env bootstrap = {{"TESTRUN_BOOTSTRAP", ""}};

// Takes its map by value and returns the enlarged copy. emplace leaves an entry that is already
// there alone, so a case could bring its own value for the variable.
Env with_bootstrap(Env env) {
    env.emplace("TESTRUN_BOOTSTRAP", "1");
    return env;
}

// A command line with -Z unstable-options accepted, followed by `rest`.
Args unstable(Args rest) {
    // The pair goes in front, so it is read before any "--" in `rest`, after which it would count
    // as two filters. A case whose `rest` gives -Z again gets the repetition error.
    rest.insert(rest.begin(), {"-Z", "unstable-options"});
    return rest;
}

// Writes the settings on one line, so that a failed comparison shows readable text. Flags appear
// as 0 or 1 and enums as their numbers; a setting without a value appears as none.
std::string describe(const Settings& s) {
    std::ostringstream out;
    // Each item gets its own quotes, so {"a b"} and {"a", "b"} read differently and an empty item
    // still shows as "".
    auto list = [&](const std::vector<std::string>& items) {
        out << "[";
        for (const auto& item : items) out << "\"" << item << "\" ";
        out << "]";
    };
    auto thresholds = [&](const runner::TimeThresholds& t) {
        out << t.warn.count() << "ns," << t.critical.count() << "ns ";
    };
    const runner::ExecutionSettings& e = s.execution;
    out << "list=" << s.list << " filters=";
    list(s.selection.filters);
    out << " exact=" << s.selection.exact << " skip=";
    list(s.selection.skip);
    out << " ignored=" << static_cast<int>(s.selection.ignored_mode) << " run_tests=" << e.run_tests
        << " measure_benchmarks=" << e.measure_benchmarks
        << " exclude_should_panic=" << s.selection.exclude_should_panic
        << " fail_fast=" << e.fail_fast << " capture=" << e.capture
        << " show_output=" << s.report.show_output << " test_threads="
        << (s.requested.test_threads ? std::to_string(*s.requested.test_threads) : "none")
        << " colour=" << static_cast<int>(s.requested.colour) << " format=" << s.report.format
        << " logfile=" << (s.report.logfile ? "\"" + *s.report.logfile + "\"" : "none") << " time=";
    // Without a time option there are no thresholds to show. With one, the order is unit,
    // integration, doc, each as warn then critical.
    if (const auto& time = e.timing.time_options) {
        out << "enforce=" << time->enforce << " ";
        thresholds(time->unit);
        thresholds(time->integration);
        thresholds(time->doc);
    } else {
        out << "none";
    }
    out << " shuffle=" << e.shuffle
        << " seed=" << (e.shuffle_seed ? std::to_string(*e.shuffle_seed) : "none");
    return out.str();
}

// The word in front keeps the outcomes apart: an error and a panic with the same message do not
// compare equal. The last line relies on the three tests before it having ruled out the other
// outcomes, since std::get throws on another alternative.
std::string describe(const runner::ParseResult& result) {
    if (const auto* o = std::get_if<Settings>(&result)) return "options: " + describe(*o);
    if (std::holds_alternative<runner::HelpRequested>(result)) return "help";
    if (const auto* e = std::get_if<runner::CommandLineError>(&result)) {
        return "error: " + e->message;
    }
    return "panic: " + std::get<runner::SettingPanic>(result).message;
}

// Builds the text the parse result should give, so its prefixes have to stay the same as in the
// overload above. Settings start from a fresh default object and take the case's change.
std::string describe(const Expected& expected) {
    if (const auto* o = std::get_if<Options>(&expected)) {
        Settings settings;
        if (o->change) o->change(settings);
        return "options: " + describe(settings);
    }
    if (std::holds_alternative<Help>(expected)) return "help";
    if (const auto* e = std::get_if<Error>(&expected)) return "error: " + e->message;
    return "panic: " + std::get<Panic>(expected).message;
}

// Names the case in a failure. Brackets make empty arguments and spaces visible: {"--skip", ""}
// becomes primer_first_run [--skip] [].
std::string show(const Args& args) {
    std::string text = "primer_first_run";
    for (const auto& arg : args) text += arg ? " [" + *arg + "]" : " <not Unicode>";
    return text;
}

// A failed row does not stop the ones after it, since the EXPECT_ macros only record the failure;
// the row's arguments are printed with it.
void check_cases(const std::vector<CommandLineCase>& cases) {
    for (const CommandLineCase& c : cases) {
        Args args = c.args;
        // parse_command_line does not read the first argument as an option or a filter, so without
        // this name the case's own first argument would be ignored.
        args.insert(args.begin(), "primer_first_run");
        // Holds a reference to the current row, so it must not outlive this turn of the loop. It
        // answers nullopt for an unset name and an empty string for one set to nothing, a
        // difference the bootstrap cases depend on.
        const runner::EnvLookup env = [&c](std::string_view name) -> std::optional<std::string> {
            // The map looks up std::string keys only, so the view has to be copied into a string
            // first.
            const auto found = c.env.find(std::string(name));
            if (found == c.env.end()) return std::nullopt;
            return found->second;
        };
        const runner::ParseResult result = runner::parse_command_line(args, env);
        EXPECT_EQ(describe(result), describe(c.expected)) << show(c.args);
        // The readable form above could hide a field it does not show; compare values too.
        if (const auto* o = std::get_if<Options>(&c.expected);
            o && std::holds_alternative<Settings>(result)) {
            // Reached only when settings were both expected and returned, so std::get cannot throw
            // here. Any other mismatch of outcomes was already reported by the text comparison.
            Settings expected;
            if (o->change) o->change(expected);
            EXPECT_TRUE(std::get<Settings>(result) == expected) << show(c.args);
        }
    }
}

// The message about a --format value that names no format: it lists the formats of the table in
// its order, the last two joined by "or", so that a new format needs no edit here.
std::string not_a_format(std::string_view was) {
    const auto formats = runner::report_formats();
    std::string names;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // With three formats a, b and c, the separator before b is a comma, as 1 + 1 is not 3, and
        // the one before c is "or", as 2 + 1 is: "a, b or c". The first name gets none, so a
        // single format would stand alone.
        if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
        names += formats[i].name;
    }
    return "argument for --format must be " + names + " (was " + std::string(was) + ")";
}

// `what` is the name without its dashes. `kind` is "flag" for an option that takes no value,
// "option" for one that does, and "format" for a value of --format. With shuffle and flag the text
// begins: The "shuffle" flag is only accepted.
std::string unstable_only(std::string_view what, std::string_view kind) {
    return "The \"" + std::string(what) + "\" " + std::string(kind) +
           " is only accepted on the preview compiler with -Z unstable-options";
}

// Covers how arguments are split into options, values and filters before any value is judged.
// Names are case-sensitive and must be given in full. An error shows the name without its one or
// two leading dashes, so ---list is reported as -list, and in a group of short options it shows
// the one character at fault, even if that takes several bytes.
TEST(CommandLine, ArgumentSyntax) {
    check_cases({
        {{}, {}, Options{}},
        {{"a", "-", "", "b"}, {}, Options{[](Settings& o) {
             // A lone dash and an empty argument are filters, not malformed options, and filters
             // keep the order they were given in.
             o.selection.filters = {"a", "-", "", "b"};
         }}},
        // Options and filters mix in any order; "--" ends the options.
        {{"x", "--list", "y"}, {}, Options{[](Settings& o) {
             o.list = true;
             o.selection.filters = {"x", "y"};
         }}},
        {{"--", "--list", "-h", "--"}, {}, Options{[](Settings& o) {
             // Only the first "--" is a marker. After it even -h and a second "--" are filters,
             // and no help is requested.
             o.selection.filters = {"--list", "-h", "--"};
         }}},
        {{"--exact", "--", "--exact"}, {}, Options{[](Settings& o) {
             o.selection.exact = true;
             o.selection.filters = {"--exact"};
         }}},
        // A value option takes the next argument whatever it looks like.
        {{"--skip", "--list"}, {}, Options{[](Settings& o) { o.selection.skip = {"--list"}; }}},
        // A "--" taken as a value does not end the options.
        {{"--skip", "--", "--list"}, {}, Options{[](Settings& o) {
             o.selection.skip = {"--"};
             o.list = true;
         }}},
        {{"--skip", "a", "--skip=b", "--skip", "", "--skip="}, {}, Options{[](Settings& o) {
             // Both spellings add to one list in the order given, and an empty value is kept from
             // either, which makes four entries.
             o.selection.skip = {"a", "b", "", ""};
         }}},
        {{"--logfile", "x=y"}, {}, Options{[](Settings& o) { o.report.logfile = "x=y"; }}},
        {{"--logfile==x"}, {}, Options{[](Settings& o) { o.report.logfile = "=x"; }}},
        // One-letter long names are the short options; short options group.
        {{"--q"}, {}, Options{[](Settings& o) { o.report.format = "terse"; }}},
        {unstable({"-qZunstable-options"}), bootstrap, Error{"Option 'Z' given more than once"}},
        {{"-qZunstable-options"}, bootstrap, Options{[](Settings& o) {
             // In this group -q takes no value, so Z is read next and takes the rest of the
             // argument, unstable-options, as its own.
             o.report.format = "terse";
         }}},
        {{"--Z=unstable-options"}, bootstrap, Options{}},
        {{"--Z", "unstable-options"}, bootstrap, Options{}},
        {{"-Z", "unstable-options"}, bootstrap, Options{}},
        // Unknown names, as typed.
        {{"--bogus", "-h"}, {}, Error{"Unrecognized option: 'bogus'"}},
        {{"-h", "--bogus"}, {}, Error{"Unrecognized option: 'bogus'"}},
        {{"-x"}, {}, Error{"Unrecognized option: 'x'"}},
        {{"-qhx"}, {}, Error{"Unrecognized option: 'x'"}},
        {{"-h=1"}, {}, Error{"Unrecognized option: '='"}},
        {{"--x=1"}, {}, Error{"Unrecognized option: 'x'"}},
        {{"---list"}, {}, Error{"Unrecognized option: '-list'"}},
        {{"--=list"}, {}, Error{"Unrecognized option: ''"}},
        {{"--List"}, {}, Error{"Unrecognized option: 'List'"}},
        {{"--lis"}, {}, Error{"Unrecognized option: 'lis'"}},
        {{"--help-me"}, {}, Error{"Unrecognized option: 'help-me'"}},
        {{"-H"}, {}, Error{"Unrecognized option: 'H'"}},
        {{"-q\xc3\xa9"}, {}, Error{"Unrecognized option: '\xc3\xa9'"}},
        {{"-q\xf0\x9f\x98\x80x"}, {}, Error{"Unrecognized option: '\xf0\x9f\x98\x80'"}},
        {{"--\xc3\xa9"}, {}, Error{"Unrecognized option: '\xc3\xa9'"}},
        // A flag with an attached value, even an empty one.
        {{"--help=yes"}, {}, Error{"Option 'help' does not take an argument"}},
        {{"--h=1"}, {}, Error{"Option 'h' does not take an argument"}},
        {{"--exact=1"}, {}, Error{"Option 'exact' does not take an argument"}},
        {{"--exact="}, {}, Error{"Option 'exact' does not take an argument"}},
        {{"--nocapture=0"}, {}, Error{"Option 'nocapture' does not take an argument"}},
        // A value option at the end.
        {{"--test-threads"}, {}, Error{"Argument to option 'test-threads' missing"}},
        {{"--list", "--skip"}, {}, Error{"Argument to option 'skip' missing"}},
        {{"-Z"}, {}, Error{"Argument to option 'Z' missing"}},
        {{"-qZ"}, {}, Error{"Argument to option 'Z' missing"}},
        {{"--Z"}, {}, Error{"Argument to option 'Z' missing"}},
        // Repetitions: flags too, by long name; skip may repeat; nocapture and no-capture are
        // separate options.
        {{"-h", "-h"}, {}, Error{"Option 'help' given more than once"}},
        {{"-h", "--help"}, {}, Error{"Option 'help' given more than once"}},
        {{"--h", "-h"}, {}, Error{"Option 'help' given more than once"}},
        {{"-qq"}, {}, Error{"Option 'quiet' given more than once"}},
        {{"-q", "--quiet"}, {}, Error{"Option 'quiet' given more than once"}},
        {{"--exact", "--exact"}, {}, Error{"Option 'exact' given more than once"}},
        {{"--color=auto", "--color", "auto"}, {}, Error{"Option 'color' given more than once"}},
        {{"-Z", "a", "-Zb"}, {}, Error{"Option 'Z' given more than once"}},
        {{"--nocapture", "--nocapture"}, {}, Error{"Option 'nocapture' given more than once"}},
        {{"--no-capture", "--no-capture"}, {}, Error{"Option 'no-capture' given more than once"}},
        {{"--no-capture", "--nocapture"}, {}, Options{[](Settings& o) {
             o.execution.capture = false;
         }}},
        // The first offending argument wins; repetitions are checked only after all were read.
        {{"--bogus", "--exact=1"}, {}, Error{"Unrecognized option: 'bogus'"}},
        {{"--exact=1", "--bogus"}, {}, Error{"Option 'exact' does not take an argument"}},
        {{"--exact", "--exact", "--bogus"}, {}, Error{"Unrecognized option: 'bogus'"}},
        {{"-h", "-h", "--skip"}, {}, Error{"Argument to option 'skip' missing"}},
        // Arguments that are not Unicode text, wherever they stand.
        {{std::nullopt}, {}, Error{"argument 1 is not valid Unicode text"}},
        {{"--list", "--", std::nullopt}, {}, Error{"argument 3 is not valid Unicode text"}},
        {{"--skip", std::nullopt}, {}, Error{"argument 2 is not valid Unicode text"}},
        {{"-h", std::nullopt}, {}, Error{"argument 2 is not valid Unicode text"}},
        {{"--bogus", std::nullopt}, {}, Error{"Unrecognized option: 'bogus'"}},
    });
}

// Help is decided once the arguments have been read without a syntax error and before any value is
// judged, so a wrong colour, a missing -Z or a bad threshold variable does not matter. In the last
// two rows the help option is itself a value or a filter and asks for nothing.
TEST(CommandLine, HelpWinsOverEveryCheckAfterAParse) {
    check_cases({
        {{"-h"}, {}, Help{}},
        {{"--help"}, {}, Help{}},
        {{"--h"}, {}, Help{}},
        {{"-qh"}, {}, Help{}},
        {{"-h", "--color=bogus"}, {}, Help{}},
        {{"--format=json", "--shuffle", "-h"}, {}, Help{}},
        {{"-Z", "bogus", "-h"}, {}, Help{}},
        {{"--ignored", "--include-ignored", "--help", "filter"}, {}, Help{}},
        {{"--report-time", "-h"}, with_bootstrap({{"TESTRUN_TIME_UNIT", "bad"}}), Help{}},
        {{"--skip", "-h"}, {}, Options{[](Settings& o) { o.selection.skip = {"-h"}; }}},
        {{"--", "--help"}, {}, Options{[](Settings& o) { o.selection.filters = {"--help"}; }}},
    });
}

// The variable is checked before the value of -Z: without it, -Z other gets the message about the
// compiler, and with it the one about the option. Of several unstable options the one reported
// does not depend on the order typed, so --shuffle before --fail-fast still names fail-fast. This
// check also comes before the seed is parsed: --shuffle-seed x is refused as unstable, not as a
// bad number.
TEST(CommandLine, UnstableOptionsNeedTheBootstrapVariableAndTheRightValue) {
    check_cases({
        {{"-Z", "unstable-options"},
         {},
         Error{"the option `Z` is only accepted on the preview compiler"}},
        {{"-Z", "other"}, {}, Error{"the option `Z` is only accepted on the preview compiler"}},
        {{"-Z", "other"}, bootstrap, Error{"Unrecognized option to `Z`"}},
        {{"-Z", "Unstable-Options"}, bootstrap, Error{"Unrecognized option to `Z`"}},
        {{"-Z", ""}, bootstrap, Error{"Unrecognized option to `Z`"}},
        {{"-Z", "unstable-options", "--shuffle"},
         {},
         Error{"the option `Z` is only accepted on the preview compiler"}},
        // The bootstrap variable alone unlocks nothing.
        {{"--shuffle"}, bootstrap, Error{unstable_only("shuffle", "flag")}},
        {{}, bootstrap, Options{}},
        // Each unstable option without them, then the first in the fixed order wins.
        {{"--force-run-in-process"}, {}, Error{unstable_only("force-run-in-process", "flag")}},
        {{"--exclude-should-panic"}, {}, Error{unstable_only("exclude-should-panic", "flag")}},
        {{"--fail-fast"}, {}, Error{unstable_only("fail-fast", "flag")}},
        {{"--report-time"}, {}, Error{unstable_only("report-time", "flag")}},
        {{"--ensure-time"}, {}, Error{unstable_only("ensure-time", "flag")}},
        {{"--shuffle"}, {}, Error{unstable_only("shuffle", "flag")}},
        {{"--shuffle-seed", "1"}, {}, Error{unstable_only("shuffle-seed", "option")}},
        {{"--shuffle-seed", "x"}, {}, Error{unstable_only("shuffle-seed", "option")}},
        {{"--shuffle", "--fail-fast"}, {}, Error{unstable_only("fail-fast", "flag")}},
        {{"--shuffle-seed=1", "--ensure-time", "--report-time"},
         {},
         Error{unstable_only("report-time", "flag")}},
        {{"--ignored", "--include-ignored", "--shuffle"},
         {},
         Error{unstable_only("shuffle", "flag")}},
        {{"--format", "json"}, {}, Error{unstable_only("json", "format")}},
        {{"--format", "junit"}, {}, Error{unstable_only("junit", "format")}},
        // With them, every unstable flag is accepted and sets its field; --force-run-in-process
        // has none, since tests always run in this process.
        {unstable({"--force-run-in-process", "--exclude-should-panic", "--fail-fast"}), bootstrap,
         Options{[](Settings& o) {
             o.selection.exclude_should_panic = true;
             o.execution.fail_fast = true;
         }}},
        {unstable({"--format", "json"}), bootstrap,
         Options{[](Settings& o) { o.report.format = "json"; }}},
        {unstable({"--format=junit", "-q"}), bootstrap,
         Options{[](Settings& o) { o.report.format = "junit"; }}},
    });
}

// A value is cut at its first comma and both halves are parsed as they stand: 1,2,3 leaves 2,3 as
// the second number, a lone comma leaves an empty first one, and the space in "5, 6" is not
// trimmed. Each variable replaces only its own pair of thresholds.
TEST(CommandLine, TimeOptionsReadTheThresholdVariables) {
    // Gives time options with the default thresholds. --report-time alone leaves enforce false;
    // --ensure-time makes it true, also when both are given.
    auto time = [](bool enforce) {
        TimeOptions t;
        t.enforce = enforce;
        return t;
    };
    // The start of the message for a value without a comma. The cases add the rest, which ends in
    // the value as it was found, so for an empty value the message ends in a space.
    const std::string unit_panic_prefix = "Duration variable TESTRUN_TIME_UNIT expected to have ";
    check_cases({
        {unstable({"--report-time"}), bootstrap,
         Options{[&](Settings& o) { o.execution.timing.time_options = time(false); }}},
        {unstable({"--ensure-time"}), bootstrap,
         Options{[&](Settings& o) { o.execution.timing.time_options = time(true); }}},
        {unstable({"--ensure-time", "--report-time"}), bootstrap,
         Options{[&](Settings& o) { o.execution.timing.time_options = time(true); }}},
        {unstable({"--report-time"}),
         with_bootstrap({{"TESTRUN_TIME_UNIT", "10,20"},
                         {"TESTRUN_TIME_INTEGRATION", "500,2000"},
                         {"TESTRUN_TIME_DOCTEST", "+0,0"}}),
         Options{[&](Settings& o) {
             // The options object has to be there before its thresholds are set through ->,
             // because time_options is empty by default.
             o.execution.timing.time_options = time(false);
             // The variables count in milliseconds: 10,20 becomes 10ms and 20ms, and the 2000 of
             // the integration variable equals 2s.
             o.execution.timing.time_options->unit = {10ms, 20ms};
             o.execution.timing.time_options->integration = {500ms, 2s};
             // Zero is accepted as a limit, and so is a leading plus sign.
             o.execution.timing.time_options->doc = {0ms, 0ms};
         }}},
        {unstable({"--ensure-time"}), with_bootstrap({{"TESTRUN_TIME_INTEGRATION", "7,7"}}),
         Options{[&](Settings& o) {
             o.execution.timing.time_options = time(true);
             // Equal limits pass; a warn time above the critical one, such as 5,4, panics.
             o.execution.timing.time_options->integration = {7ms, 7ms};
         }}},
        // Bad values panic; the variables are read unit, integration, doc.
        {unstable({"--report-time"}), with_bootstrap({{"TESTRUN_TIME_UNIT", "100"}}),
         Panic{unit_panic_prefix + "2 numbers separated by comma, but got 100"}},
        {unstable({"--report-time"}), with_bootstrap({{"TESTRUN_TIME_UNIT", ""}}),
         Panic{unit_panic_prefix + "2 numbers separated by comma, but got "}},
        {unstable({"--report-time"}), with_bootstrap({{"TESTRUN_TIME_INTEGRATION", "1,2,3"}}),
         Panic{"Duration value in variable TESTRUN_TIME_INTEGRATION is expected to be a number, "
               "but got 2,3"}},
        {unstable({"--ensure-time"}), with_bootstrap({{"TESTRUN_TIME_DOCTEST", "x,5"}}),
         Panic{"Duration value in variable TESTRUN_TIME_DOCTEST is expected to be a number, "
               "but got x"}},
        {unstable({"--ensure-time"}), with_bootstrap({{"TESTRUN_TIME_DOCTEST", ","}}),
         Panic{"Duration value in variable TESTRUN_TIME_DOCTEST is expected to be a number, "
               "but got "}},
        {unstable({"--ensure-time"}), with_bootstrap({{"TESTRUN_TIME_UNIT", "5, 6"}}),
         Panic{"Duration value in variable TESTRUN_TIME_UNIT is expected to be a number, "
               "but got  6"}},
        {unstable({"--report-time"}), with_bootstrap({{"TESTRUN_TIME_UNIT", "5,4"}}),
         Panic{"Test execution warn time should be less or equal to the critical time"}},
        {unstable({"--report-time"}),
         with_bootstrap({{"TESTRUN_TIME_DOCTEST", "bad"}, {"TESTRUN_TIME_UNIT", "2,1"}}),
         Panic{"Test execution warn time should be less or equal to the critical time"}},
        // Not read without a time option; read before the later checks.
        {{"--list"}, {{"TESTRUN_TIME_UNIT", "bad"}}, Options{[](Settings& o) { o.list = true; }}},
        {unstable({"--report-time", "--shuffle-seed", "x", "--ignored", "--include-ignored"}),
         with_bootstrap({{"TESTRUN_TIME_UNIT", "bad"}}),
         Panic{unit_panic_prefix + "2 numbers separated by comma, but got bad"}},
    });
}

// TESTRUN_SHUFFLE turns shuffling on even when it is empty or says false; 0 leaves it off, but
// does not undo the --shuffle flag. Without -Z both variables are ignored, a malformed seed
// included. A seed given as an argument is used in place of the variable, whose bad value then
// causes no panic.
TEST(CommandLine, ShuffleAndSeed) {
    // Left open at the parenthesis; each case adds the reason and closes it. The seed has to fit
    // in 64 unsigned bits: 18446744073709551615 is the largest that does, and one more is reported
    // as too large.
    const std::string seed_error = "argument for --shuffle-seed must be a number (error: ";
    // The seed is captured by value, since the returned function runs after this call has ended.
    // Only shuffle_seed is set: a seed alone does not turn shuffling on.
    auto seeded = [](std::uint64_t seed) {
        return Options{[seed](Settings& o) { o.execution.shuffle_seed = seed; }};
    };
    auto shuffled = Options{[](Settings& o) { o.execution.shuffle = true; }};
    check_cases({
        {unstable({"--shuffle"}), bootstrap, shuffled},
        {unstable({}), with_bootstrap({{"TESTRUN_SHUFFLE", ""}}), shuffled},
        {unstable({}), with_bootstrap({{"TESTRUN_SHUFFLE", "1"}}), shuffled},
        {unstable({}), with_bootstrap({{"TESTRUN_SHUFFLE", "false"}}), shuffled},
        {unstable({"--shuffle"}), with_bootstrap({{"TESTRUN_SHUFFLE", "0"}}), shuffled},
        {unstable({}), with_bootstrap({{"TESTRUN_SHUFFLE", "0"}}), Options{}},
        {{}, {{"TESTRUN_SHUFFLE", "1"}, {"TESTRUN_SHUFFLE_SEED", "x"}}, Options{}},
        {unstable({"--shuffle-seed", "42"}), bootstrap, seeded(42)},
        {unstable({"--shuffle-seed=+18446744073709551615"}), bootstrap,
         seeded(18446744073709551615u)},
        {unstable({"--shuffle-seed", ""}), bootstrap,
         Error{seed_error + "cannot parse integer from empty string)"}},
        {unstable({"--shuffle-seed", "-1"}), bootstrap,
         Error{seed_error + "invalid digit found in string)"}},
        {unstable({"--shuffle-seed", "18446744073709551616"}), bootstrap,
         Error{seed_error + "number too large to fit in target type)"}},
        {unstable({}), with_bootstrap({{"TESTRUN_SHUFFLE_SEED", "7"}}), seeded(7)},
        {unstable({"--shuffle-seed", "3"}), with_bootstrap({{"TESTRUN_SHUFFLE_SEED", "bad"}}),
         seeded(3)},
        {unstable({}), with_bootstrap({{"TESTRUN_SHUFFLE_SEED", "x1"}}),
         Panic{"TESTRUN_SHUFFLE_SEED is `x1`, should be a number."}},
        {unstable({}), with_bootstrap({{"TESTRUN_SHUFFLE_SEED", ""}}),
         Panic{"TESTRUN_SHUFFLE_SEED is ``, should be a number."}},
        // Seed errors come before the later checks.
        {unstable({"--shuffle-seed=x", "--ignored", "--include-ignored"}), bootstrap,
         Error{seed_error + "invalid digit found in string)"}},
        {unstable({"--ignored", "--include-ignored"}),
         with_bootstrap({{"TESTRUN_SHUFFLE_SEED", "x"}}),
         Panic{"TESTRUN_SHUFFLE_SEED is `x`, should be a number."}},
    });
}

// The order is ignored modes, thread count, colour, format, and the first fault found is the one
// reported: the third row holds three faults and names only the clash of the ignored options. An
// explicit --format beats -q, as the row with both shows.
TEST(CommandLine, LaterChecksInOrder) {
    // Zero has its own message without a reason in parentheses, even when written +00; the values
    // that do not parse get this one. Leading zeros do not make a number octal: 007 is 7.
    const std::string threads_error = "argument for --test-threads must be a number > 0 (error: ";
    auto threads = [](std::uint64_t n) {
        return Options{[n](Settings& o) { o.requested.test_threads = n; }};
    };
    check_cases({
        // Ignored tests.
        {{"--ignored"}, {}, Options{[](Settings& o) {
             o.selection.ignored_mode = IgnoredMode::ignored_only;
         }}},
        {{"--include-ignored"}, {}, Options{[](Settings& o) {
             o.selection.ignored_mode = IgnoredMode::both;
         }}},
        {{"--include-ignored", "--ignored", "--test-threads=0", "--color=x"},
         {},
         Error{"the options --include-ignored and --ignored are mutually exclusive"}},
        // Capture.
        {{"--no-capture"}, {}, Options{[](Settings& o) { o.execution.capture = false; }}},
        {{"--nocapture"}, {}, Options{[](Settings& o) { o.execution.capture = false; }}},
        {{}, {{"TESTRUN_NOCAPTURE", ""}}, Options{[](Settings& o) {
             // An empty value turns capture off just as 1 does, while 0 leaves it on.
             o.execution.capture = false;
         }}},
        {{}, {{"TESTRUN_NOCAPTURE", "1"}}, Options{[](Settings& o) {
             o.execution.capture = false;
         }}},
        {{}, {{"TESTRUN_NOCAPTURE", "0"}}, Options{}},
        {{"--nocapture"}, {{"TESTRUN_NOCAPTURE", "0"}}, Options{[](Settings& o) {
             // The variable's 0 cannot switch capture back on once the flag has switched it off.
             o.execution.capture = false;
         }}},
        // Thread count.
        {{"--test-threads", "4"}, {}, threads(4)},
        {{"--test-threads=+2"}, {}, threads(2)},
        {{"--test-threads", "007"}, {}, threads(7)},
        {{"--test-threads", "0"}, {}, Error{"argument for --test-threads must not be 0"}},
        {{"--test-threads", "+00"}, {}, Error{"argument for --test-threads must not be 0"}},
        {{"--test-threads="}, {}, Error{threads_error + "cannot parse integer from empty string)"}},
        {{"--test-threads", "-1"}, {}, Error{threads_error + "invalid digit found in string)"}},
        {{"--test-threads", " 2"}, {}, Error{threads_error + "invalid digit found in string)"}},
        {{"--test-threads", "+"}, {}, Error{threads_error + "invalid digit found in string)"}},
        {{"--test-threads", "99999999999999999999"},
         {},
         Error{threads_error + "number too large to fit in target type)"}},
        {{"--color=bogus", "--test-threads=0"},
         {},
         Error{"argument for --test-threads must not be 0"}},
        // Colour.
        {{"--color", "auto"}, {}, Options{}},
        {{"--color", "always"}, {}, Options{[](Settings& o) {
             o.requested.colour = ColourMode::always;
         }}},
        {{"--color=never"}, {}, Options{[](Settings& o) {
             o.requested.colour = ColourMode::never;
         }}},
        {{"--color=Always"},
         {},
         Error{"argument for --color must be auto, always, or never (was Always)"}},
        {{"--color="}, {}, Error{"argument for --color must be auto, always, or never (was )"}},
        {{"--format=bogus", "--color=x"},
         {},
         Error{"argument for --color must be auto, always, or never (was x)"}},
        // Format.
        {{"--format", "pretty"}, {}, Options{}},
        {{"--format", "terse"}, {}, Options{[](Settings& o) { o.report.format = "terse"; }}},
        {{"-q"}, {}, Options{[](Settings& o) { o.report.format = "terse"; }}},
        {{"--quiet"}, {}, Options{[](Settings& o) { o.report.format = "terse"; }}},
        {{"-q", "--format", "pretty"}, {}, Options{}},
        {{"--format=JSON"}, {}, Error{not_a_format("JSON")}},
        {{"--format", ""}, {}, Error{not_a_format("")}},
    });
}

// Covers settings that follow directly from their options. --logfile= stores an empty name, which
// is not the same as having no logfile. The rows with --bench and --test show that the two are not
// opposites, as both can be in force at once.
TEST(CommandLine, PlainFields) {
    check_cases({
        {{"--list", "--exact", "--show-output", "--logfile", "out.txt", "f"},
         {},
         Options{[](Settings& o) {
             o.list = true;
             o.selection.exact = true;
             o.report.show_output = true;
             o.report.logfile = "out.txt";
             o.selection.filters = {"f"};
         }}},
        {{"--logfile="}, {}, Options{[](Settings& o) { o.report.logfile = ""; }}},
        {{"--bench"}, {}, Options{[](Settings& o) {
             o.execution.measure_benchmarks = true;
             // --bench alone also turns the tests off. With --test beside it, as in the next row,
             // run_tests keeps its default.
             o.execution.run_tests = false;
         }}},
        {{"--bench", "--test"}, {}, Options{[](Settings& o) {
             o.execution.measure_benchmarks = true;
         }}},
        {{"--test"}, {}, Options{}},
    });
}

TEST(CommandLine, LogfileWarningText) {
    EXPECT_EQ(runner::LOGFILE_DEPRECATION_WARNING, "warning: `--logfile` is deprecated");
}

// Only the arguments after the executable's name are read, and an empty list is no error.
TEST(CommandLine, ExecutableNameIsNotParsed) {
    // Every variable is unset, so the results below depend on the arguments alone.
    const runner::EnvLookup no_env = [](std::string_view) { return std::nullopt; };
    // Read as an option, this name would be an unrecognized one, so getting settings back shows
    // that the first position is skipped.
    const Args name_only = {"--bogus"};
    EXPECT_TRUE(std::holds_alternative<Settings>(runner::parse_command_line(name_only, no_env)));
    // nullopt stands for an argument that is not Unicode text. In a later place it is an error,
    // but as the name it must not keep --list from being read.
    const Args not_unicode_name = {std::nullopt, "--list"};
    EXPECT_TRUE(std::get<Settings>(runner::parse_command_line(not_unicode_name, no_env)).list);
    // Without even a name the result is the plain defaults, so the parse must not assume that
    // there is a first element to skip.
    EXPECT_TRUE(std::get<Settings>(runner::parse_command_line(Args{}, no_env)) == Settings{});
}

}  // namespace
