/*
 * Converts text between UTF-8 and UTF-16 and prepares paths for the system's wide calls. One
 * decoder and one encoder serve both the strict and the WTF-8 functions, which differ only in
 * whether a lone surrogate is let through. A UTF-8 path is decoded, checked for NUL and then
 * measured; only a long one is made absolute and given the extended prefix.
 */
#include "platform/wide_windows.h"

#include <windows.h>

namespace platform {

namespace {

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void append_utf16(std::wstring& out, char32_t cp) {
    // Past 0xFFFF a value becomes a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits 0x3D
    // give D83D and whose low ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

// Both directions are done here rather than by the code-page functions, so that invalid input is
// always refused instead of being replaced, whatever the system's conversion tables do.
std::optional<std::wstring> decode(std::string_view text, bool allow_surrogates) {
    std::wstring out;
    // UTF-16 never needs more units than UTF-8 has bytes, so the string does not grow again.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1Fu;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0Fu;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07u;
            min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + len > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // The loop checks only the top two bits of each continuation byte, so overlong forms and
        // values out of range are caught here: E0 80 AF gives 2F, below min = 0x800, and F4 90 80
        // 80 gives 0x110000.
        if (cp < min || cp > 0x10FFFF) return std::nullopt;
        if (is_surrogate(cp) && !allow_surrogates) return std::nullopt;
        i += len;
        append_utf16(out, cp);
    }
    return out;
}

std::optional<std::string> encode(std::wstring_view text, bool allow_surrogates) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char16_t>(text[i]);
        // A high half joins the next unit only when that is a low half: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. Otherwise it stays a lone surrogate for the test below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (is_surrogate(cp) && !allow_surrogates) return std::nullopt;
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace

std::optional<std::wstring> to_wide(std::string_view text) { return decode(text, false); }

std::optional<std::string> from_wide(std::wstring_view text) { return encode(text, false); }

// With surrogates allowed, encode() has no path that returns nothing, so the result can be
// dereferenced unchecked.
std::string wide_to_wtf8(std::wstring_view text) { return *encode(text, true); }

std::optional<std::wstring> wtf8_to_wide(std::string_view text) { return decode(text, true); }

}  // namespace platform

namespace platform {

Expected<std::wstring> system_path(std::string_view path) {
    std::optional<std::wstring> wide = wtf8_to_wide(path);
    if (!wide) {
        return Unexpected(
            IoError::with_message(ErrorKind::InvalidInput, "path is not valid UTF-8"));
    }
    // The system reads a path up to its first NUL, so one inside would silently name a different
    // file.
    if (wide->find(L'\0') != std::wstring::npos) {
        return Unexpected(
            IoError::with_message(ErrorKind::InvalidInput, "path contains a NUL character"));
    }
    return system_path(*wide);
}

std::wstring system_path(std::wstring_view path) {
    // The length is that of the path as written, in UTF-16 units, even when it is relative.
    if (path.size() < EXTENDED_PATH_FROM) return std::wstring(path);
    return extended_path(path);
}

std::wstring extended_path(std::wstring_view path) {
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\") ||
        path.starts_with(L"\\??\\")) {
        return std::wstring(path);
    }
    const std::optional<std::wstring> made = full_path(path);
    if (!made) return std::wstring(path);
    const std::wstring& full = *made;
    // Making a path absolute can itself yield a device path, as a reserved name such as NUL may,
    // and a second prefix would spoil it.
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    // The two leading backslashes are dropped because the prefix brings its own separator:
    // \\srv\dir becomes \\?\UNC\srv\dir.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return std::wstring(path);
}

std::optional<std::wstring> full_path(std::wstring_view path) {
    // A view need not end in a NUL, which the system call requires, so the path is copied.
    const std::wstring given(path);
    std::wstring full(given.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()),
                                         full.data(), nullptr);
        if (n == 0) return std::nullopt;
        // On success n leaves out the NUL and is below the buffer size. Otherwise the call is
        // repeated with the size asked for, in a loop because the current directory may change
        // between two calls.
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);  // n counts the terminating NUL when the buffer was too small
    }
}

std::string path_from_system(std::wstring_view path) { return wide_to_wtf8(path); }

}  // namespace platform
