// Ending the process early without leaving anything behind. A run can end while tests still run
// (a failure with fail-fast, a report that cannot be written, a stop signal); the children those
// tests started are then killed and reaped, and the temporary directories made by
// create_temp_dir that are still there are removed, before the process ends as it would have.
#pragma once

#include <string>

namespace platform {

// Undoes what is live (see above) and ends the process with `status`. Nothing new can be started
// or made once this has begun; a second caller waits for the first and ends the same way.
[[noreturn]] void end_process_early(int status);

// Undoes what is live, for a path that ends the process in its own way afterwards (an abort).
void clean_up_before_ending();

// Marks a file to be removed when the process ends by its own choice: by end_process_early, or
// by remove_files_of_orderly_end before a normal return. A process that dies keeps it.
void remove_at_orderly_end(std::string path);
void remove_files_of_orderly_end();

// From now on a stop request (POSIX: SIGINT, SIGTERM, SIGHUP; Windows: the console's Ctrl-C,
// Ctrl-Break and close events) first undoes what is live, then ends the process by that signal
// or event as it would have without this. POSIX: call before any other thread starts, since the
// signals are blocked in the calling thread and in the threads it starts, and a watcher thread
// takes them instead.
void clean_up_on_stop_requests();

}  // namespace platform
