// Running the selected tests: start order, worker threads and the events of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/io_error.h"
#include "runner/descriptor.h"
#include "runner/report/report.h"
#include "runner/selection.h"
#include "runner/settings.h"

namespace runner {

// Selects the tests of `registry`, orders and runs them as `execution` says, sending every event
// to `report`. Returns the report's verdict at the end of the run (true when no test failed), or
// its first write error.
platform::Expected<bool> run_selected_tests(const Selection& selection,
                                            const ExecutionSettings& execution,
                                            TestRegistry registry, Report& report);

// The runner's internal error when the number of finished tests does not reach the number the run
// announced (fewer are fine only when the run stopped early after a failure); nothing otherwise.
// A run that meets it ends with a panic: it cannot happen in a correct runner.
std::optional<std::string> finished_count_mismatch(std::uint64_t announced, std::uint64_t finished,
                                                   bool stopped_early);

}  // namespace runner
