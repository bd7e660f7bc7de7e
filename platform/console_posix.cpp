// The console stand-in for systems without a console API: a terminal on standard output counts
// as a console, but its attributes can be neither read nor set, so colour never comes this way.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/console.h"

namespace platform {

namespace {

int descriptor_of(ConsoleHandle handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1;
}

class PosixConsole final : public Console {
  public:
    // Handles are descriptors plus one, so that no valid handle is null.
    ConsoleHandle standard_output() override {
        return reinterpret_cast<ConsoleHandle>(static_cast<std::intptr_t>(STDOUT_FILENO + 1));
    }
    ConsoleHandle standard_error() override {
        return reinterpret_cast<ConsoleHandle>(static_cast<std::intptr_t>(STDERR_FILENO + 1));
    }
    std::optional<std::uint16_t> text_attribute(ConsoleHandle) override { return std::nullopt; }
    bool set_text_attribute(ConsoleHandle, std::uint16_t) override { return false; }
    bool has_console_mode(ConsoleHandle handle) override {
        return isatty(descriptor_of(handle)) == 1;
    }
    FileType file_type(ConsoleHandle handle) override {
        struct stat info {};
        if (fstat(descriptor_of(handle), &info) != 0) return FileType::unknown;
        if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FileType::pipe;
        if (S_ISCHR(info.st_mode)) return FileType::character;
        if (S_ISREG(info.st_mode)) return FileType::disk;
        return FileType::unknown;
    }
    std::optional<std::u16string> file_name(ConsoleHandle) override { return std::nullopt; }
    // A terminal here takes the bytes themselves.
    bool takes_utf16_text(ConsoleHandle) override { return false; }
    bool write_text(ConsoleHandle, std::u16string_view) override { return false; }
};

}  // namespace

Console& system_console() {
    static PosixConsole console;
    return console;
}

}  // namespace platform
