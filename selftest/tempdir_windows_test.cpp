// Temporary directories on Windows: where they are made, with paths in any script and past
// MAX_PATH.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/tempdir.h"
#include "platform/wide_windows.h"
#include "selftest/test_support.h"

namespace {

using selftest::ScopedEnv;
using selftest::ScratchDir;

// Cyrillic, CJK and an emoji.
const std::string NAME_IN_SCRIPTS = "Пример 例子 🎉";

std::wstring system_form(const std::string& path) { return platform::system_path(path).value(); }

bool exists(const std::string& path) {
    return GetFileAttributesW(system_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void make_directory(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryW(system_form(path).c_str(), nullptr)) << path;
}

// `directory` with subdirectories named `name` added until the path is longer than `length`.
std::string deep_directory(std::string directory, const std::string& name, std::size_t length) {
    while (directory.size() <= length) {
        directory = platform::join_path(directory, name);
        make_directory(directory);
    }
    return directory;
}

// TMP, TEMP and USERPROFILE, in that order, an empty value counting as unset; the first is
// taken made absolute, without the separator at its end, also past MAX_PATH.
TEST(TempDirWindows, TheVariablesAreReadInOrderAndTakenAbsolute) {
    const std::string current = platform::current_directory().value();
    const std::string long_path = "C:\\" + std::string(300, 'x') + "\\" + NAME_IN_SCRIPTS;
    struct Case {
        std::optional<std::string> tmp, temp, profile;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"C:\\a", "C:\\b", "C:\\c", "C:\\a"},
        {"", "C:\\b\\", "C:\\c", "C:\\b"},
        {std::nullopt, std::nullopt, "C:\\c", "C:\\c"},
        {"C:/" + NAME_IN_SCRIPTS + "/./x/..", std::nullopt, std::nullopt, "C:\\" + NAME_IN_SCRIPTS},
        {NAME_IN_SCRIPTS, std::nullopt, std::nullopt, current + "\\" + NAME_IN_SCRIPTS},
        {long_path, std::nullopt, std::nullopt, long_path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const ScopedEnv tmp("TMP", c.tmp);
        const ScopedEnv temp("TEMP", c.temp);
        const ScopedEnv profile("USERPROFILE", c.profile);
        EXPECT_EQ(platform::temp_directory().value(), c.base);
    }
}

TEST(TempDirWindows, HomesAreMadeAndRemovedInADirectoryInAnyScriptAndPastMaxPath) {
    const ScratchDir scratch;
    const std::string in_scripts = platform::join_path(scratch.path(), NAME_IN_SCRIPTS);
    make_directory(in_scripts);
    const std::string long_base = deep_directory(in_scripts, NAME_IN_SCRIPTS, 300);
    for (const std::string& base : {in_scripts, long_base}) {
        SCOPED_TRACE(base);
        const ScopedEnv tmp("TMP", base);
        const std::string home = platform::create_temp_dir().value();
        EXPECT_EQ(platform::parent_path(home), base);
        EXPECT_EQ(platform::file_kind(home).value(), platform::FileKind::directory);
        const std::string file = platform::join_path(home, "last-seen-version.json");
        ASSERT_TRUE(platform::write_file(file, "{}").has_value());
        EXPECT_EQ(platform::read_file(file).value(), "{}");
        platform::remove_dir_all(home);
        EXPECT_FALSE(exists(home));
    }
}

}  // namespace
