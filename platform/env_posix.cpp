/*
 * Reads and changes the environment through getenv, setenv and unsetenv, and lists it by walking
 * `environ` itself. Names are copied into a std::string first, since a string_view need not end in
 * the NUL these calls rely on.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/env.h"
#include "platform/utf8.h"

// With C's linkage, as <unistd.h> declares it where it does.
extern "C" char** environ;

namespace platform {

std::optional<std::string> env_text(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    // Copied at once, as a later change to the environment may invalidate getenv's pointer.
    return std::string(value);
}

std::optional<std::string> env_bytes(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool env_present(std::string_view name) {
    return std::getenv(std::string(name).c_str()) != nullptr;
}

// The final 1 replaces a value already set.
void set_env(std::string_view name, std::string_view value) {
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void remove_env(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

std::vector<std::pair<std::string, std::string>> env_entries() {
    std::vector<std::pair<std::string, std::string>> entries;
    // `environ` itself may be null, as after clearenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Searching from index 1 keeps a leading '=' in the name; "A=b=c" gives "A" and "b=c".
        const auto eq = text.find('=', 1);
        if (eq == std::string_view::npos) continue;
        const std::string_view value = text.substr(eq + 1);
        if (!is_valid_utf8(text.substr(0, eq)) || !is_valid_utf8(value)) continue;
        entries.emplace_back(std::string(text.substr(0, eq)), std::string(value));
    }
    return entries;
}

// Case counts: "Path" and "PATH" are two variables.
bool same_env_name(std::string_view a, std::string_view b) { return a == b; }

}  // namespace platform
