// What a tree's copy leaves out on Windows: a junction (a reparse point, as a link or a mount
// is), whether it stands inside the tree or in the tree's own place.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_tree.h"
#include "platform/fs.h"
#include "platform/wide_windows.h"
#include "selftest/copy_bounds.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

// Makes the folder `link` a junction to the folder `target`; whether the system made one.
bool make_junction(const std::string& link, const std::string& target) {
    const std::wstring wide_link = platform::system_path(link).value();
    if (!CreateDirectoryW(wide_link.c_str(), nullptr)) return false;
    HANDLE handle = CreateFileW(wide_link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::wstring print = platform::to_wide(target).value();
    const std::wstring substitute = L"\\??\\" + print;
    // The mount point's reparse data: the tag and its length, then the offsets and lengths of
    // the two names, and the names, each ending with a NUL.
    const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> data(8 + 8 + names);
    const auto put16 = [&data](std::size_t at, std::size_t value) {
        const auto v = static_cast<WORD>(value);
        std::memcpy(data.data() + at, &v, sizeof v);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, sizeof tag);
    put16(4, 8 + names);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made =
        DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                        static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    const DWORD attributes = GetFileAttributesW(wide_link.c_str());
    return made && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction to a folder outside is neither listed nor followed, so a copy never leaves the
// tree; a junction in the tree's own place is not followed either: the copy fails, and copies
// nothing.
TEST(FileTreeWindows, AJunctionIsNeitherListedNorFollowed) {
    const ScratchDir tmp, outside;
    write_file(outside.fs_path() / "secret", "secret");
    write_file(tmp.fs_path() / "kept", "kept");
    if (!make_junction(platform::join_path(tmp.path(), "junction"), outside.path())) {
        GTEST_SKIP() << "the system made no junction here";
    }
    ASSERT_EQ(platform::read_file(platform::join_path(tmp.path(), "junction\\secret")).value(),
              "secret")
        << "the junction does not lead to the folder outside";
    const auto copied = platform::copy_tree(tmp.path(), WIDE_COPY_BOUNDS);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied.value().entries.size(), 1u);
    EXPECT_EQ(copied.value().entries[0].path, "kept");
    EXPECT_EQ(copied.value().entries[0].bytes, "kept");
    const auto through =
        platform::copy_tree(platform::join_path(tmp.path(), "junction"), WIDE_COPY_BOUNDS);
    ASSERT_FALSE(through) << "the copy followed a junction to another folder";
    EXPECT_EQ(through.error().text, platform::NOT_OWN_FOLDER);
}

}  // namespace
}  // namespace selftest
