// Beyond plain POSIX: dladdr, an extension of the GNU C library (the BSDs and macOS have it too),
// names the frames.
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "platform/stacktrace.h"

namespace platform {

std::string symbol_name(std::uintptr_t address) {
    Dl_info info{};
    // A return address points just past the call; look the call itself up.
    if (dladdr(reinterpret_cast<void*>(address - 1), &info) == 0 || info.dli_sname == nullptr) {
        return {};
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) return demangled.get();
    return info.dli_sname;
}

std::uintptr_t symbol_start(std::uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address - 1), &info) == 0) return 0;
    return reinterpret_cast<std::uintptr_t>(info.dli_saddr);
}

}  // namespace platform
