#include "runner/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/thread.h"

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

}  // namespace
