// UTF-8 <-> UTF-16 for the Windows "W" functions: strict, and lossless for unpaired surrogates.
#include "platform/wide_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Each row goes through both converters, and nullopt means the input is refused as a whole. The
// two expectations part only for encoded surrogates.
TEST(WideWindows, Utf8ToUtf16) {
    struct Case {
        std::string utf8;
        std::optional<std::wstring> strict;
        std::optional<std::wstring> lossless;
    };
    // ED A0 80 carries the bits of 0xD000 + (0x20 << 6) = 0xD800, a surrogate that strict UTF-8
    // forbids. The row with a NUL passes its length, since a plain literal would end at the NUL.
    const Case cases[] = {
        {"", L"", L""},
        {"plain", L"plain", L"plain"},
        {"\xC3\xBC \xE2\x82\xAC \xF0\x9D\x84\x9E", L"\u00FC \u20AC \U0001D11E",
         L"\u00FC \u20AC \U0001D11E"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3), std::wstring(L"a\0b", 3)},
        // An encoded surrogate: only the lossless form takes it.
        {"\xED\xA0\x80", std::nullopt, std::wstring(1, static_cast<wchar_t>(0xD800))},
        {"x\xED\xBF\xBFy", std::nullopt, std::wstring{L'x', static_cast<wchar_t>(0xDFFF), L'y'}},
        // Never well-formed: overlong forms, past U+10FFFF, cut short, stray continuation.
        {"\xC0\x80", std::nullopt, std::nullopt},
        {"\xE0\x80\x80", std::nullopt, std::nullopt},
        {"\xF0\x80\x80\x80", std::nullopt, std::nullopt},
        {"\xF4\x90\x80\x80", std::nullopt, std::nullopt},
        {"\xE2\x82", std::nullopt, std::nullopt},
        {"\x80", std::nullopt, std::nullopt},
        {"\xFF", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::to_wide(c.utf8), c.strict) << c.utf8;
        EXPECT_EQ(platform::wtf8_to_wide(c.utf8), c.lossless) << c.utf8;
    }
}

TEST(WideWindows, Utf16ToUtf8) {
    // Together the two stand for 0x10000 + (0x34 << 10) + 0x11E = U+1D11E. In the order low, high
    // they do not pair, so each becomes three bytes of its own.
    const wchar_t high = static_cast<wchar_t>(0xD834);
    const wchar_t low = static_cast<wchar_t>(0xDD1E);
    struct Case {
        std::wstring wide;
        std::optional<std::string> strict;
        // Not optional: even the rows that strict conversion refuses have a lossless form.
        std::string lossless;
    };
    // The last literal is split because a hex escape would otherwise take the following b as
    // another digit.
    const Case cases[] = {
        {L"", "", ""},
        {L"\u00FC\u20AC", "\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC"},
        {std::wstring{high, low}, "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
        {std::wstring{high}, std::nullopt, "\xED\xA0\xB4"},
        {std::wstring{low, high}, std::nullopt, "\xED\xB4\x9E\xED\xA0\xB4"},
        {std::wstring{L'a', high, L'b'}, std::nullopt,
         "a\xED\xA0\xB4"
         "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::from_wide(c.wide), c.strict);
        EXPECT_EQ(platform::wide_to_wtf8(c.wide), c.lossless);
        // The lossless form comes back unchanged.
        EXPECT_EQ(platform::wtf8_to_wide(c.lossless), c.wide);
    }
}

// Paths for the system: as written while they are short, in the extended form from
// EXTENDED_PATH_FROM characters on, made absolute and resolved as the system would.
TEST(WideWindows, PathsForTheSystem) {
    // On success the call returns the length without the closing NUL, so the resize leaves exactly
    // the path. The last row needs it to predict an absolute result.
    const std::wstring cwd = [] {
        std::wstring buffer(32768, L'\0');
        buffer.resize(GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data()));
        return buffer;
    }();
    const std::wstring scripts = L"\u041F\u0440\u0438\u043C\u0435\u0440 \u4F8B\u5B50 \U0001F389";
    const std::wstring long_name(300, L'x');
    struct Case {
        std::string path;
        std::wstring system;
    };
    const Case cases[] = {
        {"C:\\Пример 例子 🎉", L"C:\\" + scripts},
        {"relative/short", L"relative/short"},
        {"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
        {"C:/" + std::string(300, 'x') + "/./a/../Пример 例子 🎉",
         L"\\\\?\\C:\\" + long_name + L"\\" + scripts},
        {"\\\\server\\share\\" + std::string(300, 'x'), L"\\\\?\\UNC\\server\\share\\" + long_name},
        {"\\\\?\\C:\\" + std::string(300, 'x') + "\\..", L"\\\\?\\C:\\" + long_name + L"\\.."},
        {std::string(300, 'x'), L"\\\\?\\" + cwd + L"\\" + long_name},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::system_path(c.path).value(), c.system) << c.path;
    }
    // to_wide accepts a NUL, but in a NUL-terminated path it would cut off the rest, so
    // system_path must refuse it.
    for (const std::string& bad : {std::string("C:\\\xFF"), std::string("C:\\a\0b", 5)}) {
        const auto refused = platform::system_path(bad);
        // ASSERT leaves the test here, so error() is not read from a result that holds a value.
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, platform::ErrorKind::InvalidInput);
    }
}

}  // namespace
