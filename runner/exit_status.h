// The statuses the runner ends the process with.
#pragma once

namespace runner::exit_status {

// After the help, a listing, or a run in which no test failed.
inline constexpr int SUCCESS = 0;
// In every other case: a bad command line or setting, a failed test, a write error, the runner's
// own failure.
inline constexpr int FAILURE = 101;

}  // namespace runner::exit_status
