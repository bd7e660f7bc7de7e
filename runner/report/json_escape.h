// Escaping text for the body of a JSON string.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Escapes byte by byte: quotation mark, backslash and the control bytes 0x00-0x1F and 0x7F;
// every other byte, including all bytes of non-ASCII characters, is copied unchanged.
std::string json_escape(std::string_view text);

}  // namespace runner
