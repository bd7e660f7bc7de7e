#include <cstdint>

#include "platform/console.h"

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
        const auto lead = static_cast<unsigned char>(data[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int needed = 0;
        std::uint32_t code_point = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            code_point = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            code_point = lead & 0x07;
            if (lead == 0xF0) low = 0x90;   // no overlong forms
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        int got = 0;
        for (; got < needed && next < data.size(); ++got, ++next) {
            const auto byte = static_cast<unsigned char>(data[next]);
            if (byte < (got == 0 ? low : 0x80) || byte > (got == 0 ? high : 0xBF)) break;
            code_point = (code_point << 6) | (byte & 0x3F);
        }
        if (got == needed) {
            append_code_point(out, code_point);
        } else if (next == data.size()) {
            pending_ = data.substr(i);  // cut off by the end of this piece: the next completes it
            break;
        } else {
            out += u'\uFFFD';
        }
        i = next;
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
