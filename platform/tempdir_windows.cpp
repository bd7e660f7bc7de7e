#include <windows.h>

#include <string>

#include "platform/tempdir.h"
#include "platform/wide_windows.h"

namespace platform {

// The system's rule: TMP, TEMP, USERPROFILE, then the Windows folder; the path it gives is taken
// without checking that a directory stands there.
std::string os_temp_directory() {
    std::wstring wide(GetTempPathW(0, nullptr), L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(wide.size()), wide.data());
    if (length == 0 || length >= wide.size()) return ".";
    wide.resize(length);
    if (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    return from_wide(wide).value_or(".");
}

// CreateDirectoryW reports an existing name as ERROR_ALREADY_EXISTS, which the caller retries.
Expected<void> make_private_dir(const std::string& path) {
    const auto wide = to_wide(path);
    if (!wide)
        return Unexpected(
            IoError::with_message(ErrorKind::InvalidInput, "path is not valid UTF-8"));
    if (!CreateDirectoryW(wide->c_str(), nullptr)) return Unexpected(last_os_error());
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
