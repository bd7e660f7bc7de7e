// The process's standard streams, below the C library's buffering.
#pragma once

#include <cstdio>
#include <string_view>

namespace platform {

// Writes `bytes` to `stream` (standard output or standard error) through the C library's stream;
// whether all of it was written. On Windows a stream that is a console gets the UTF-8 text as
// UTF-16 text, so that what is not ASCII shows as written whatever the console's code page;
// files and pipes get the bytes as they are, as everywhere else.
bool write_standard(std::FILE* stream, std::string_view bytes);

// Writes all of `bytes` to standard error at once, unbuffered; errors are ignored. A console
// gets text as write_standard gives it.
void write_stderr_unbuffered(std::string_view bytes);

// Takes the C library's locks of standard output and standard error for the calling thread and
// never gives them back: from then on only this thread can write through them.
void lock_standard_streams_forever();

// Ends the process at once, as by an abort: no exit handlers, no buffers flushed, and no words of
// the C runtime's own on standard error.
[[noreturn]] void abort_process();

// Makes a write to a closed pipe fail with an error instead of ending the process by a signal.
// POSIX: call before any other thread starts, since it keeps the signal from the calling thread
// and the threads it starts, and leaves its action as the process was given it, so that a SIGPIPE
// sent by another process can still be told from one the process caused (see early_end.h).
void ignore_broken_pipe();

// Opens each of the standard descriptors 0, 1 and 2 that is closed on the null device, so that no
// file the process opens later is ever given a standard stream's number: standard input for
// writing and the outputs for reading, so that a stream that was closed still fails when used, as
// any failed write or read does. Runs before the program's static initialisers wherever this file
// is linked; calling it again changes nothing.
void hold_standard_descriptors();

}  // namespace platform
