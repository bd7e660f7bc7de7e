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

}  // namespace
