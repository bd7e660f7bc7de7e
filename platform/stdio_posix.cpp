#include <fcntl.h>
#include <pthread.h>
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

// Blocked rather than ignored: a write to a closed pipe then fails with EPIPE and leaves the
// signal pending on the writing thread alone, where nothing takes it, while a SIGPIPE another
// process sends is pending for the whole process, where the stop watcher of early_end.h can
// take it; and whether the process was started with it ignored stays known.
void ignore_broken_pipe() {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

namespace {

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// A descriptor that stands in for a closed standard one: on the null device, or where that cannot
// be opened, on one end of a pipe; reading it (`for_input` false) or writing it fails.
int placeholder(bool for_input) {
    const int opened = ::open("/dev/null", (for_input ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (opened >= 0) return opened;
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(for_input ? ends[0] : ends[1]);
    return for_input ? ends[1] : ends[0];
}

// Before every static initialiser of the program but the C++ runtime's own, so that none of them
// can open a file onto a standard stream's number either.
[[gnu::constructor(101)]] void hold_at_start() { hold_standard_descriptors(); }

}  // namespace

void hold_standard_descriptors() {
    // In order: the lowest free number is the next one opened, so each closed one is taken by the
    // descriptor opened for it.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!is_closed(fd)) continue;
        const int held = placeholder(fd == STDIN_FILENO);
        if (held < 0 || held == fd) continue;
        ::dup2(held, fd);
        ::close(held);
    }
}

}  // namespace platform
