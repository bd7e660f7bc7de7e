// The protocol of the test engines that run this program (a build system's test runner that
// spreads the shards of one test over many machines), spoken through environment variables: a
// shard of the selected tests, a status file that says sharding was understood, a copy of the
// run's JUnit document in a file, a filter, and a file that is present while the run goes on and
// left behind when the process dies. With none of these variables set, nothing changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/expected.h"
#include "runner/selection.h"
#include "runner/settings.h"

namespace runner {

// This run's shard: none without the two shard variables, an error text (without "error: ")
// when they are not a valid pair.
platform::Expected<std::optional<Shard>, std::string> shard_from(const EngineSettings& engine);

// The filters of the command line, or, when it gives none, the engine's filter, used as a
// positional filter would be.
std::vector<std::string> with_engine_filter(std::vector<std::string> filters,
                                            const EngineSettings& engine);

}  // namespace runner
