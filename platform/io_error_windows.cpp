/*
 * Turns Windows error codes into IoError values with a kind and a finished message. A code goes
 * through kind_of_win32_error for its kind and through win32_message for its text, which fetches
 * the raw system message, has format_system_message fill its inserts and trims the end. from_os
 * has no subject to name and fills in UNKNOWN_INSERT, while os_error_about fills in the path and
 * wraps the result with it.
 */
#include "platform/io_error_windows.h"

#include <windows.h>

#include <string>

#include "platform/io_error.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

ErrorKind kind_of_win32_error(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_MOD_NOT_FOUND:
            return ErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD:
            return ErrorKind::PermissionDenied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return ErrorKind::AlreadyExists;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return ErrorKind::BrokenPipe;
        case ERROR_DIRECTORY:
            return ErrorKind::NotADirectory;
        case ERROR_DIR_NOT_EMPTY:
            return ErrorKind::DirectoryNotEmpty;
        case ERROR_WRITE_PROTECT:
            return ErrorKind::ReadOnlyFilesystem;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ErrorKind::StorageFull;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_FUNCTION:
        case ERROR_BAD_ARGUMENTS:
        case ERROR_INVALID_HANDLE:
            return ErrorKind::InvalidInput;
        case ERROR_INVALID_DATA:
        case ERROR_BAD_EXE_FORMAT:
            return ErrorKind::InvalidData;
        case ERROR_TIMEOUT:
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
            return ErrorKind::TimedOut;
        case ERROR_OPERATION_ABORTED:
            return ErrorKind::Interrupted;
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED:
            return ErrorKind::Unsupported;
        case ERROR_HANDLE_EOF:
            return ErrorKind::UnexpectedEof;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::OutOfMemory;
        case ERROR_MAX_THRDS_REACHED:
            return ErrorKind::WouldBlock;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_NAME:
            return ErrorKind::InvalidFilename;
        // Winsock codes are numbered apart from the other Win32 codes, so one switch can serve
        // both.
        case WSAEADDRINUSE:
            return ErrorKind::AddrInUse;
        case WSAECONNREFUSED:
            return ErrorKind::ConnectionRefused;
        case WSAECONNRESET:
            return ErrorKind::ConnectionReset;
        case WSAEWOULDBLOCK:
            return ErrorKind::WouldBlock;
        case WSAETIMEDOUT:
            return ErrorKind::TimedOut;
        case WSAEINTR:
            return ErrorKind::Interrupted;
        default:
            return ErrorKind::Uncategorized;
    }
}

// The system's description of `code` in UTF-8, its inserts filled with `insert`, without the line
// break the system appends.
std::string win32_message(DWORD code, std::wstring_view insert) {
    wchar_t buffer[2048];
    // IGNORE_INSERTS is needed because no arguments are passed: without it a message holding "%1"
    // could not be formatted. On failure n is 0, which gives an empty text and so the fallback
    // below.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, sizeof buffer / sizeof buffer[0], nullptr);
    const std::wstring formatted = format_system_message(std::wstring_view(buffer, n), insert);
    // A view into formatted, trimmed without copying; formatted has to outlive it.
    std::wstring_view text = formatted;
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    // Keeps the number visible when the system has no text: code 99999 would give "unknown error
    // 99999".
    if (text.empty()) return "unknown error " + std::to_string(code);
    return wide_to_wtf8(text);
}

}  // namespace

std::wstring format_system_message(std::wstring_view message, std::wstring_view insert) {
    std::wstring out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        // A lone '%' at the very end has nothing to escape and is kept.
        if (message[i] != L'%' || i + 1 == message.size()) {
            out.push_back(message[i]);
            continue;
        }
        // Moves i onto the character after '%'; the loop's own step then passes it.
        const wchar_t next = message[++i];
        if (next >= L'1' && next <= L'9') {
            // Inserts run to two digits, so "%12" is one insert and not "%1" followed by a 2.
            if (i + 1 < message.size() && message[i + 1] >= L'0' && message[i + 1] <= L'9') ++i;
            // A printf form of the insert, "%1!d!", goes with it.
            if (i + 1 < message.size() && message[i + 1] == L'!') {
                // In "%1!d!" i is 1 here, the search starts at 3 and finds the closing mark at 4,
                // so i moves there. Without a closing mark the '!' stays as ordinary text.
                const std::size_t end = message.find(L'!', i + 2);
                if (end != std::wstring_view::npos) i = end;
            }
            out.append(insert);
        } else if (next == L'0') {
            // "%0" ends the message: what follows it is dropped.
            break;
        } else if (next == L'n') {
            out.append(L"\r\n");
        } else if (next == L'r') {
            out.push_back(L'\r');
        } else if (next == L't') {
            out.push_back(L'\t');
        } else if (next == L'b') {
            out.push_back(L' ');
        } else {
            out.push_back(next);  // "%%", "%.", "%!", "% ": the character itself
        }
    }
    return out;
}

IoError IoError::from_os(int code) {
    const auto win32_code = static_cast<DWORD>(code);
    return os(code, kind_of_win32_error(win32_code), win32_message(win32_code, UNKNOWN_INSERT));
}

IoError os_error_about(std::string path, DWORD code) {
    // Read before path is moved below. A path that can't be converted shows as UNKNOWN_INSERT,
    // while the wrapper still holds it as given.
    const std::wstring insert = wtf8_to_wide(path).value_or(std::wstring(UNKNOWN_INSERT));
    IoError error =
        IoError::os(static_cast<int>(code), kind_of_win32_error(code), win32_message(code, insert));
    return IoError::with_path(std::move(path), std::move(error));
}

// GetLastError has to be read before another API call replaces the value.
IoError last_os_error() { return IoError::from_os(static_cast<int>(GetLastError())); }

}  // namespace platform
