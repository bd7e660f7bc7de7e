/*
 * Builds the strings that failure messages show for text, system errors and exit statuses. Text is
 * walked one UTF-8 step at a time, and ill-formed pieces become the replacement character instead
 * of stopping the walk. The quoted text form is the base of the others: the optional and error
 * forms pass their strings through it, so quotes and line breaks inside them stay escaped.
 * Everything is returned as a new string and no state is kept.
 */
#include "runner/render.h"

#include <cstdint>

#include "platform/utf8.h"
#include "runner/unicode_tables.h"

namespace runner {

namespace {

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
    // A starting size only: a replacement character takes three bytes, so input with bad bytes can
    // outgrow it.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const platform::Utf8Step d = platform::read_utf8_at(bytes, i);
        // A length of zero marks an ill-formed piece, and `bad` is then the number of bytes to
        // skip. The loop moves forward only by these two counts.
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
        const platform::Utf8Step d = platform::read_utf8_at(text, i);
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
                // Characters up to U+02FF skip the grapheme lookup but must still be printable. An
                // escaped extending character cannot attach itself to the one before it.
                if ((c > 0x2FF && is_grapheme_extend(c)) || !is_printable(c)) {
                    append_hex_escape(out, c);
                } else {
                    // The original bytes are copied, so the character needs no encoding again.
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
        // `inner` must be set for this shape, since it is dereferenced unchecked. It is rendered
        // by this same function, so nested path errors nest in the output.
        case Shape::custom_path:
            return "Custom { kind: " + kind + ", error: PathError { path: " + debug(error.text) +
                   ", err: " + debug(*error.inner) + " } }";
    }
    return kind;
}

std::string plain(const platform::IoError& error) {
    // Only the system shape appends its code: text "denied" with code 13 gives "denied (os error
    // 13)".
    if (error.shape == platform::IoError::Shape::os) {
        return error.text + " (os error " + std::to_string(error.code) + ")";
    }
    if (!error.text.empty()) return error.text;
    return platform::kind_name(error.kind);
}

std::string debug(const platform::ExitStatus& status) {
    // A signal takes precedence over an exit code; with neither present, the code prints as 0.
    if (status.signal) return "ExitStatus(Signal(" + std::to_string(*status.signal) + "))";
    return "ExitStatus(ExitStatus(" + std::to_string(status.code.value_or(0)) + "))";
}

}  // namespace runner
