/*
 * Decodes UTF-8 one sequence at a time. The lead byte fixes the length and the range of the second
 * byte, and is_valid_utf8 advances by the lengths returned until a step of length 0 or the end.
 */
#include "platform/utf8.h"

namespace platform {

Utf8Step read_utf8_at(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) return {1, 0, false, b};
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    char32_t value = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        value = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        value = b & 0x07;
        if (b == 0xF0) lo = 0x90;  // no overlong forms
        if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return {0, 1, false, 0};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= bytes.size()) return {0, k, true, 0};
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        // The k bytes before this one fitted, so they are the piece to skip, and the byte that
        // broke the sequence is left out of it: E0 9F gives bad = 1, since 9F is below lo = A0.
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return {0, k, false, 0};
        value = (value << 6) | (c & 0x3F);
    }
    return {length, 0, false, value};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = read_utf8_at(bytes, i);
        if (step.length == 0) return false;
        i += step.length;
    }
    return true;
}

}  // namespace platform
