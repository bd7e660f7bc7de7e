#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_tree.h"
#include "platform/handle.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

// What is still allowed once part of a copy is made.
struct Budget {
    std::size_t entries;
    std::size_t total_bytes;
};

constexpr ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's open of a name relative to a folder held open, which the Win32 functions lack,
// looked up in ntdll (loaded in every process) when first needed.
struct RelativeOpen {
    using Create = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                    PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
    using ToError = ULONG(NTAPI*)(NTSTATUS);
    Create create = nullptr;
    ToError to_error = nullptr;
};

const RelativeOpen& relative_open() {
    static const RelativeOpen functions = [] {
        RelativeOpen found;
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr) return found;
        found.create = reinterpret_cast<RelativeOpen::Create>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtCreateFile")));
        found.to_error = reinterpret_cast<RelativeOpen::ToError>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        if (found.to_error == nullptr) found.create = nullptr;
        return found;
    }();
    return functions;
}

// Opens the entry `name` of the folder open as `dir` for reading, as itself: a reparse point (a
// link, a junction, a mount) is opened as such, never followed.
Expected<Handle> open_below(HANDLE dir, const std::wstring& name, bool folder) {
    const RelativeOpen& nt = relative_open();
    if (nt.create == nullptr) return Unexpected(IoError::of_kind(ErrorKind::Unsupported));
    UNICODE_STRING object{};
    object.Buffer = const_cast<wchar_t*>(name.c_str());
    object.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object.MaximumLength = object.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &object, OBJ_CASE_INSENSITIVE, dir, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    const ACCESS_MASK access =
        SYNCHRONIZE | FILE_READ_ATTRIBUTES | (folder ? FILE_LIST_DIRECTORY : FILE_READ_DATA);
    const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                          (folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    const NTSTATUS status = nt.create(&opened, access, &attributes, &io, nullptr, 0, SHARE_ALL,
                                      FILE_OPEN, options, nullptr, 0);
    if (status < 0) return Unexpected(IoError::from_os(static_cast<int>(nt.to_error(status))));
    return Handle(opened);
}

// Whether the entry open as `entry` is a reparse point, or cannot be told from one.
bool is_reparse_point(HANDLE entry) {
    FILE_BASIC_INFO basic{};
    return !GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) ||
           (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

struct Named {
    std::wstring wide;
    std::string name;
    bool folder;
};

// The files and folders of the folder open as `dir` (no reparse point), sorted by name; `most`
// of them at most, `more` set when there were others. Read into a buffer on the heap.
Expected<std::vector<Named>> folder_names(HANDLE dir, std::size_t most, bool& more) {
    std::vector<Named> names;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));  // aligned for the records
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
    while (!more && GetFileInformationByHandleEx(dir, request, buffer.data(), size)) {
        request = FileFullDirectoryInfo;
        const auto* bytes = reinterpret_cast<const char*>(buffer.data());
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L".." &&
                (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                if (names.size() == most) {
                    more = true;
                    break;
                }
                names.push_back({name, wide_to_wtf8(name),
                                 (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    if (!more && GetLastError() != ERROR_NO_MORE_FILES) return Unexpected(last_os_error());
    std::sort(names.begin(), names.end(),
              [](const Named& a, const Named& b) { return a.name < b.name; });
    return names;
}

// Reads the file open as `file` into `entry`: its first bytes, up to `most`, in bounded pieces.
void read_entry(HANDLE file, std::size_t most, TreeEntry& entry) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        entry.error = last_os_error();
        return;
    }
    entry.size = static_cast<std::uint64_t>(size.QuadPart);
    // Each piece lands in one buffer and only what was read is kept, so that a file holds no
    // more memory than its bytes.
    char piece[4096];
    while (entry.bytes.size() < most) {
        const auto wanted = static_cast<DWORD>(std::min(sizeof piece, most - entry.bytes.size()));
        DWORD n = 0;
        if (!ReadFile(file, piece, wanted, &n, nullptr)) {
            entry.error = last_os_error();
            break;
        }
        if (n == 0) break;
        entry.bytes.append(piece, n);
    }
}

// Appends what the folder open as `dir` holds, below `prefix`, and what its folders hold down to
// `depth_left` more levels.
Expected<void> copy_folder(HANDLE dir, const std::string& prefix, std::size_t depth_left,
                           const CopyBounds& bounds, Budget& budget, TreeCopy& out) {
    bool more = false;
    Expected<std::vector<Named>> names = folder_names(dir, budget.entries, more);
    if (!names) return Unexpected(names.error());
    if (more) out.entries_left_out = true;
    for (const Named& named : names.value()) {
        if (budget.entries == 0) {
            out.entries_left_out = true;
            return {};
        }
        TreeEntry entry;
        entry.path = prefix + named.name;
        entry.folder = named.folder;
        if (entry.folder && depth_left == 0) {
            --budget.entries;
            entry.unentered = TreeEntry::Unentered::depth;
            out.entries.push_back(std::move(entry));
            continue;
        }
        Expected<Handle> opened = open_below(dir, named.wide, named.folder);
        // What became a reparse point since it was listed is left out, as it would have been.
        if (opened && is_reparse_point(opened.value().get())) continue;
        --budget.entries;
        if (!opened) {
            if (entry.folder) entry.unentered = TreeEntry::Unentered::error;
            entry.error = opened.error();
            out.entries.push_back(std::move(entry));
            continue;
        }
        if (!entry.folder) {
            read_entry(opened.value().get(), std::min(bounds.file_bytes, budget.total_bytes),
                       entry);
            budget.total_bytes -= entry.bytes.size();
            out.entries.push_back(std::move(entry));
            continue;
        }
        const std::string below = entry.path + "/";
        out.entries.push_back(std::move(entry));
        if (Expected<void> copied =
                copy_folder(opened.value().get(), below, depth_left - 1, bounds, budget, out);
            !copied) {
            out.entries.back().unentered = TreeEntry::Unentered::error;
            out.entries.back().error = copied.error();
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

Expected<TreeCopy> copy_tree(const std::string& folder, const CopyBounds& bounds) {
    auto wide = system_path(folder);
    if (!wide) return Unexpected(wide.error());
    // In the extended form whatever its length, so that a tree deeper than MAX_PATH is copied
    // too; the folder itself as itself, never through a link or a junction in its place.
    const Handle dir(CreateFileW(
        extended_path(wide.value()).c_str(),
        SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!dir.valid()) return Unexpected(last_os_error());
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(dir.get(), FileBasicInfo, &basic, sizeof basic)) {
        return Unexpected(last_os_error());
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Unexpected(IoError::with_message(ErrorKind::NotADirectory, NOT_OWN_FOLDER));
    }
    TreeCopy copy;
    Budget budget{bounds.entries, bounds.total_bytes};
    if (Expected<void> copied = copy_folder(dir.get(), "", bounds.depth, bounds, budget, copy);
        !copied) {
        return Unexpected(copied.error());
    }
    return copy;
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
