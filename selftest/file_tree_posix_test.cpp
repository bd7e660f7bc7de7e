// What a tree's copy leaves out on POSIX (links, special files, a link in the tree's own place,
// another file system mounted inside it), what a large sparse file costs it, and marking a file
// as a program.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/file_tree.h"
#include "selftest/copy_bounds.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

// A link is neither listed nor followed, so a copy never leaves the tree; nor is a FIFO listed.
// A link in the tree's own place is not followed either: the copy fails, and copies nothing.
TEST(FileTree, LeavesLinksAndSpecialFilesOutAndNeverStartsAtALink) {
    const ScratchDir tmp;
    const ScratchDir outside;
    write_file(outside.fs_path() / "secret", "secret");
    write_file(tmp.fs_path() / "kept", "");
    std::filesystem::create_directory_symlink(outside.fs_path(), tmp.fs_path() / "link");
    std::filesystem::create_symlink(outside.fs_path() / "secret", tmp.fs_path() / "file-link");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    const auto copied = platform::copy_tree(tmp.path(), WIDE_COPY_BOUNDS);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied.value().entries.size(), 1u);
    EXPECT_EQ(copied.value().entries[0].path, "kept");
    const auto through_link = platform::copy_tree(tmp / "link", WIDE_COPY_BOUNDS);
    EXPECT_FALSE(through_link) << "the copy followed a link to another folder";
}

// A file that claims far more than the bound, as a sparse one does, gives its first bytes and
// its size; the end-to-end test of transcripts shows what it costs in memory.
TEST(FileTree, ALargeSparseFileCostsNoMoreThanItsBound) {
    const ScratchDir tmp;
    write_file(tmp.fs_path() / "sparse", "head");
    std::filesystem::resize_file(tmp.fs_path() / "sparse", std::uintmax_t{256} << 20);
    const auto copied = platform::copy_tree(tmp.path(), {16, 1000, 64 * 1024, 1 << 20});
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied.value().entries.size(), 1u);
    const platform::TreeEntry& sparse = copied.value().entries[0];
    EXPECT_EQ(sparse.size, std::uint64_t{256} << 20);
    ASSERT_EQ(sparse.bytes.size(), 64u * 1024);
    EXPECT_EQ(sparse.bytes.substr(0, 5), std::string("head\0", 5));
}

// Another file system mounted inside the tree (here a bind mount of a folder of the same one, on
// the same device) is listed, and neither entered nor copied.
TEST(FileTree, AMountInsideTheTreeIsListedButNotEntered) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const ScratchDir tmp;
    const ScratchDir outside;
    write_file(outside.fs_path() / "secret", "secret");
    std::filesystem::create_directories(tmp.fs_path() / "mount");
    if (::mount(outside.path().c_str(), (tmp / "mount").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "the system refused the bind mount: " << std::strerror(errno);
    }
    const auto copied = platform::copy_tree(tmp.path(), WIDE_COPY_BOUNDS);
    ::umount((tmp / "mount").c_str());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied.value().entries.size(), 1u);
    EXPECT_EQ(copied.value().entries[0].path, "mount");
    EXPECT_EQ(copied.value().entries[0].unentered,
              platform::TreeEntry::Unentered::other_file_system);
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
