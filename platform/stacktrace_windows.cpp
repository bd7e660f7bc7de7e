#include <windows.h>
// dbghelp.h needs the declarations of windows.h first.
#include <cxxabi.h>
#include <dbghelp.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/stacktrace.h"

namespace platform {

namespace {

struct Symbol {
    std::string name;
    std::uintptr_t start = 0;
};

// The function holding `address`, from the system's debug-information reader. It is loaded when
// the first name is wanted (most runs never need one) and is not thread-safe, hence the lock.
// Frames of code built without debug information it can read stay unknown.
std::optional<Symbol> find_symbol(std::uintptr_t address) {
    using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
    using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
    using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
    static std::mutex lock;
    static SymFromAddrFn from_address = nullptr;
    static bool loaded = false;
    const std::lock_guard guard(lock);
    if (!loaded) {
        loaded = true;
        HMODULE module = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return std::nullopt;
        const auto set_options = reinterpret_cast<SymSetOptionsFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "SymSetOptions")));
        const auto initialize = reinterpret_cast<SymInitializeFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "SymInitialize")));
        const auto from = reinterpret_cast<SymFromAddrFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "SymFromAddr")));
        if (set_options == nullptr || initialize == nullptr || from == nullptr) return std::nullopt;
        set_options(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        if (!initialize(GetCurrentProcess(), nullptr, TRUE)) return std::nullopt;
        from_address = from;
    }
    if (from_address == nullptr) return std::nullopt;
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 1024];
    auto* info = reinterpret_cast<SYMBOL_INFO*>(buffer);
    info->SizeOfStruct = sizeof(SYMBOL_INFO);
    info->MaxNameLen = 1024;
    DWORD64 displacement = 0;
    // A return address points just past the call; look the call itself up.
    if (!from_address(GetCurrentProcess(), address - 1, &displacement, info)) return std::nullopt;
    Symbol symbol;
    symbol.name.assign(info->Name, strnlen(info->Name, info->MaxNameLen));
    symbol.start = static_cast<std::uintptr_t>(info->Address);
    return symbol;
}

}  // namespace

std::string symbol_name(std::uintptr_t address) {
    const auto symbol = find_symbol(address);
    if (!symbol) return {};
    // A name the reader left in its mangled form is demangled here.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(symbol->name.c_str(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) return demangled.get();
    return symbol->name;
}

std::uintptr_t symbol_start(std::uintptr_t address) {
    const auto symbol = find_symbol(address);
    return symbol ? symbol->start : 0;
}

}  // namespace platform
