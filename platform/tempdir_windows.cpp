#include <windows.h>

#include "platform/tempdir.h"
#include "platform/wide_windows.h"

namespace platform {

// CreateDirectoryW reports an existing name as ERROR_ALREADY_EXISTS, which the caller retries.
Expected<void> make_private_dir(const std::string& path) {
    const auto wide = to_wide(path);
    if (!wide) return Unexpected(IoError::with_message(ErrorKind::InvalidInput, "path is not valid UTF-8"));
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
