#include <io.h>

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

void ignore_broken_pipe() {}

}  // namespace platform
