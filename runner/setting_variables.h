// The environment variables the runner's settings are read from, as one table: every setting's
// variable is named here and read through read_variable, so that each is read the same way.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runner/env_lookup.h"

namespace runner {

enum class SettingVariable {
    bootstrap,         // permits -Z
    capture,           // turns output capture off unless it is "0"
    shuffle,           // shuffles the run unless it is "0" (unstable options)
    shuffle_seed,      // the shuffle seed (unstable options)
    unit_time,         // the warn and critical times of unit tests
    integration_time,  // the same for integration tests
    doc_time,          // the same for doc tests
    threads,           // the number of test threads, read when a run begins
    min_stack,         // the stack size of test threads
    backtrace,         // the backtrace style of panic reports: 0, 1 or full
    // Set by a test engine that runs this program (a build system's test runner):
    total_shards,         // the number of shards the selected tests are split into
    shard_index,          // which of them this run is, from 0
    shard_status_file,    // touched to say that sharding was understood
    xml_output_file,      // where the run's JUnit document is written too
    test_filter,          // a filter, when the command line gives none
    premature_exit_file,  // present while the run is going; left when the process dies
};

struct SettingVariableName {
    SettingVariable variable;
    std::string_view name;
};

// In the order of SettingVariable.
inline constexpr std::array<SettingVariableName, 16> SETTING_VARIABLES{{
    {SettingVariable::bootstrap, "TESTRUN_BOOTSTRAP"},
    {SettingVariable::capture, "TESTRUN_NOCAPTURE"},
    {SettingVariable::shuffle, "TESTRUN_SHUFFLE"},
    {SettingVariable::shuffle_seed, "TESTRUN_SHUFFLE_SEED"},
    {SettingVariable::unit_time, "TESTRUN_TIME_UNIT"},
    {SettingVariable::integration_time, "TESTRUN_TIME_INTEGRATION"},
    {SettingVariable::doc_time, "TESTRUN_TIME_DOCTEST"},
    {SettingVariable::threads, "TESTRUN_THREADS"},
    {SettingVariable::min_stack, "TESTRUN_MIN_STACK"},
    {SettingVariable::backtrace, "TESTRUN_BACKTRACE"},
    {SettingVariable::total_shards, "TEST_TOTAL_SHARDS"},
    {SettingVariable::shard_index, "TEST_SHARD_INDEX"},
    {SettingVariable::shard_status_file, "TEST_SHARD_STATUS_FILE"},
    {SettingVariable::xml_output_file, "XML_OUTPUT_FILE"},
    {SettingVariable::test_filter, "TESTBRIDGE_TEST_ONLY"},
    {SettingVariable::premature_exit_file, "TEST_PREMATURE_EXIT_FILE"},
}};

constexpr bool in_variable_order() {
    for (std::size_t i = 0; i < SETTING_VARIABLES.size(); ++i) {
        if (static_cast<std::size_t>(SETTING_VARIABLES[i].variable) != i) return false;
    }
    return true;
}
static_assert(in_variable_order(), "variable_name looks a variable up by its position");

// The name of a setting's variable.
constexpr std::string_view variable_name(SettingVariable variable) {
    return SETTING_VARIABLES[static_cast<std::size_t>(variable)].name;
}

// The value of a setting's variable; nothing when it is unset or not valid Unicode text.
inline std::optional<std::string> read_variable(const EnvLookup& env, SettingVariable variable) {
    return text_value(env, variable_name(variable));
}

}  // namespace runner
