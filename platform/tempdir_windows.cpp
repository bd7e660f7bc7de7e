#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/tempdir.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

// Removes one entry: a directory with what is in it, anything else (a link or a junction
// included) as itself, never followed. A read-only attribute is cleared first.
void remove_entry(const std::wstring& path) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            std::vector<std::wstring> names;
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") names.push_back(name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
            for (const std::wstring& name : names) remove_entry(path + L"\\" + name);
        }
    }
    if (directory) {
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

}  // namespace

void remove_tree(const std::string& path) noexcept {
    if (const auto wide = to_wide(path)) remove_entry(*wide);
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
