// The environment variables the runner's settings are read from. Each setting's row names its own
// variable (runner/settings_table.h), and the list of them all is made from the rows. The few
// variables that a text outside their row names stand here, and their rows take them from here.
#pragma once

#include <span>
#include <string_view>

namespace runner {

// The panic report's hint and note name it.
inline constexpr std::string_view BACKTRACE_VARIABLE = "TESTRUN_BACKTRACE";
// The messages about the shard name both of the pair.
inline constexpr std::string_view TOTAL_SHARDS_VARIABLE = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view SHARD_INDEX_VARIABLE = "TEST_SHARD_INDEX";
// The help of the time options names the three thresholds.
inline constexpr std::string_view UNIT_TIME_VARIABLE = "TESTRUN_TIME_UNIT";
inline constexpr std::string_view INTEGRATION_TIME_VARIABLE = "TESTRUN_TIME_INTEGRATION";
inline constexpr std::string_view DOC_TIME_VARIABLE = "TESTRUN_TIME_DOCTEST";

// The variable of every row that has one, in table order, each once.
std::span<const std::string_view> setting_variables();

}  // namespace runner
