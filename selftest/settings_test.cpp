#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/thread.h"
#include "runner/settings_resolution.h"

namespace {

using runner::RunOptions;

TEST(ThreadCount, OptionThenVariableThenProcessors) {
    RunOptions options;
    const auto env_with = [](std::optional<std::string> value) -> runner::EnvLookup {
        return [value](std::string_view name) -> std::optional<std::string> {
            return name == "TESTRUN_THREADS" ? value : std::nullopt;
        };
    };
    const auto processors = std::max<std::size_t>(platform::logical_processor_count(), 1);
    EXPECT_EQ(runner::test_thread_count(options, env_with(std::nullopt)).value(), processors);
    EXPECT_EQ(runner::test_thread_count(options, env_with("3")).value(), 3u);
    EXPECT_EQ(runner::test_thread_count(options, env_with("+2")).value(), 2u);
    for (const char* bad : {"0", "", "-1", "+", "two", "1 ", "18446744073709551616"}) {
        auto count = runner::test_thread_count(options, env_with(bad));
        ASSERT_FALSE(count.has_value()) << bad;
        EXPECT_EQ(count.error(),
                  "TESTRUN_THREADS is `" + std::string(bad) + "`, should be a positive integer.");
    }
    options.test_threads = 5;
    EXPECT_EQ(runner::test_thread_count(options, env_with("0")).value(), 5u)
        << "the option wins, the variable is not read";
}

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
        EXPECT_EQ(runner::process_settings(only("TESTRUN_MIN_STACK", c.value)).test_stack_size,
                  c.size)
            << c.value.value_or("(unset)");
    }
}

// The backtrace style: set is set, whatever the value's bytes; only "0" and "full" differ.
TEST(Settings, AnyBacktraceValueButZeroAndFullAsksForTheShortStyle) {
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
    const runner::ProcessSettings process = runner::process_settings(no_env);
    for (const auto& c : cases) {
        RunOptions options;
        options.colour = c.mode;
        options.no_capture = c.no_capture;
        options.format = c.format;
        options.test_threads = 1;
        const auto run = runner::run_settings(options, process, no_env, c.terminal);
        const auto message = testing::Message() << static_cast<int>(c.mode) << " " << c.no_capture
                                                << " " << c.terminal << " " << c.format;
        EXPECT_EQ(std::get<runner::Settings>(run).report.colour, c.colour) << message;
        EXPECT_FALSE(runner::listing_settings(options, process).report.colour) << message;
    }
}

// What the command line and the environment say reaches the piece of each part, and a run reads
// the thread count before the shard, each failing in its own way.
TEST(Settings, ARunsSettingsComeFromTheCommandLineAndTheEnvironment) {
    std::map<std::string, std::string, std::less<>> variables = {
        {"TESTRUN_MIN_STACK", "1048576"}, {"TEST_TOTAL_SHARDS", "3"},
        {"TEST_SHARD_INDEX", "1"},        {"TESTBRIDGE_TEST_ONLY", "from_engine"},
        {"XML_OUTPUT_FILE", "out.xml"},
    };
    const runner::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
    RunOptions options;
    options.test_threads = 3;
    options.no_capture = true;
    options.fail_fast = true;
    options.skip = {"slow"};
    options.show_output = true;
    options.time_options = runner::TimeOptions{};
    const auto run = runner::run_settings(options, runner::process_settings(env), env, false);
    const auto& settings = std::get<runner::Settings>(run);
    EXPECT_EQ(settings.selection.filters, std::vector<std::string>{"from_engine"});
    EXPECT_EQ(settings.selection.skip, std::vector<std::string>{"slow"});
    EXPECT_EQ(settings.selection.shard, (runner::Shard{1, 3}));
    EXPECT_EQ(settings.execution.thread_count, 3u);
    EXPECT_EQ(settings.execution.test_stack_size, 1048576u);
    EXPECT_FALSE(settings.execution.capture);
    EXPECT_TRUE(settings.execution.fail_fast);
    EXPECT_TRUE(settings.report.several_threads);
    EXPECT_TRUE(settings.report.show_output);
    EXPECT_EQ(settings.execution.timing.time_options, options.time_options);
    EXPECT_EQ(settings.engine_files.junit_file, "out.xml");
    // A listing shows every test: no shard.
    EXPECT_EQ(runner::listing_settings(options, runner::process_settings(env)).selection.shard,
              std::nullopt);

    // A filter on the command line wins over the engine's.
    options.filters = {"mine"};
    EXPECT_EQ(std::get<runner::Settings>(
                  runner::run_settings(options, runner::process_settings(env), env, false))
                  .selection.filters,
              std::vector<std::string>{"mine"});

    variables["TEST_SHARD_INDEX"] = "3";
    const auto bad_shard = runner::run_settings(options, runner::process_settings(env), env, false);
    ASSERT_TRUE(std::holds_alternative<runner::SettingError>(bad_shard));
    EXPECT_EQ(std::get<runner::SettingError>(bad_shard).message,
              "TEST_SHARD_INDEX must be less than TEST_TOTAL_SHARDS (was 3 of 3)");
    options.test_threads.reset();
    variables["TESTRUN_THREADS"] = "none";
    const auto both_bad = runner::run_settings(options, runner::process_settings(env), env, false);
    ASSERT_TRUE(std::holds_alternative<runner::SettingPanic>(both_bad));
    EXPECT_EQ(std::get<runner::SettingPanic>(both_bad).message,
              "TESTRUN_THREADS is `none`, should be a positive integer.");
}

}  // namespace
