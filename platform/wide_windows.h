// UTF-8 <-> UTF-16 conversion for the Windows "W" functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nothing when `text` is not well-formed UTF-8.
std::optional<std::wstring> to_wide(std::string_view text);
// Nothing when `text` holds an unpaired surrogate.
std::optional<std::string> from_wide(std::wstring_view text);

// Lossless forms for values that need not be Unicode (environment values, paths): an unpaired
// surrogate is encoded like any other code point (three bytes, as in WTF-8), and decoded back.
std::string wide_to_wtf8(std::wstring_view text);
// Nothing when `text` is not well-formed apart from such encoded surrogates.
std::optional<std::wstring> wtf8_to_wide(std::string_view text);

}  // namespace platform
