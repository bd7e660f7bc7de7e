// Errors of the Windows API with the system's messages complete.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/io_error.h"

namespace platform {

// Stands in a system message for an insert whose subject is not known.
inline constexpr std::wstring_view UNKNOWN_INSERT = L"?";

// The system's error `code` about `path`: wrapped with the path, and with the path in place of
// every insert of the system's message ("Bad EXE format for %1.").
IoError os_error_about(std::string path, DWORD code);

// A message the system keeps for later formatting (fetched with FORMAT_MESSAGE_IGNORE_INSERTS),
// formatted now: each insert ("%1", "%2!d!") becomes `insert`, and the escapes ("%%", "%n",
// "%0" and the rest) what they stand for.
std::wstring format_system_message(std::wstring_view message, std::wstring_view insert);

}  // namespace platform
