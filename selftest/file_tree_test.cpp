// Trees of folders and files: making folders with their parents, copying a tree in order within
// its bounds, and the current directory.
#include "platform/file_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "platform/fs.h"
#include "selftest/copy_bounds.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

using Unentered = platform::TreeEntry::Unentered;

TEST(FileTree, CreateFoldersMakesTheMissingOnesAndRefusesAFileInTheWay) {
    const ScratchDir tmp;
    // Neither `a` nor `a/b c` exists yet, so one call has to make three levels, one with a space
    // in its name.
    const std::string deep = platform::join_path(tmp.path(), "a/b c/d");
    ASSERT_TRUE(platform::create_folders(deep));
    EXPECT_EQ(platform::file_kind(deep).value(), platform::FileKind::directory);
    // There already: no error.
    EXPECT_TRUE(platform::create_folders(deep));
    write_file(tmp.fs_path() / "file", "x");
    // A file is refused both as the last part of the path and, in the next line, as a parent of
    // it.
    EXPECT_FALSE(platform::create_folders(platform::join_path(tmp.path(), "file")));
    EXPECT_FALSE(platform::create_folders(platform::join_path(tmp.path(), "file/below")));
}

TEST(FileTree, CopiesFilesAndFoldersSortedEachFolderBeforeWhatItHolds) {
    const ScratchDir tmp;
    write_file(tmp.fs_path() / "b.txt", "bee");
    write_file(tmp.fs_path() / "a/z", "zed");
    // The length is given because the content starts with a NUL; without it the string would end
    // there and be empty.
    write_file(tmp.fs_path() / "a/sub/f", std::string("\0f\n", 3));
    // This name tests the order: `-` sorts before `/`, so comparing whole paths as bytes would put
    // `a-b` ahead of `a/sub`. The listing instead finishes all of `a` before going on to `a-b`.
    write_file(tmp.fs_path() / "a-b", "");
    std::filesystem::create_directories(tmp.fs_path() / "empty");
    const auto copied = platform::copy_tree(tmp.path(), WIDE_COPY_BOUNDS);
    ASSERT_TRUE(copied);
    std::vector<std::tuple<std::string, bool, std::string>> got;
    for (const platform::TreeEntry& e : copied.value().entries) {
        got.emplace_back(e.path, e.folder, e.bytes);
        EXPECT_EQ(e.unentered, Unentered::no) << e.path;
        EXPECT_FALSE(e.error.has_value()) << e.path;
        // Size and kept bytes agree only because no bound cuts a file short here; the next test
        // has them differ.
        EXPECT_EQ(e.size, e.bytes.size()) << e.path;
    }
    const std::vector<std::tuple<std::string, bool, std::string>> expected = {
        {"a", true, ""},
        {"a/sub", true, ""},
        {"a/sub/f", false, std::string("\0f\n", 3)},
        {"a/z", false, "zed"},
        {"a-b", false, ""},
        {"b.txt", false, "bee"},
        {"empty", true, ""},
    };
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(copied.value().entries_left_out);
    // A missing root is an error, not an empty copy.
    EXPECT_FALSE(platform::copy_tree(platform::join_path(tmp.path(), "missing"), WIDE_COPY_BOUNDS));
}

// Each bound leaves the rest out: folders at the depth are listed, not entered; a file keeps its
// first bytes and its size; the files together keep no more than the total, in the order of the
// listing; past the count of entries the copy ends, saying so.
TEST(FileTree, ACopyKeepsWithinEachOfItsBounds) {
    // Seven entries in all: the folders `a`, `a/b`, `a/b/c` and `a/b/c/d`, the 4-byte file `f` at
    // the bottom, and two files of 10 bytes.
    const ScratchDir tmp;
    write_file(tmp.fs_path() / "a/b/c/d/f", "deep");
    write_file(tmp.fs_path() / "a/g", "0123456789");
    write_file(tmp.fs_path() / "h", "abcdefghij");
    struct Case {
        platform::CopyBounds bounds;
        std::vector<std::tuple<std::string, Unentered, std::string>> entries;
        // Set only when the count of entries ends the copy; a folder not entered or a file cut
        // short leaves it false.
        bool left_out;
    };
    // The bounds are depth, entries, bytes per file and bytes in total. With 8 per file and 12 in
    // total, `a/g` keeps 8 bytes, which leaves 4 for `h`, so it keeps `abcd`. With 3 entries the
    // copy ends after `a/b/c`, which is still marked as entered though nothing below it is listed.
    const std::vector<Case> cases = {
        {{1, 1000, 100, 100},
         {{"a", Unentered::no, ""},
          {"a/b", Unentered::depth, ""},
          {"a/g", Unentered::no, "0123456789"},
          {"h", Unentered::no, "abcdefghij"}},
         false},
        {{0, 1000, 100, 100}, {{"a", Unentered::depth, ""}, {"h", Unentered::no, "abcdefghij"}},
         false},
        {{1, 1000, 4, 100},
         {{"a", Unentered::no, ""},
          {"a/b", Unentered::depth, ""},
          {"a/g", Unentered::no, "0123"},
          {"h", Unentered::no, "abcd"}},
         false},
        {{1, 1000, 8, 12},
         {{"a", Unentered::no, ""},
          {"a/b", Unentered::depth, ""},
          {"a/g", Unentered::no, "01234567"},
          {"h", Unentered::no, "abcd"}},
         false},
        {{16, 3, 100, 100},
         {{"a", Unentered::no, ""}, {"a/b", Unentered::no, ""}, {"a/b/c", Unentered::no, ""}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bounds.depth << " " << c.bounds.entries << " "
                                        << c.bounds.file_bytes << " " << c.bounds.total_bytes);
        const auto copied = platform::copy_tree(tmp.path(), c.bounds);
        ASSERT_TRUE(copied);
        std::vector<std::tuple<std::string, Unentered, std::string>> got;
        for (const platform::TreeEntry& e : copied.value().entries) {
            got.emplace_back(e.path, e.unentered, e.bytes);
            if (!e.folder) {
                // The whole size is reported even where only 4 bytes were kept. The 4-byte `f`
                // never gets here: the depth or the count of entries stops each case before it.
                EXPECT_EQ(e.size, 10u) << e.path;
            }
        }
        EXPECT_EQ(got, c.entries);
        EXPECT_EQ(copied.value().entries_left_out, c.left_out);
    }
}

TEST(FileTree, TheCurrentDirectoryIsTheOneTheProcessHas) {
    const auto here = platform::current_directory();
    ASSERT_TRUE(here);
    // Going through `std::u8string` makes the path read the bytes as UTF-8; from a plain string,
    // Windows would use the process's own code page.
    EXPECT_EQ(std::filesystem::path(std::u8string(here.value().begin(), here.value().end())),
              std::filesystem::current_path());
}

}  // namespace
}  // namespace selftest
