// Running the selected tests: thread count, start order, worker threads and the events of a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/io_error.h"
#include "runner/descriptor.h"
#include "runner/options.h"
#include "runner/report/events.h"
#include "runner/report/report.h"

namespace runner {

inline constexpr const char* THREADS_VARIABLE = "TESTRUN_THREADS";
inline constexpr const char* STACK_VARIABLE = "TESTRUN_MIN_STACK";
inline constexpr std::size_t DEFAULT_TEST_STACK = 2 * 1024 * 1024;

struct ExecutionSettings {
    // How long a test runs before the report hears that it is still running (several threads
    // only). The executable uses a minute.
    std::chrono::nanoseconds notice_interval = std::chrono::seconds(60);
    // The number of test threads; taken from the options and the environment when absent.
    std::optional<std::size_t> thread_count;
    // Where the thread-count and stack-size variables are read; the process environment when
    // empty.
    EnvLookup env;
};

// The number of test threads: --test-threads, else the thread-count variable, else the logical
// processors (at least 1). A set variable that is not a positive number gives the panic message.
platform::Expected<std::size_t, std::string> test_thread_count(const RunOptions& options,
                                                               const EnvLookup& env);

// Selects, orders and runs the tests of `registry`, sending every event to `report`. Returns the
// report's verdict at the end of the run (true when no test failed), or its first write error.
platform::Expected<bool> run_selected_tests(const RunOptions& options, TestRegistry registry,
                                            Report& report, const ExecutionSettings& settings = {});

}  // namespace runner
