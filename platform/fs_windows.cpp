#include <windows.h>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

// Opens `path`; FILE_SHARE_DELETE lets the temporary home be removed while a file is open.
Expected<Handle> open_file(const std::string& path, DWORD access, DWORD disposition) {
    auto wide = system_path(path);
    if (!wide) return Unexpected(wide.error());
    Handle file(CreateFileW(wide.value().c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return Unexpected(last_os_error());
    return file;
}

// Opens the entry at `path` itself, a link or junction included, without access to its content.
Expected<Handle> open_entry(const std::string& path) {
    auto wide = system_path(path);
    if (!wide) return Unexpected(wide.error());
    Handle entry(CreateFileW(
        wide.value().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!entry.valid()) return Unexpected(last_os_error());
    return entry;
}

Expected<void> write_all(const Handle& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : 1u << 30);
        DWORD n = 0;
        if (!WriteFile(file.get(), bytes.data(), chunk, &n, nullptr)) {
            return Unexpected(last_os_error());
        }
        bytes.remove_prefix(n);
    }
    return {};
}

}  // namespace

Expected<FileKind> entry_kind(const std::string& path) {
    const Expected<Handle> entry = open_entry(path);
    if (!entry) return Unexpected(entry.error());
    // A device or a pipe named by a path (NUL, CON, \\.\pipe\...) is not a file on a disk.
    if (GetFileType(entry.value().get()) != FILE_TYPE_DISK) return FileKind::other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry.value().get(), &info)) return Unexpected(last_os_error());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::other;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::directory;
    return FileKind::regular;
}

std::optional<FileIdentity> regular_file_identity(const std::string& path) {
    const Expected<Handle> entry = open_entry(path);
    if (!entry || GetFileType(entry.value().get()) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry.value().get(), &info)) return std::nullopt;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Access 0 asks for metadata only, so no permission to read the content is requested.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at all.
Expected<FileKind> file_kind(const std::string& path) {
    auto wide = system_path(path);
    if (!wide) return Unexpected(wide.error());
    // Opening the entry follows links to what they name, as the lookup must.
    Handle entry(CreateFileW(wide.value().c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) return Unexpected(last_os_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry.get(), &info)) return Unexpected(last_os_error());
    // Tested before the handle type, because a directory's handle is a disk handle too and would
    // otherwise pass for a regular file.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::directory;
    if (GetFileType(entry.get()) != FILE_TYPE_DISK) return FileKind::other;
    return FileKind::regular;
}

Expected<std::string> read_file(const std::string& path) {
    auto file = open_file(path, GENERIC_READ, OPEN_EXISTING);
    if (!file) return Unexpected(file.error());
    // Only a file on disk is read: a pipe or a device in its place could hold the caller up.
    if (GetFileType(file.value().get()) != FILE_TYPE_DISK) {
        return Unexpected(IoError::with_message(ErrorKind::InvalidInput, "not a regular file"));
    }
    // Read straight into the result: no large buffer on the caller's stack, which may be small.
    std::string content;
    // The string grows by this much before each read and is cut back to what arrived. A file of
    // 100000 bytes typically takes reads of 65536 and 34464, then one of 0 that marks the end.
    DWORD chunk = 64 * 1024;
    for (;;) {
        const std::size_t used = content.size();
        content.resize(used + chunk);
        DWORD n = 0;
        if (!ReadFile(file.value().get(), content.data() + used, chunk, &n, nullptr)) {
            return Unexpected(last_os_error());
        }
        content.resize(used + n);
        if (n == 0) return content;
    }
}

Expected<void> replace_file(const std::string& from, const std::string& to) {
    auto wide_from = system_path(from);
    if (!wide_from) return Unexpected(wide_from.error());
    auto wide_to = system_path(to);
    if (!wide_to) return Unexpected(wide_to.error());
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists. Copying is not allowed
    // for, so a move to another volume fails instead of becoming a copy that readers could see
    // half done. Write-through delays the return until the move is on disk.
    if (!MoveFileExW(wide_from.value().c_str(), wide_to.value().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Unexpected(last_os_error());
    }
    return {};
}

Expected<void> touch_file(const std::string& path) {
    auto file = open_file(path, FILE_WRITE_ATTRIBUTES, OPEN_ALWAYS);
    if (!file) return Unexpected(file.error());
    // A device or a pipe has no time of its own to set: that it could be opened is all.
    if (GetFileType(file.value().get()) != FILE_TYPE_DISK) return {};
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    if (!SetFileTime(file.value().get(), nullptr, nullptr, &now))
        return Unexpected(last_os_error());
    return {};
}

Expected<void> remove_file(const std::string& path) {
    auto wide = system_path(path);
    if (!wide) return Unexpected(wide.error());
    // A file already gone counts as removed, so the call can be repeated.
    if (!DeleteFileW(wide.value().c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return Unexpected(last_os_error());
    }
    return {};
}

Expected<void> write_file(const std::string& path, std::string_view bytes) {
    auto file = open_file(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (!file) return Unexpected(file.error());
    return write_all(file.value(), bytes);
}

Expected<void> write_new_file(const std::string& path, std::string_view bytes) {
    auto file = open_file(path, GENERIC_WRITE, CREATE_NEW);
    if (!file) return Unexpected(file.error());
    return write_all(file.value(), bytes);
}

}  // namespace platform
