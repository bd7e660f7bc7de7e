// The runner's entry: everything between the command line and the exit status.
#pragma once

#include "runner/descriptor.h"

namespace runner {

// Reads the process's command line, runs or lists the registry's tests and returns normally
// only when the run ended well; otherwise it ends the process with exit status 101.
void run_tests(TestRegistry registry);

}  // namespace runner
