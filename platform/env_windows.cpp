// The environment through the ...EnvironmentVariableW family only: the C runtime's copy goes stale
// after SetEnvironmentVariableW and cannot hold an empty value.
#include <windows.h>

#include <string>

#include "platform/env.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

// The raw UTF-16 value, or nothing when the variable is not set.
std::optional<std::wstring> wide_value(std::string_view name) {
    const auto wide_name = to_wide(name);
    if (!wide_name || wide_name->empty() || wide_name->find(L'=', 1) != std::wstring::npos) {
        return std::nullopt;
    }
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);  // n counts the terminating NUL when the buffer was too small
    }
}

}  // namespace

std::optional<std::string> env_text(std::string_view name) {
    const auto value = wide_value(name);
    if (!value) return std::nullopt;
    return from_wide(*value);
}

// Values that are not Unicode keep their unpaired surrogates in the lossless form, so that
// set_env can put them back unchanged.
std::optional<std::string> env_bytes(std::string_view name) {
    const auto value = wide_value(name);
    if (!value) return std::nullopt;
    return wide_to_wtf8(*value);
}

bool env_present(std::string_view name) { return wide_value(name).has_value(); }

void set_env(std::string_view name, std::string_view value) {
    const auto wide_name = to_wide(name);
    const auto wide = wtf8_to_wide(value);
    if (!wide_name || !wide) return;
    SetEnvironmentVariableW(wide_name->c_str(), wide->c_str());
}

void remove_env(std::string_view name) {
    const auto wide_name = to_wide(name);
    if (!wide_name) return;
    SetEnvironmentVariableW(wide_name->c_str(), nullptr);
}

std::vector<std::pair<std::string, std::string>> env_entries() {
    std::vector<std::pair<std::string, std::string>> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return entries;
    for (const wchar_t* entry = block; *entry != L'\0';) {
        const std::wstring_view text(entry);
        entry += text.size() + 1;
        // A leading '=' belongs to the name (the per-drive current directories "=C:").
        const auto eq = text.find(L'=', 1);
        if (eq == std::wstring_view::npos) continue;
        auto name = from_wide(text.substr(0, eq));
        auto value = from_wide(text.substr(eq + 1));
        if (!name || !value) continue;
        entries.emplace_back(std::move(*name), std::move(*value));
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

bool same_env_name(std::string_view a, std::string_view b) {
    const auto wa = to_wide(a);
    const auto wb = to_wide(b);
    if (!wa || !wb) return a == b;
    return CompareStringOrdinal(wa->c_str(), static_cast<int>(wa->size()), wb->c_str(),
                                static_cast<int>(wb->size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform
