// Text at the boundary to the Windows "W" functions: UTF-8 inside the program, UTF-16 in every
// call to the system, converted here and nowhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.h"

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

// Below this length every call of the system takes a path as it is written; from it on (the
// limit of CreateDirectoryW, the lowest of them) a path is handed over in its extended form.
inline constexpr std::size_t EXTENDED_PATH_FROM = 248;

// `path` (UTF-8, or WTF-8 as the system gave it) for a "W" function: in UTF-16, and from
// EXTENDED_PATH_FROM characters on in the extended form. An InvalidInput error when it is not
// well-formed or holds a NUL character.
Expected<std::wstring> system_path(std::string_view path);
// The same for a path in UTF-16 already.
std::wstring system_path(std::wstring_view path);

// The extended form of `path` ("\\?\C:\dir", "\\?\UNC\server\share"), which the system takes
// past MAX_PATH: made absolute against the current directory and with "." and ".." resolved
// first, as the system does for the ordinary form, since the extended form is taken as it
// stands. A path already in that form, a device path, and one that cannot be made absolute
// come back unchanged.
std::wstring extended_path(std::wstring_view path);

// `path` made absolute against the current directory, with "." and ".." resolved and each '/'
// turned into '\', as the system does with a path in the ordinary form; nothing when the system
// cannot make it so.
std::optional<std::wstring> full_path(std::wstring_view path);

// A path the system gave, as the program holds paths: UTF-8, or WTF-8 where the system's name
// holds an unpaired surrogate.
std::string path_from_system(std::wstring_view path);

}  // namespace platform
