// Reading UTF-8, shared by the OS layer and the runner.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// One step of reading UTF-8 at a position: the well-formed sequence that starts there, or the
// ill-formed piece that must be skipped instead.
struct Utf8Step {
    std::size_t length = 0;  // the well-formed sequence's length; 0 when there is none
    // When there is none: the length of the maximal subpart of the ill-formed sequence (at least
    // 1), and whether that subpart is a valid beginning that the end of the bytes cuts off.
    std::size_t bad = 0;
    bool cut_short = false;
    char32_t code_point = 0;
};

// The step at bytes[i], for i below bytes.size(). No overlong forms, surrogates or values past
// U+10FFFF are well-formed.
Utf8Step read_utf8_at(std::string_view bytes, std::size_t i);

// Whether `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

}  // namespace platform
