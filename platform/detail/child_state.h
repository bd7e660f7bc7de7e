// The shared state of a started child, and the steps of waiting for it that differ by OS.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/handle.h"
#include "platform/process.h"

namespace platform {

struct ChildProcess::State {
    std::mutex mutex;      // guards reaping and signalling
    std::uint32_t id = 0;  // the OS's id of the child
    Handle process;        // Windows: the process handle, open as long as the state lives
    Handle job;            // Windows: the job that holds the child and all it starts
    bool reaped = false;   // the exit status was collected: the id is no longer this child's
};

// Blocks until the child has exited, without reaping it, so that its id stays its own.
Expected<void> await_exit(ChildProcess::State& child);
// The same, but for `limit` at most: whether it exited meanwhile.
Expected<bool> await_exit_within(ChildProcess::State& child, std::chrono::nanoseconds limit);
// Collects the exit status of a child that has exited; called with the state's mutex held.
Expected<ExitStatus> reap(ChildProcess::State& child);
// Ends a child that has not been reaped; called with the state's mutex held.
void signal_end(ChildProcess::State& child);
// Ends what the child started that is still running, whatever it did to its process group or
// session: on POSIX the rest of its process group (the processes that left the group come back
// to this process when their parent ends: see end_returned_processes), on Windows the rest of
// its job. Called with the state's mutex held, once the child has exited and before it is
// reaped, so that its id is still its own.
void end_what_it_left(ChildProcess::State& child);
// Ends and reaps every process that came back to this one when its parent ended (see
// prepare_to_run_children), until none is left; none on an OS where processes never come back.
// Where the system says that none came back, it costs one read.
void end_returned_processes();
// Whether `error` from await_exit says that the child can no longer be waited for at all (it
// was reaped elsewhere), so that it must be treated as reaped.
bool child_is_gone(const IoError& error);

}  // namespace platform
