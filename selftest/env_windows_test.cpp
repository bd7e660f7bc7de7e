// The Windows environment: one view through the ...EnvironmentVariableW family, names without case.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/env.h"
#include "platform/wide_windows.h"

namespace {

// The last pair differs only in the ASCII case of its first letter, yet it must compare unequal:
// the byte 0xFF occurs in no valid UTF-8 text, and names holding it get no case folding here.
TEST(EnvWindows, NamesCompareWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Path", "PATH", true},    {"path", "PATH", true}, {"PATH", "PATH", true},
        {"PATH", "PATH2", false},  {"PATH", "PAT", false}, {"A", "B", false},
        {"ä_x", "Ä_X", true},      {"=C:", "=c:", true},   {"", "", true},
        {"a\xff", "A\xff", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::same_env_name(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

TEST(EnvWindows, SetReadAndRemove) {
    // The characters take two, three and four bytes in UTF-8, and the last one takes a surrogate
    // pair in UTF-16, so a conversion that handled only single units would break this value.
    platform::set_env("PFR_ENV_TEST", "ü €𝄞 value");
    EXPECT_EQ(platform::env_text("PFR_ENV_TEST"), "ü €𝄞 value");
    EXPECT_EQ(platform::env_text("pfr_env_test"), "ü €𝄞 value");  // any case finds it
    const auto entries = platform::env_entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        std::pair<std::string, std::string>("PFR_ENV_TEST", "ü €𝄞 value")),
              entries.end());

    // An empty value is a value.
    platform::set_env("PFR_ENV_TEST", "");
    EXPECT_TRUE(platform::env_present("PFR_ENV_TEST"));
    EXPECT_EQ(platform::env_text("PFR_ENV_TEST"), "");

    // A long value needs more than the first buffer.
    const std::string long_value(5000, 'v');
    platform::set_env("PFR_ENV_TEST", long_value);
    EXPECT_EQ(platform::env_text("PFR_ENV_TEST"), long_value);

    platform::remove_env("Pfr_Env_Test");
    EXPECT_FALSE(platform::env_present("PFR_ENV_TEST"));
    EXPECT_EQ(platform::env_text("PFR_ENV_TEST"), std::nullopt);
}

TEST(EnvWindows, ValueThatIsNotUnicodeIsPresentButHasNoText) {
    const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', L'\0'};
    // The value is set through the system call itself because 0xD800 followed by `b` is half a
    // surrogate pair, which UTF-8 cannot express.
    ASSERT_TRUE(SetEnvironmentVariableW(L"PFR_ENV_BROKEN", lone_surrogate));
    EXPECT_TRUE(platform::env_present("PFR_ENV_BROKEN"));
    EXPECT_EQ(platform::env_text("PFR_ENV_BROKEN"), std::nullopt);
    // The listing drops such a variable altogether instead of giving it altered text.
    for (const auto& [name, value] : platform::env_entries()) EXPECT_NE(name, "PFR_ENV_BROKEN");

    // Its lossless form sets the same value again, as a saved value is restored.
    platform::remove_env("PFR_ENV_BROKEN");
    platform::set_env("PFR_ENV_BROKEN", platform::wide_to_wtf8(lone_surrogate));
    wchar_t read_back[8] = {};
    // With a large enough buffer the call returns the length without the terminator, hence 3 for
    // three units.
    EXPECT_EQ(GetEnvironmentVariableW(L"PFR_ENV_BROKEN", read_back, 8), 3u);
    EXPECT_EQ(std::wstring(read_back), std::wstring(lone_surrogate));
    platform::remove_env("PFR_ENV_BROKEN");
    EXPECT_FALSE(platform::env_present("PFR_ENV_BROKEN"));
}

}  // namespace
