#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/handle.h"
#include "platform/tempdir.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

// Opens the entry at `path` itself: a link or a junction is opened as such, never followed.
Handle open_entry(const std::wstring& path, DWORD access) {
    return Handle(CreateFileW(
        path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Clears the read-only attribute of the entry open as `entry`, whose attributes `basic` holds.
void clear_read_only(HANDLE entry, FILE_BASIC_INFO basic) {
    if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    basic.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
}

// `path` without the prefix of the extended form, as the caller wrote it.
std::wstring ordinary_form(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

// What a removal left: the first entry that stayed, by its path, with why.
class Leftover {
  public:
    void note(const std::wstring& path, DWORD error) {
        if (!first_ && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            first_ = IoError::with_path(path_from_system(ordinary_form(path)),
                                        IoError::from_os(static_cast<int>(error)));
        }
    }
    Expected<void> result() const {
        if (first_) return Unexpected(*first_);
        return {};
    }

  private:
    std::optional<IoError> first_;
};

// Deletes the entry at `path` as itself (a file, an empty directory, a link or a junction), its
// read-only attribute cleared first. It goes when its handle closes.
void delete_entry(const std::wstring& path, Leftover& left) {
    const Handle entry = open_entry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (!entry.valid()) {
        left.note(path, GetLastError());
        return;
    }
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof basic)) {
        clear_read_only(entry.get(), basic);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
        left.note(path, GetLastError());
    }
}

// What a directory holds: the names of its directories, to be entered, and of everything else.
struct Listing {
    std::vector<std::wstring> directories;
    std::vector<std::wstring> others;
};

// The entries of the directory at `path`; nothing when no directory of its own stands there (a
// link or a junction to one is not entered). It is read through one handle, so that what is
// listed is what was checked, into a buffer on the heap. Its read-only attribute is cleared,
// which some file systems take to guard what is inside.
std::optional<Listing> list_directory(const std::wstring& path) {
    constexpr DWORD list = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
    Handle directory = open_entry(path, list | FILE_WRITE_ATTRIBUTES);
    if (!directory.valid()) directory = open_entry(path, list);
    if (!directory.valid()) return std::nullopt;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(directory.get(), FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::nullopt;
    }
    clear_read_only(directory.get(), basic);
    Listing listing;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));  // aligned for the records
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(directory.get(), request, buffer.data(), size)) {
        request = FileFullDirectoryInfo;
        const auto* bytes = reinterpret_cast<const char*>(buffer.data());
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                const bool own_directory =
                    (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                    (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
                (own_directory ? listing.directories : listing.others).push_back(name);
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return listing;
}

// One directory on the way down: how long the path to it is, and its directories not yet
// entered.
struct Level {
    std::size_t path_length;
    std::vector<std::wstring> directories;
};

// Removes the tree at `root` depth first without recursion: the stack of levels lives on the
// heap, and at most one handle is open at any moment, whatever the depth. Paths are in the
// extended form, so that a tree deeper than MAX_PATH goes too.
void remove_tree_at(std::wstring root, Leftover& left) {
    while (root.size() > 7 && root.back() == L'\\') root.pop_back();  // past "\\?\C:\"
    std::wstring path = root;
    std::vector<Level> levels;
    // Enters the directory at `path`, removing what is not a directory there at once; anything
    // but a directory of its own is removed as itself.
    const auto enter = [&](std::size_t parent_length) {
        std::optional<Listing> listing = list_directory(path);
        if (!listing) {
            delete_entry(path, left);
            path.resize(parent_length);
            return;
        }
        for (const std::wstring& name : listing->others) delete_entry(path + L"\\" + name, left);
        levels.push_back({parent_length, std::move(listing->directories)});
    };
    enter(root.size());
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.directories.empty()) {
            const std::size_t parent_length = level.path_length;
            levels.pop_back();
            delete_entry(path, left);
            path.resize(parent_length);
            continue;
        }
        const std::size_t length = path.size();
        path += L"\\" + level.directories.back();
        level.directories.pop_back();
        enter(length);
    }
}

}  // namespace

Handle hold_directory(const std::string& path) noexcept {
    const std::optional<std::wstring> wide = wtf8_to_wide(path);
    if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return Handle();
    try {
        return open_entry(extended_path(*wide), FILE_READ_ATTRIBUTES);
    } catch (...) {
        return Handle();
    }
}

// Handles are no scarce resource here, so the held one is only let go: the removal opens each
// entry by its path as itself, which a link or a junction put in its place cannot redirect.
Expected<void> remove_tree(const std::string& path, Handle held) noexcept {
    held.close();
    const std::optional<std::wstring> wide = wtf8_to_wide(path);
    if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) {
        return Unexpected(IoError::with_path(path, IoError::of_kind(ErrorKind::InvalidInput)));
    }
    try {
        Leftover left;
        remove_tree_at(extended_path(*wide), left);
        return left.result();
    } catch (...) {
        // Out of memory for the names: what is left stays, as after any other error.
        return Unexpected(IoError::with_path(path, IoError::of_kind(ErrorKind::OutOfMemory)));
    }
}

// The system's rule (TMP, TEMP, USERPROFILE, then the Windows folder), followed here rather than
// through GetTempPathW, which gives up on a value past MAX_PATH: the first variable that is set
// and not empty, made absolute, is taken without checking that a directory stands there.
std::string os_temp_directory() {
    for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
        const std::optional<std::string> value = env_bytes(name);
        if (!value || value->empty()) continue;
        const std::optional<std::wstring> wide = wtf8_to_wide(*value);
        if (!wide) continue;
        std::optional<std::wstring> made = full_path(*wide);
        if (!made) return *value;
        std::wstring& full = *made;
        if (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
        return path_from_system(full);
    }
    std::wstring windows(MAX_PATH, L'\0');
    const UINT n = GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
    if (n == 0 || n >= windows.size()) return ".";
    windows.resize(n);
    return path_from_system(windows);
}

// CreateDirectoryW reports an existing name as ERROR_ALREADY_EXISTS, which the caller retries.
Expected<void> make_private_dir(const std::string& path) {
    const Expected<std::wstring> wide = system_path(path);
    if (!wide) return Unexpected(wide.error());
    if (!CreateDirectoryW(wide.value().c_str(), nullptr)) return Unexpected(last_os_error());
    return {};
}

// The system's generator, looked up when first needed: it is only wanted after repeated name
// collisions, and programs then need not load its DLL at start.
bool os_random_bytes(void* buffer, std::size_t size) {
    using GenRandomFn = LONG(WINAPI*)(void*, void*, ULONG, ULONG);
    static const GenRandomFn gen_random = [] {
        HMODULE module = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return GenRandomFn{nullptr};
        FARPROC proc = GetProcAddress(module, "BCryptGenRandom");
        return reinterpret_cast<GenRandomFn>(reinterpret_cast<void (*)()>(proc));
    }();
    constexpr ULONG use_system_preferred_rng = 0x00000002;
    if (gen_random == nullptr || size > ULONG_MAX) return false;
    return gen_random(nullptr, buffer, static_cast<ULONG>(size), use_system_preferred_rng) >= 0;
}

}  // namespace platform
