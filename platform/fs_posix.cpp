#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/fs.h"
#include "platform/handle.h"

namespace platform {

namespace {

FileKind kind_of(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    return FileKind::other;
}

Expected<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Unexpected(last_os_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Opens `path` for writing with `flags` added; a terminal opened so never becomes the process's
// controlling terminal.
Expected<Handle> open_for_writing(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Unexpected(last_os_error());
    return Handle(fd);
}

}  // namespace

Expected<FileKind> file_kind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Unexpected(last_os_error());
    return kind_of(info);
}

Expected<FileKind> entry_kind(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return Unexpected(last_os_error());
    return kind_of(info);
}

std::optional<FileIdentity> regular_file_identity(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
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
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0) return {};
    if (errno != ENOENT) return Unexpected(last_os_error());
    // Nothing there, or a link to nothing: made as any writer would make it. Should something
    // have come meanwhile, a FIFO is not waited for.
    const Expected<Handle> file = open_for_writing(path, O_CREAT | O_NONBLOCK);
    if (!file) return Unexpected(file.error());
    if (::futimens(file.value().get(), nullptr) != 0) return Unexpected(last_os_error());
    return {};
}

Expected<void> remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Unexpected(last_os_error());
    return {};
}

Expected<void> write_file(const std::string& path, std::string_view bytes) {
    const Expected<Handle> file = open_for_writing(path, O_CREAT | O_TRUNC);
    if (!file) return Unexpected(file.error());
    return write_all(file.value().get(), bytes);
}

Expected<void> write_new_file(const std::string& path, std::string_view bytes) {
    const Expected<Handle> file = open_for_writing(path, O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!file) return Unexpected(file.error());
    return write_all(file.value().get(), bytes);
}

}  // namespace platform
