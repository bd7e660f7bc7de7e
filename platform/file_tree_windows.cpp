#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_tree.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

// Appends what the folder `dir` holds, below `prefix`, and what its folders hold down to
// `depth_left` more levels. A reparse point (a link or a junction) is neither followed nor listed.
Expected<void> list_folder(const std::wstring& dir, const std::string& prefix,
                           std::size_t depth_left, std::vector<TreeEntry>& out) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return Unexpected(last_os_error());
    struct Named {
        std::wstring wide;
        std::string name;
        bool folder;
    };
    std::vector<Named> names;
    DWORD error = ERROR_SUCCESS;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        names.push_back(
            {name, wide_to_wtf8(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found) || (error = GetLastError()) != ERROR_NO_MORE_FILES);
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return Unexpected(IoError::from_os(static_cast<int>(error)));
    std::sort(names.begin(), names.end(),
              [](const Named& a, const Named& b) { return a.name < b.name; });
    for (const Named& entry : names) {
        out.push_back({prefix + entry.name, entry.folder, !entry.folder || depth_left > 0});
        if (!entry.folder || depth_left == 0) continue;
        if (Expected<void> listed = list_folder(dir + L"\\" + entry.wide, prefix + entry.name + "/",
                                                depth_left - 1, out);
            !listed) {
            return listed;
        }
    }
    return {};
}

}  // namespace

Expected<void> create_folders(const std::string& path) {
    auto wide = system_path(path);
    if (!wide) return Unexpected(wide.error());
    const std::wstring full = *wtf8_to_wide(path);
    // Each component in turn; one that exists as a folder is passed over. A drive ("C:") or the
    // start of a network path cannot be made and is passed over too.
    for (std::size_t end = full.find_first_of(L"\\/", 1);;
         end = full.find_first_of(L"\\/", end + 1)) {
        const std::wstring part = full.substr(0, end);
        const bool root = part.empty() || part.back() == L':' ||
                          part.find_first_not_of(L"\\/") == std::wstring::npos;
        if (!root && !CreateDirectoryW(system_path(part).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_ACCESS_DENIED) {
            return Unexpected(last_os_error());
        }
        if (end == std::wstring::npos) break;
    }
    const DWORD attributes = GetFileAttributesW(wide.value().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Unexpected(last_os_error());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Unexpected(IoError::of_kind(ErrorKind::NotADirectory));
    }
    return {};
}

Expected<std::vector<TreeEntry>> list_tree(const std::string& folder, std::size_t max_depth) {
    auto wide = system_path(folder);
    if (!wide) return Unexpected(wide.error());
    // In the extended form whatever its length, so that a tree deeper than MAX_PATH is listed too.
    std::vector<TreeEntry> entries;
    if (Expected<void> listed = list_folder(extended_path(wide.value()), "", max_depth, entries);
        !listed) {
        return Unexpected(listed.error());
    }
    return entries;
}

Expected<void> make_executable(const std::string&) { return {}; }

Expected<std::string> current_directory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
        if (n == 0) return Unexpected(last_os_error());
        if (n < path.size()) {
            path.resize(n);
            return path_from_system(path);
        }
        path.resize(n);
    }
}

}  // namespace platform
