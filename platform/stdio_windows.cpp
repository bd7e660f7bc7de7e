#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/stdio.h"

namespace platform {

namespace {

// What each standard stream's console has been given of a sequence cut by the end of a write.
ConsoleText& console_text(bool error_stream) {
    static ConsoleText out, err;
    return error_stream ? err : out;
}

}  // namespace

bool write_standard(std::FILE* stream, std::string_view bytes) {
    const bool error_stream = stream == stderr;
    Console& console = system_console();
    _lock_file(stream);
    // What the stream holds goes first, then the text, in order.
    std::fflush(stream);
    const ConsoleWrite done = write_console_text(
        console, error_stream ? console.standard_error() : console.standard_output(),
        console_text(error_stream), bytes);
    const bool written = done == ConsoleWrite::written ||
                         (done == ConsoleWrite::not_a_console &&
                          std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size());
    _unlock_file(stream);
    return written;
}

void write_stderr_unbuffered(std::string_view bytes) {
    Console& console = system_console();
    _lock_file(stderr);
    const ConsoleWrite done =
        write_console_text(console, console.standard_error(), console_text(true), bytes);
    _unlock_file(stderr);
    if (done != ConsoleWrite::not_a_console) return;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const unsigned chunk = left > 0x7fffffff ? 0x7fffffffu : static_cast<unsigned>(left);
        const int n = _write(2, data, chunk);
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void lock_standard_streams_forever() {
    _lock_file(stdout);
    _lock_file(stderr);
}

// The C runtime's abort() may print a message of its own; the exit code 3 is the one it uses.
void abort_process() {
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) {
    }
}

void ignore_broken_pipe() {}

namespace {

// Before every static initialiser of the program but the C++ runtime's own.
[[gnu::constructor(101)]] void hold_at_start() { hold_standard_descriptors(); }

}  // namespace

// Files are handles here, never given a standard stream's number; only the C runtime's own
// descriptors, which its streams and file streams use, can take a free one.
void hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        errno = 0;
        if (_get_osfhandle(fd) != -1 || errno != EBADF) continue;
        const int held = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
        if (held < 0 || held == fd) continue;
        _dup2(held, fd);
        _close(held);
    }
}

}  // namespace platform
