#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/thread.h"
#include "runner/settings_resolution.h"
#include "runner/settings_table.h"

namespace {

using runner::Settings;

// The thread count of a run, as the settings of a command line without one (or with `option`)
// and `env` resolve it.
std::variant<std::size_t, std::string> thread_count(const runner::EnvLookup& env,
                                                    std::optional<std::uint64_t> option = {}) {
    Settings settings;
    settings.requested.test_threads = option;
    const auto run = runner::run_settings(settings, env, false);
    if (const auto* panic = std::get_if<runner::SettingPanic>(&run)) return panic->message;
    return std::get<Settings>(run).execution.thread_count;
}

TEST(ThreadCount, OptionThenVariableThenProcessors) {
    const auto env_with = [](std::optional<std::string> value) -> runner::EnvLookup {
        return [value](std::string_view name) -> std::optional<std::string> {
            return name == "TESTRUN_THREADS" ? value : std::nullopt;
        };
    };
    using Count = std::variant<std::size_t, std::string>;
    const auto processors = std::max<std::size_t>(platform::logical_processor_count(), 1);
    EXPECT_EQ(thread_count(env_with(std::nullopt)), Count(processors));
    EXPECT_EQ(thread_count(env_with("3")), Count(std::size_t{3}));
    EXPECT_EQ(thread_count(env_with("+2")), Count(std::size_t{2}));
    for (const char* bad : {"0", "", "-1", "+", "two", "1 ", "18446744073709551616"}) {
        EXPECT_EQ(thread_count(env_with(bad)), Count("TESTRUN_THREADS is `" + std::string(bad) +
                                                     "`, should be a positive integer."))
            << bad;
    }
    EXPECT_EQ(thread_count(env_with("0"), 5), Count(std::size_t{5}))
        << "the option wins, the variable is not read";
}

// A row that no option gives is read by its own reader alone: without one it would be a variable
// that nothing reads.
TEST(SettingsTable, EveryRowWithoutAnOptionHasAReader) {
    for (const runner::SettingRow& row : runner::SETTING_ROWS) {
        if (!row.has_option()) {
            EXPECT_NE(row.read, nullptr) << row.variable;
        }
    }
}

// A lookup that knows one variable; any other name reads as unset, so a case cannot pass by way of
// a different variable. Name and value are captured by copy and live as long as the lookup.
runner::EnvLookup only(std::string name, std::optional<std::string> value) {
    return [name, value](std::string_view asked) -> std::optional<std::string> {
        return asked == name ? value : std::nullopt;
    };
}

// The stack size of test threads: a decimal byte count, never below the floor (0 included), the
// default for what is not a number.
TEST(Settings, TheStackSizeIsRaisedToTheFloorAndNeverWraps) {
    const struct {
        std::optional<std::string> value;
        std::size_t size;
    } cases[] = {
        {std::nullopt, runner::DEFAULT_TEST_STACK},
        {"4194304", 4194304},
        {"+1048576", 1048576},
        {"0", runner::MIN_TEST_STACK},
        {"1", runner::MIN_TEST_STACK},
        {"16384", runner::MIN_TEST_STACK},
        {"18446744073709551615", static_cast<std::size_t>(18446744073709551615ull)},
        {"18446744073709551616", runner::DEFAULT_TEST_STACK},
        {"2 MiB", runner::DEFAULT_TEST_STACK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            runner::process_settings(only("TESTRUN_MIN_STACK", c.value)).execution.test_stack_size,
            c.size)
            << c.value.value_or("(unset)");
    }
}

// The backtrace style: set is set, whatever the value's bytes; only "0" and "full" differ.
TEST(Settings, AnyBacktraceValueButZeroAndFullAsksForTheShortStyle) {
    // An empty value counts as set and asks for the short style, unlike an unset one. The bytes FF
    // FE are not valid UTF-8, so the value must not have to decode as text to count.
    const struct {
        std::optional<std::string> value;
        runner::BacktraceStyle style;
    } cases[] = {
        {std::nullopt, runner::BacktraceStyle::off}, {"0", runner::BacktraceStyle::off},
        {"full", runner::BacktraceStyle::full},      {"1", runner::BacktraceStyle::short_},
        {"", runner::BacktraceStyle::short_},        {"\xFF\xFE", runner::BacktraceStyle::short_},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runner::process_settings(only("TESTRUN_BACKTRACE", c.value)).backtrace, c.style)
            << c.value.value_or("(unset)");
    }
}

