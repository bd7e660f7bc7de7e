#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/fs.h"
#include "platform/handle.h"

namespace platform {

Expected<FileKind> file_kind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Unexpected(last_os_error());
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    return FileKind::other;
}

Expected<std::string> read_file(const std::string& path) {
    // Opened without blocking, so that a FIFO or a device in place of a file never holds the
    // caller up; only a regular file is read.
    const Handle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) return Unexpected(last_os_error());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return Unexpected(last_os_error());
    if (S_ISDIR(info.st_mode)) return Unexpected(IoError::of_kind(ErrorKind::IsADirectory));
    if (!S_ISREG(info.st_mode)) {
        return Unexpected(IoError::with_message(ErrorKind::InvalidInput, "not a regular file"));
    }
    // Read straight into the result: no large buffer on the caller's stack, which may be small.
    std::string content;
    // The whole file in one read where its size holds; one more read then sees its end.
    const std::size_t chunk =
        std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096);
    for (;;) {
        const std::size_t used = content.size();
        content.resize(used + chunk);
        const ssize_t n = ::read(file.get(), content.data() + used, chunk);
        if (n < 0) {
            content.resize(used);
            if (errno == EINTR) continue;
            return Unexpected(last_os_error());
        }
        content.resize(used + static_cast<std::size_t>(n));
        if (n == 0) return content;
    }
}

Expected<void> replace_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return Unexpected(last_os_error());
    return {};
}

Expected<void> touch_file(const std::string& path) {
    const Handle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!file.valid()) return Unexpected(last_os_error());
    if (::futimens(file.get(), nullptr) != 0) return Unexpected(last_os_error());
    return {};
}

Expected<void> remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Unexpected(last_os_error());
    return {};
}

Expected<void> write_file(const std::string& path, std::string_view bytes) {
    const Handle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) return Unexpected(last_os_error());
    while (!bytes.empty()) {
        const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Unexpected(last_os_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace platform
