// The runner's entry: everything between the command line and the exit status.
#pragma once

#include "runner/descriptor.h"
#include "runner/exit_status.h"

namespace runner {

// Reads the process's command line (`argc` and `argv` as main was given them; see
// platform::process_arguments), runs or lists the registry's tests and returns normally only
// when the run ended well, for the caller to end with exit_status::SUCCESS; otherwise it ends
// the process with exit_status::FAILURE.
void run_tests(TestRegistry registry, int argc, const char* const* argv);

}  // namespace runner