// Whether the console report colours: never, always, or with auto only when output is captured
// and goes to a terminal; the machine formats never colour, and a listing never does.
TEST(Settings, TheColourIsDecidedOnceForTheRun) {
    using runner::ColourMode;
    const struct {
        ColourMode mode;
        bool no_capture;
        bool terminal;
        std::string_view format;
        bool colour;
    } cases[] = {
        {ColourMode::never, false, true, "pretty", false},
        {ColourMode::always, false, false, "pretty", true},
        {ColourMode::always, true, false, "terse", true},
        {ColourMode::auto_, false, true, "terse", true},
        {ColourMode::auto_, false, false, "pretty", false},
        {ColourMode::auto_, true, true, "pretty", false},
        {ColourMode::always, false, true, "json", false},
        {ColourMode::always, false, true, "junit", false},
    };
    const runner::EnvLookup no_env = [](std::string_view) { return std::nullopt; };
    for (const auto& c : cases) {
        Settings settings = runner::process_settings(no_env);
        settings.requested.colour = c.mode;
        settings.execution.capture = !c.no_capture;
        settings.report.format = c.format;
        settings.requested.test_threads = 1;
        const auto run = runner::run_settings(settings, no_env, c.terminal);
        const auto message = testing::Message() << static_cast<int>(c.mode) << " " << c.no_capture
                                                << " " << c.terminal << " " << c.format;
        EXPECT_EQ(std::get<Settings>(run).report.colour, c.colour) << message;
    }
    // A listing shows the settings of its command line, which never colour.
    const std::optional<std::string> listing[] = {"primer_first_run", "--list", "--color=always"};
    EXPECT_FALSE(std::get<Settings>(runner::parse_command_line(listing, no_env)).report.colour);
}

// What the command line and the environment say reaches the piece of each part, and a run reads
// the thread count before the shard, each failing in its own way.
TEST(Settings, ARunsSettingsComeFromTheCommandLineAndTheEnvironment) {
    std::map<std::string, std::string, std::less<>> variables = {
        {"TESTRUN_MIN_STACK", "1048576"}, {"TEST_TOTAL_SHARDS", "3"},
        {"TEST_SHARD_INDEX", "1"},        {"TESTBRIDGE_TEST_ONLY", "from_engine"},
        {"XML_OUTPUT_FILE", "out.xml"},   {"TESTRUN_BOOTSTRAP", "1"},
    };
    const runner::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
    const auto settings_of = [&](std::vector<std::optional<std::string>> args) {
        args.insert(args.begin(), "primer_first_run");
        return std::get<Settings>(
            runner::parse_command_line(args, env, runner::process_settings(env)));
    };
    const Settings command_line =
        settings_of({"--test-threads", "3", "--no-capture", "--skip", "slow", "--show-output", "-Z",
                     "unstable-options", "--fail-fast", "--report-time"});
    // A listing shows every test: no shard.
    EXPECT_EQ(command_line.selection.shard, std::nullopt);
    EXPECT_EQ(command_line.selection.filters, std::vector<std::string>{"from_engine"});

    const auto run = runner::run_settings(command_line, env, false);
    const auto& settings = std::get<Settings>(run);
    EXPECT_EQ(settings.selection.filters, std::vector<std::string>{"from_engine"});
    EXPECT_EQ(settings.selection.skip, std::vector<std::string>{"slow"});
    EXPECT_EQ(settings.selection.shard, (runner::Shard{1, 3}));
    EXPECT_EQ(settings.execution.thread_count, 3u);
    EXPECT_EQ(settings.execution.test_stack_size, 1048576u);
    EXPECT_FALSE(settings.execution.capture);
    EXPECT_TRUE(settings.execution.fail_fast);
    EXPECT_TRUE(settings.report.several_threads);
    EXPECT_TRUE(settings.report.show_output);
    EXPECT_EQ(settings.execution.timing.time_options, runner::TimeOptions{});
    EXPECT_EQ(settings.engine_files.junit_file, "out.xml");

    // A filter on the command line wins over the engine's.
    EXPECT_EQ(settings_of({"mine"}).selection.filters, std::vector<std::string>{"mine"});

    variables["TEST_SHARD_INDEX"] = "3";
    const auto bad_shard = runner::run_settings(settings_of({"--test-threads=3"}), env, false);
    ASSERT_TRUE(std::holds_alternative<runner::SettingError>(bad_shard));
    EXPECT_EQ(std::get<runner::SettingError>(bad_shard).message,
              "TEST_SHARD_INDEX must be less than TEST_TOTAL_SHARDS (was 3 of 3)");
    variables["TESTRUN_THREADS"] = "none";
    const auto both_bad = runner::run_settings(settings_of({}), env, false);
    ASSERT_TRUE(std::holds_alternative<runner::SettingPanic>(both_bad));
    EXPECT_EQ(std::get<runner::SettingPanic>(both_bad).message,
              "TESTRUN_THREADS is `none`, should be a positive integer.");
}

}  // namespace
