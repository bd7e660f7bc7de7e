#include "runner/render.h"

#include <cstdint>

#include "runner/unicode_tables.h"

namespace runner {

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// The well-formed sequence starting at bytes[i]: its length and code point, or a length of 0
// with `bad` set to the length of the maximal subpart of an ill-formed one (at least 1).
struct Decoded {
    std::size_t length = 0;
    std::size_t bad = 0;
    char32_t code_point = 0;
};

Decoded decode_at(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) return {1, 0, b};
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        value = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        value = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, 0};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= bytes.size()) return {0, k, 0};
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return {0, k, 0};
        value = (value << 6) | (c & 0x3F);
    }
    return {length, 0, value};
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr char digits[] = "0123456789abcdef";
    char hex[8];
    int n = 0;
    do {
        hex[n++] = digits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "\\u{";
    while (n > 0) out += hex[--n];
    out += '}';
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Decoded d = decode_at(bytes, i);
        if (d.length != 0) {
            out.append(bytes.substr(i, d.length));
            i += d.length;
        } else {
            out.append(REPLACEMENT_CHARACTER);
            i += d.bad;
        }
    }
    return out;
}

std::string debug(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded d = decode_at(text, i);
        if (d.length == 0) {
            // Text is UTF-8 by contract; an ill-formed piece shows as the replacement character.
            out.append(REPLACEMENT_CHARACTER);
            i += d.bad;
            continue;
        }
        const char32_t c = d.code_point;
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if ((c > 0x2FF && is_grapheme_extend(c)) || !is_printable(c)) {
                    append_hex_escape(out, c);
                } else {
                    out.append(text.substr(i, d.length));
                }
        }
        i += d.length;
    }
    return out + "\"";
}

std::string debug(const std::optional<std::string>& text) {
    return text ? "Some(" + debug(*text) + ")" : "None";
}

std::string debug(const platform::IoError& error) {
    using Shape = platform::IoError::Shape;
    const std::string kind = platform::kind_name(error.kind);
    switch (error.shape) {
        case Shape::os:
            return "Os { code: " + std::to_string(error.code) + ", kind: " + kind +
                   ", message: " + debug(error.text) + " }";
        case Shape::kind_only:
            return "Kind(" + kind + ")";
        case Shape::simple_message:
            return "Error { kind: " + kind + ", message: " + debug(error.text) + " }";
        case Shape::custom_text:
            return "Custom { kind: " + kind + ", error: " + debug(error.text) + " }";
        case Shape::custom_path:
            return "Custom { kind: " + kind + ", error: PathError { path: " + debug(error.text) +
                   ", err: " + debug(*error.inner) + " } }";
    }
    return kind;
}

std::string plain(const platform::IoError& error) {
    if (error.shape == platform::IoError::Shape::os) {
        return error.text + " (os error " + std::to_string(error.code) + ")";
    }
    if (!error.text.empty()) return error.text;
    return platform::kind_name(error.kind);
}

std::string debug(const platform::ExitStatus& status) {
    if (status.signal) return "ExitStatus(Signal(" + std::to_string(*status.signal) + "))";
    return "ExitStatus(ExitStatus(" + std::to_string(status.code.value_or(0)) + "))";
}

}  // namespace runner
