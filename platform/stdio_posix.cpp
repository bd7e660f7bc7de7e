/*
 * Ordinary output goes through the C library's locked streams, while the unbuffered write goes
 * straight to the descriptor, taking no stream lock, so it still works from any thread after
 * lock_standard_streams_forever.
 */
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/fault_report.h"
#include "platform/stdio.h"

namespace platform {

bool write_standard(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

void write_stderr_unbuffered(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A pipe may take only part: after 3 of 10 bytes, the next round writes the remaining 7.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void lock_standard_streams_forever() {
    flockfile(stdout);
    flockfile(stderr);
}

// The abort is this process's own decision, already reported: the fault report adds nothing.
void abort_process() {
    // The mark has to come first, since std::abort never returns.
    mark_own_abort();
    std::abort();
}

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
