#include <cstdint>

#include "platform/console.h"
#include "platform/utf8.h"

namespace platform {

namespace {

void append_code_point(std::u16string& out, std::uint32_t code_point) {
    if (code_point < 0x10000) {
        out += static_cast<char16_t>(code_point);
        return;
    }
    code_point -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code_point >> 10));
    out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
}

}  // namespace

// Each maximal part of an invalid sequence becomes one U+FFFD, as UTF-8 decoders commonly do.
std::u16string ConsoleText::decode(std::string_view bytes) {
    const std::string data = pending_ + std::string(bytes);
    pending_.clear();
    std::u16string out;
    std::size_t i = 0;
    while (i < data.size()) {
        const Utf8Step step = read_utf8_at(data, i);
        if (step.length != 0) {
            append_code_point(out, step.code_point);
            i += step.length;
        } else if (step.cut_short) {
            pending_ = data.substr(i);  // cut off by the end of this piece: the next completes it
            break;
        } else {
            out += u'\uFFFD';
            i += step.bad;
        }
    }
    return out;
}

ConsoleWrite write_console_text(Console& console, ConsoleHandle handle, ConsoleText& text,
                                std::string_view bytes) {
    if (!console.takes_utf16_text(handle)) return ConsoleWrite::not_a_console;
    const std::u16string decoded = text.decode(bytes);
    if (decoded.empty()) return ConsoleWrite::written;
    return console.write_text(handle, decoded) ? ConsoleWrite::written : ConsoleWrite::failed;
}

}  // namespace platform
