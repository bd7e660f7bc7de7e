// The console functions over the Windows API.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/console.h"

namespace platform {

namespace {

// Answers each call by asking the Windows API about the handle passed in, and keeps no state of
// its own. API failures come back as nullopt, false or FileType::unknown.
class WindowsConsole final : public Console {
  public:
    ConsoleHandle standard_output() override { return GetStdHandle(STD_OUTPUT_HANDLE); }
    ConsoleHandle standard_error() override { return GetStdHandle(STD_ERROR_HANDLE); }

    std::optional<std::uint16_t> text_attribute(ConsoleHandle handle) override {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(handle, &info)) return std::nullopt;
        return static_cast<std::uint16_t>(info.wAttributes);
    }

    bool set_text_attribute(ConsoleHandle handle, std::uint16_t attribute) override {
        return SetConsoleTextAttribute(handle, attribute) != 0;
    }

    bool has_console_mode(ConsoleHandle handle) override {
        DWORD mode = 0;
        // Success alone marks a console, since the call fails for a disk file or a pipe; the mode
        // itself is dropped.
        return GetConsoleMode(handle, &mode) != 0;
    }

    FileType file_type(ConsoleHandle handle) override {
        switch (GetFileType(handle)) {
            case FILE_TYPE_DISK:
                return FileType::disk;
            case FILE_TYPE_CHAR:
                return FileType::character;
            case FILE_TYPE_PIPE:
                return FileType::pipe;
            case FILE_TYPE_REMOTE:
                return FileType::remote;
            // Also reached when GetFileType fails, as it then returns FILE_TYPE_UNKNOWN.
            default:
                return FileType::unknown;
        }
    }

    std::optional<std::u16string> file_name(ConsoleHandle handle) override {
        // Room for the structure and a name of MAX_PATH characters, as pipe names are short.
        std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR));
        // A name too long for the buffer makes the call fail, and so gives nothing.
        if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                          static_cast<DWORD>(buffer.size())))
            return std::nullopt;
        const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
        // FileNameLength counts bytes: 20 bytes are 10 characters.
        std::size_t length = info->FileNameLength / sizeof(WCHAR);
        std::size_t room = (buffer.size() - offsetof(FILE_NAME_INFO, FileName)) / sizeof(WCHAR);
        // Keeps the copy below inside the buffer, whatever length was reported.
        if (length > room) length = room;
        return std::u16string(reinterpret_cast<const char16_t*>(info->FileName), length);
    }

    bool takes_utf16_text(ConsoleHandle handle) override { return has_console_mode(handle); }

    bool write_text(ConsoleHandle handle, std::u16string_view text) override {
        while (!text.empty()) {
            // Long text goes out in pieces: 40000 units are offered as 16384, 16384 and 7232 when
            // each call writes its whole chunk.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 16384));
            DWORD written = 0;
            // Success with nothing written counts as failure, or the loop would never end.
            if (!WriteConsoleW(handle, text.data(), chunk, &written, nullptr) || written == 0) {
                return false;
            }
            // Advances by what was written, not by `chunk`, so a short write resumes at the first
            // unwritten unit.
            text.remove_prefix(written);
        }
        return true;
    }
};

}  // namespace

Console& system_console() {
    static WindowsConsole console;
    return console;
}

}  // namespace platform
