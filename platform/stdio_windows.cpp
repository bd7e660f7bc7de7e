#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/stdio.h"

namespace platform {

void write_stderr_unbuffered(std::string_view bytes) {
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

}  // namespace platform
