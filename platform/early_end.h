// Ending the process early without leaving anything behind. A run can end while tests still run
// (a failure with fail-fast, a report that cannot be written, a stop signal); the children those
// tests started are then killed and reaped, and the temporary directories made by
// create_temp_dir that are still there are removed, before the process ends as it would have.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The report and the process's own end take turns with a stop request. A stop request waits for
// the turn (two seconds at most, so that output nobody reads cannot hold it) and from then on
// keeps every other writer and every other end waiting until the process has ended by that
// signal, so that nothing its clean-up caused (a killed tool, a removed home) is ever reported.
// Hold an OutputTurn while writing a piece of report outside a test's capture; turns nest on one
// thread.
class OutputTurn {
  public:
    OutputTurn();
    ~OutputTurn();
    OutputTurn(const OutputTurn&) = delete;
    OutputTurn& operator=(const OutputTurn&) = delete;
};

// How long a stop request waits for the turn: two seconds unless set. For tests that need not
// wait so long to show that a stuck output cannot hold a stop up.
void set_stop_wait_for_output(std::chrono::milliseconds wait);

// A step that a stop request takes first, while the children and the temporary directories are
// still there: to keep a record of what the stop cuts short, say. It is given the name of what
// stopped the run ("SIGTERM", "SIGINT", ...; "CTRL_C_EVENT", "CTRL_CLOSE_EVENT", ... on Windows).
// A stop runs each step on a thread of its own and waits for them all a short while (two seconds
// unless set) at most: then its clean-up goes on, and a step still running ends with the process.
// A step is taken from when the object is made until it is destroyed; once a stop has run it,
// its destruction waits for it to end (for ever, should it never end: the process ends by the
// stop meanwhile). A step must not wait for what a test may hold for long (a lock it keeps from
// start to end, the output turn). Nothing but a stop request runs these steps.
class StepBeforeStop {
  public:
    explicit StepBeforeStop(std::function<void(const std::string& stop)> step);
    ~StepBeforeStop();
    StepBeforeStop(const StepBeforeStop&) = delete;
    StepBeforeStop& operator=(const StepBeforeStop&) = delete;

    struct Entry;

  private:
    std::shared_ptr<Entry> entry_;
};

// Whether a stop request has begun: from then on the process only ends, and what a test would
// record of what the stop's clean-up caused is not to be recorded.
bool stop_requested();

// How long a stop request waits for its steps: two seconds unless set. For tests that need not
// wait so long to show that a step that never ends cannot hold a stop up.
void set_stop_wait_for_steps(std::chrono::milliseconds wait);

// Takes the turn and keeps it until the process ends: the caller is about to end the process in
// its own way, and a stop request that comes now waits for that end. Every end below calls it.
void keep_output_turn();

// Undoes what is live (see above) and ends the process with `status`. Nothing new can be started
// or made once this has begun; a second caller, or a stop request, waits for the first.
[[noreturn]] void end_process_early(int status);

// Undoes what is live, for a path that ends the process in its own way afterwards (an abort).
void clean_up_before_ending();

// Marks the file at `path` to be removed when the process ends by its own choice: by
// end_process_early, or by remove_files_of_orderly_end before a normal return (which keeps the
// output turn, so that the return comes before any stop request). A process that dies keeps it.
// Only a regular file is ever removed, and only the one that stood at the path itself when it was
// marked: a device, a FIFO or a link there is left alone, as is whatever took the file's place.
void remove_at_orderly_end(std::string path);
void remove_files_of_orderly_end();

// From now on a stop request takes the output turn for good, runs the steps before a stop (see
// StepBeforeStop), undoes what is live, then ends the process by that signal or event as it would
// have without this. POSIX: a stop request is any signal whose default action ends the process,
// other than the faults of the fault report and the ones that end it at once (SIGTRAP, SIGSYS):
// SIGINT, SIGTERM and SIGHUP always, also when the process was started with them ignored; every
// other one (SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...) unless the process was started
// with it ignored, which stays ignored, or something in the process has handled it. SIGPIPE and
// SIGXFSZ count when another process sends them; those that the process's own writes cause make
// those writes fail instead. Windows: the console's Ctrl-C, Ctrl-Break, close, log-off and
// shut-down events. POSIX: call before any other thread starts, since the signals are blocked in
// the calling thread and in the threads it starts, and a watcher thread takes them instead; where
// no thread can be started, the signals keep their action, which for most ends the process at once
// without the clean-up.
void clean_up_on_stop_requests();

}  // namespace platform
