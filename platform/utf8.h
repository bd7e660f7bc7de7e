// UTF-8 validation shared by the OS layer.
#pragma once

#include <string_view>

namespace platform {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace platform
