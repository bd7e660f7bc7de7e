/*
 * Asks Windows for the command line and the executable's path as wide text and converts both to
 * bytes; main's arguments are ignored.
 */
#include <windows.h>

#include "platform/command_line.h"
#include "platform/self.h"
#include "platform/wide_windows.h"

namespace platform {

std::vector<std::string> process_arguments(int, const char* const*) {
    std::vector<std::string> args;
    for (const std::wstring& word : split_command_line(GetCommandLineW())) {
        args.push_back(wide_to_wtf8(word));
    }
    return args;
}

std::optional<std::string> current_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // A result equal to the buffer size means the path was cut, so the buffer doubles from 260
        // and the last try has 33280 characters.
        if (n < buffer.size()) {
            buffer.resize(n);
            return path_from_system(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

const char* executable_suffix() { return ".exe"; }

}  // namespace platform
