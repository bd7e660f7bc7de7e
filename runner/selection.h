// Which registered tests take part in a run or a listing.
#pragma once

#include <vector>

#include "runner/descriptor.h"
#include "runner/options.h"

namespace runner {

// The selected entries, in registry order, as copies: with --include-ignored or --ignored the
// copies are no longer marked ignored.
std::vector<TestDescriptor> select_tests(const RunOptions& options, TestRegistry registry);

}  // namespace runner
