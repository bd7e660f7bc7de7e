// Trees of folders and files: making folders with their parents, listing a tree in order, and the
// current directory.
#include "platform/file_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "platform/fs.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

TEST(FileTree, CreateFoldersMakesTheMissingOnesAndRefusesAFileInTheWay) {
    const ScratchDir tmp;
    // Three levels are missing at once, one of them with a space in its name.
    const std::string deep = platform::join_path(tmp.path(), "a/b c/d");
    ASSERT_TRUE(platform::create_folders(deep));
    EXPECT_EQ(platform::file_kind(deep).value(), platform::FileKind::directory);
    // There already: no error.
    EXPECT_TRUE(platform::create_folders(deep));
    write_file(tmp.fs_path() / "file", "x");
    // The path exists but is a file, so existing alone must not count as success. The next line
    // has the same file as a parent instead.
    EXPECT_FALSE(platform::create_folders(platform::join_path(tmp.path(), "file")));
    EXPECT_FALSE(platform::create_folders(platform::join_path(tmp.path(), "file/below")));
}

TEST(FileTree, ListsFilesAndFoldersSortedEachFolderBeforeWhatItHolds) {
    const ScratchDir tmp;
    write_file(tmp.fs_path() / "b.txt", "");
    write_file(tmp.fs_path() / "a/z", "");
    write_file(tmp.fs_path() / "a/sub/f", "");
    // This name tells the order by folder from a plain sort of the path strings: '-' comes before
    // '/' in ASCII, so a plain sort would put "a-b" between "a" and "a/sub". Expected is all of
    // "a" first, then "a-b".
    write_file(tmp.fs_path() / "a-b", "");
    std::filesystem::create_directories(tmp.fs_path() / "empty");
    const auto listed = platform::list_tree(tmp.path(), 16);
    ASSERT_TRUE(listed);
    std::vector<std::pair<std::string, bool>> got;
    for (const platform::TreeEntry& e : listed.value()) got.emplace_back(e.path, e.folder);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"a", true},    {"a/sub", true},  {"a/sub/f", false}, {"a/z", false},
        {"a-b", false}, {"b.txt", false}, {"empty", true},
    };
    EXPECT_EQ(got, expected);
    // A missing root is an error, not an empty listing.
    EXPECT_FALSE(platform::list_tree(platform::join_path(tmp.path(), "missing"), 16));
}

// A tree deeper than the listing may go: the folders at its depth are listed, not entered.
TEST(FileTree, AListingStopsAtItsDepth) {
    const ScratchDir tmp;
    write_file(tmp.fs_path() / "a/b/c/d/f", "");
    write_file(tmp.fs_path() / "a/g", "");
    // With a depth of 1 the root's own folder "a" is entered, while "a/b", one level down, is
    // listed with `entered` false and nothing below it appears. The file "a/g" has `entered` true,
    // so false marks a folder that was cut off.
    const auto listed = platform::list_tree(tmp.path(), 1);
    ASSERT_TRUE(listed);
    std::vector<std::tuple<std::string, bool, bool>> got;
    for (const platform::TreeEntry& e : listed.value())
        got.emplace_back(e.path, e.folder, e.entered);
    const std::vector<std::tuple<std::string, bool, bool>> expected = {
        {"a", true, true}, {"a/b", true, false}, {"a/g", false, true}};
    EXPECT_EQ(got, expected);
}

TEST(FileTree, TheCurrentDirectoryIsTheOneTheProcessHas) {
    const auto here = platform::current_directory();
    ASSERT_TRUE(here);
    // Building the path from a `std::u8string` has the bytes read as UTF-8 on every platform; a
    // plain narrow string would be read in the native encoding, which on Windows may differ.
    EXPECT_EQ(std::filesystem::path(std::u8string(here.value().begin(), here.value().end())),
              std::filesystem::current_path());
}

}  // namespace
}  // namespace selftest
