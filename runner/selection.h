// Which registered tests take part in a run or a listing.
#pragma once

#include <vector>

#include "runner/descriptor.h"
#include "runner/options.h"

namespace runner {

// The selected entries, in registry order, as copies: with --include-ignored or --ignored the
// copies are no longer marked ignored. With a shard, only its share of them (after filters, skip
// strings and the ignored mode, before any shuffling); the rest count as filtered out.
std::vector<TestDescriptor> select_tests(const RunOptions& options, TestRegistry registry);

}  // namespace runner
