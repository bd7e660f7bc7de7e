/*
 * Opens and writes a file through its descriptor, retrying calls that a signal interrupts and
 * returning other failures as IoError values.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.h"

namespace platform {

Expected<OutputFile> OutputFile::create(const std::string& path) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from programs this process executes; the umask narrows
        // 0666.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Unexpected(last_os_error());
    return OutputFile(Handle(fd));
}

Expected<void> OutputFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(handle_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return Unexpected(last_os_error());
        }
        // Bytes are still left here, so going on after a zero could loop for ever.
        if (written == 0)
            return Unexpected(
                IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"));
        // A write may be partial: after 3 of 10 bytes, the next pass offers the other 7.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace platform
