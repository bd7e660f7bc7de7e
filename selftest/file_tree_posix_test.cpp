// What a tree's listing leaves out on POSIX, and marking a file as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_tree.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

// A link is neither listed nor followed, so a listing never leaves the tree; nor is a FIFO listed.
TEST(FileTree, LeavesLinksAndSpecialFilesOut) {
    const ScratchDir tmp;
    const ScratchDir outside;
    write_file(outside.fs_path() / "secret", "");
    write_file(tmp.fs_path() / "kept", "");
    std::filesystem::create_directory_symlink(outside.fs_path(), tmp.fs_path() / "link");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    const auto listed = platform::list_tree(tmp.path(), 16);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value()[0].path, "kept");
}

TEST(FileTree, MakeExecutableLetsEachReaderRunTheFile) {
    const ScratchDir tmp;
    write_file(tmp.fs_path() / "script", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((tmp / "script").c_str(), 0640), 0);
    ASSERT_TRUE(platform::make_executable(tmp / "script"));
    struct stat info {};
    ASSERT_EQ(::stat((tmp / "script").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
    EXPECT_FALSE(platform::make_executable(tmp / "missing"));
}

}  // namespace
}  // namespace selftest
