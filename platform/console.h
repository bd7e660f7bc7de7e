// The few console functions the colour channel and the terminal test need, behind one narrow
// interface: the operating system's console on Windows, a stand-in elsewhere, a fake in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An opaque handle as the console hands it out (a HANDLE on Windows).
using ConsoleHandle = void*;

enum class FileType { unknown, disk, character, pipe, remote };

class Console {
  public:
    virtual ~Console() = default;
    // The standard-output and standard-error handles (GetStdHandle).
    virtual ConsoleHandle standard_output() = 0;
    virtual ConsoleHandle standard_error() = 0;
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
    // Whether the handle is a console that takes its text as UTF-16 (Windows); bytes written to
    // it would show in the console's code page.
    virtual bool takes_utf16_text(ConsoleHandle handle) = 0;
    // Writes the text (WriteConsoleW); whether all of it was written.
    virtual bool write_text(ConsoleHandle handle, std::u16string_view text) = 0;
};

// UTF-8 bytes turned into UTF-16 text for a console, written piece by piece: each invalid
// sequence becomes U+FFFD, and a sequence cut off at the end of one piece is completed by the
// next.
class ConsoleText {
  public:
    std::u16string decode(std::string_view bytes);

  private:
    std::string pending_;  // the start of a sequence the last piece ended in
};

enum class ConsoleWrite { not_a_console, written, failed };

// Writes `bytes` to `handle` as text when it is a console that takes UTF-16 text; not_a_console,
// with nothing written, when it is not: then the bytes go as they are.
ConsoleWrite write_console_text(Console& console, ConsoleHandle handle, ConsoleText& text,
                                std::string_view bytes);

// The process's console: the real one on Windows; on other systems a stand-in on which a
// terminal on standard output counts as a console whose attributes cannot be read or set.
Console& system_console();

}  // namespace platform
