// The path functions by the rules of each platform, checked on every platform, with names in
// several scripts: the text is UTF-8 throughout, and only ASCII separators and drive letters
// take a path apart.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_tree.h"
#include "platform/fs.h"
#include "platform/tempdir.h"
#include "selftest/test_support.h"

namespace {

using platform::PathStyle;

// Cyrillic, CJK and an emoji; no byte of their UTF-8 is a separator or a colon.
const std::string CYRILLIC = "Пример";
const std::string CJK = "例子";
// This one lies outside the Basic Multilingual Plane: four bytes in UTF-8 and a surrogate pair in
// UTF-16, so it also covers code that converts between the two.
const std::string EMOJI = "🎉";

const char* style_name(PathStyle style) {
    return style == PathStyle::windows ? "windows" : "posix";
}

// Each row gives a path and the three answers expected for it. A path that is nothing but a root
// is its own parent and has no file name, and a trailing separator also leaves the file name
// empty: "Пример/" splits into "Пример" and "".
TEST(Paths, ParentFileNameAndAbsolutenessByEachPlatformsRules) {
    struct Case {
        PathStyle style;
        std::string path, parent, file;
        // On Windows this takes a drive or a share as well as a root: "C:🎉" has no root, "\Пример"
        // no drive and "\\server" no share, so these three rows expect false.
        bool absolute;
    };
    const PathStyle posix = PathStyle::posix;
    const PathStyle windows = PathStyle::windows;
    const Case cases[] = {
        {posix, "/home/José/" + CYRILLIC + "/" + CJK + " " + EMOJI, "/home/José/" + CYRILLIC,
         CJK + " " + EMOJI, true},
        {posix, CYRILLIC + "/", CYRILLIC, "", false},
        {posix, CJK, "", CJK, false},
        {posix, "//" + EMOJI, "/", EMOJI, true},
        {posix, "/", "/", "", true},
        {posix, "", "", "", false},
        // A backslash or a colon is a character like any other.
        {posix, "C:\\" + CYRILLIC, "", "C:\\" + CYRILLIC, false},
        {windows, "C:\\Users\\José\\AppData\\Local\\Temp", "C:\\Users\\José\\AppData\\Local",
         "Temp", true},
        {windows, "C:/" + CYRILLIC + "/" + CJK + "\\vorn.exe", "C:/" + CYRILLIC + "/" + CJK,
         "vorn.exe", true},
        {windows, "C:\\" + EMOJI, "C:\\", EMOJI, true},
        {windows, "C:" + EMOJI, "C:", EMOJI, false},
        {windows, "C:\\", "C:\\", "", true},
        {windows, "\\" + CYRILLIC, "\\", CYRILLIC, false},
        {windows, CJK + "\\deps\\", CJK + "\\deps", "", false},
        {windows, "\\\\server\\share\\" + CYRILLIC, "\\\\server\\share", CYRILLIC, true},
        {windows, "\\\\server", "\\\\server", "", false},
        {windows, "\\\\?\\C:\\" + CJK + "\\vorn.exe", "\\\\?\\C:\\" + CJK, "vorn.exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(style_name(c.style)) + " " + c.path);
        // The style is passed explicitly, so the Windows rows give the same answers on a POSIX
        // host and the other way round.
        EXPECT_EQ(platform::parent_path(c.path, c.style), c.parent);
        EXPECT_EQ(platform::file_name(c.path, c.style), c.file);
        EXPECT_EQ(platform::is_absolute_path(c.path, c.style), c.absolute);
    }
}

// The name decides how much of the directory survives. An absolute name replaces it, and an empty
// one only adds a separator. On Windows a name with a root but no drive keeps the directory's
// drive ("C:\a" and "\例子" give "C:\例子"), and "C:🎉" is appended to "C:\a" because the drives match,
// while "D:🎉" replaces it.
TEST(Paths, JoinByEachPlatformsRules) {
    struct Case {
        PathStyle style;
        std::string directory, name, joined;
    };
    const PathStyle posix = PathStyle::posix;
    const PathStyle windows = PathStyle::windows;
    // A bare "C:" gets no separator before the name, since "C:\🎉" would be a different, absolute
    // path.
    const Case cases[] = {
        {posix, "/tmp/" + CYRILLIC, ".tmpAb12Cd", "/tmp/" + CYRILLIC + "/.tmpAb12Cd"},
        {posix, "/tmp/", CJK, "/tmp/" + CJK},
        {posix, "", EMOJI, EMOJI},
        {posix, ".", "vörn", "./vörn"},
        {posix, "/a", "/" + CJK, "/" + CJK},
        {posix, CYRILLIC, "", CYRILLIC + "/"},
        {windows, "C:\\Users\\José", "last-seen-version.json",
         "C:\\Users\\José\\last-seen-version.json"},
        {windows, "C:\\" + CYRILLIC + "\\", CJK, "C:\\" + CYRILLIC + "\\" + CJK},
        {windows, "C:/" + CYRILLIC, EMOJI, "C:/" + CYRILLIC + "\\" + EMOJI},
        {windows, ".", "vörn.exe", ".\\vörn.exe"},
        {windows, "C:\\a", "D:\\" + CJK, "D:\\" + CJK},
        {windows, "C:\\a", "\\" + CJK, "C:\\" + CJK},
        {windows, "C:", EMOJI, "C:" + EMOJI},
        {windows, "C:\\a", "C:" + EMOJI, "C:\\a\\" + EMOJI},
        {windows, "C:\\a", "D:" + EMOJI, "D:" + EMOJI},
        {windows, "\\\\server\\share", CYRILLIC, "\\\\server\\share\\" + CYRILLIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(style_name(c.style)) + " " + c.directory + " + " + c.name);
        EXPECT_EQ(platform::join_path(c.directory, c.name, c.style), c.joined);
    }
}

// A relative temporary directory is taken against the current directory, whatever its script.
TEST(Paths, ARelativeTemporaryDirectoryInAnyScriptIsMadeAbsolute) {
    const bool windows = platform::native_path_style() == PathStyle::windows;
    const std::string relative = platform::join_path(CYRILLIC, CJK + " " + EMOJI);
    // A named object, so that the variable stays set until temp_directory reads it below.
    const selftest::ScopedEnv variable(windows ? "TMP" : "TMPDIR", relative);
    const std::string current = platform::current_directory().value();
    // Checked first because a relative current directory would make the expected path below
    // relative too.
    ASSERT_TRUE(platform::is_absolute_path(current)) << current;
    // The test never creates this directory, so the answer must not depend on its existence.
    EXPECT_EQ(platform::temp_directory().value(), platform::join_path(current, relative));
}

}  // namespace
