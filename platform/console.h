// The few console functions the colour channel and the terminal test need, behind one narrow
// interface: the operating system's console on Windows, a stand-in elsewhere, a fake in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// An opaque handle as the console hands it out (a HANDLE on Windows).
using ConsoleHandle = void*;

enum class FileType { unknown, disk, character, pipe, remote };

class Console {
  public:
    virtual ~Console() = default;
    // The standard-output handle (GetStdHandle).
    virtual ConsoleHandle standard_output() = 0;
    // The current text attribute of the screen buffer (GetConsoleScreenBufferInfo), or nothing
    // when the handle is not a console.
    virtual std::optional<std::uint16_t> text_attribute(ConsoleHandle handle) = 0;
    // Sets the text attribute (SetConsoleTextAttribute); whether it succeeded.
    virtual bool set_text_attribute(ConsoleHandle handle, std::uint16_t attribute) = 0;
    // Whether the console mode can be read (GetConsoleMode), that is, the handle is a console.
    virtual bool has_console_mode(ConsoleHandle handle) = 0;
    // The kind of file behind the handle (GetFileType).
    virtual FileType file_type(ConsoleHandle handle) = 0;
    // The file's name (GetFileInformationByHandleEx, file name information), or nothing.
    virtual std::optional<std::u16string> file_name(ConsoleHandle handle) = 0;
};

// The process's console: the real one on Windows; on other systems a stand-in on which a
// terminal on standard output counts as a console whose attributes cannot be read or set.
Console& system_console();

}  // namespace platform
