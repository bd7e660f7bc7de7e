// Running the selected tests: start order, worker threads and the events of a run.
#pragma once

#include "platform/io_error.h"
#include "runner/descriptor.h"
#include "runner/report/report.h"
#include "runner/settings.h"

namespace runner {

// Selects, orders and runs the tests of `registry` as `settings` say, sending every event to
// `report`. Returns the report's verdict at the end of the run (true when no test failed), or its
// first write error.
platform::Expected<bool> run_selected_tests(const Settings& settings, TestRegistry registry,
                                            Report& report);

}  // namespace runner
