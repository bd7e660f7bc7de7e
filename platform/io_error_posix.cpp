// Needs the GNU C library: it calls the GNU form of strerror_r, which returns the text.
#include <cerrno>
#include <cstring>

#include "platform/io_error.h"

namespace platform {

namespace {

// Several numbers may share a kind, as EPERM and EACCES do, so a kind can't be turned back into
// its errno; the code kept beside it tells them apart.
ErrorKind kind_of_errno(int code) {
    switch (code) {
        case ENOENT:
            return ErrorKind::NotFound;
        case EPERM:
        case EACCES:
            return ErrorKind::PermissionDenied;
        case ECONNREFUSED:
            return ErrorKind::ConnectionRefused;
        case ECONNRESET:
            return ErrorKind::ConnectionReset;
        case EPIPE:
            return ErrorKind::BrokenPipe;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        // EWOULDBLOCK has the same value on Linux, so a label of its own would be a duplicate case
        // and not compile.
        case EAGAIN:
            return ErrorKind::WouldBlock;
        case ENOTDIR:
            return ErrorKind::NotADirectory;
        case EISDIR:
            return ErrorKind::IsADirectory;
        case ENOTEMPTY:
            return ErrorKind::DirectoryNotEmpty;
        case EROFS:
            return ErrorKind::ReadOnlyFilesystem;
        case ENOSPC:
            return ErrorKind::StorageFull;
        case EINVAL:
            return ErrorKind::InvalidInput;
        case ETIMEDOUT:
            return ErrorKind::TimedOut;
        case EINTR:
            return ErrorKind::Interrupted;
        case ENOSYS:
            return ErrorKind::Unsupported;
        case ENOMEM:
            return ErrorKind::OutOfMemory;
        case E2BIG:
            return ErrorKind::ArgumentListTooLong;
        case ENAMETOOLONG:
            return ErrorKind::InvalidFilename;
        case EADDRINUSE:
            return ErrorKind::AddrInUse;
        default:
            return ErrorKind::Uncategorized;
    }
}

}  // namespace

IoError IoError::from_os(int code) {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // The text may lie in the local buffer; os takes a std::string, so it is copied before the
    // buffer goes away. For ENOENT the result has code 2 and kind NotFound.
    return os(code, kind_of_errno(code), text);
}

// Must be called straight after the failing call, since a later one may overwrite errno.
IoError last_os_error() { return IoError::from_os(errno); }

}  // namespace platform
