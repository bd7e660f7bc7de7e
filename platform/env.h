// The process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The variable's value when it is set and is valid Unicode text (UTF-8 here); else nothing.
std::optional<std::string> env_text(std::string_view name);
// The variable's value as the environment holds it, whatever its bytes; nothing when unset.
std::optional<std::string> env_bytes(std::string_view name);
// Whether the variable is present at all, whatever its value.
bool env_present(std::string_view name);
void set_env(std::string_view name, std::string_view value);
void remove_env(std::string_view name);

// Every variable, in the order the environment lists them; values that are not valid Unicode
// are left out.
std::vector<std::pair<std::string, std::string>> env_entries();

// Whether two variable names denote the same variable on this platform.
bool same_env_name(std::string_view a, std::string_view b);

}  // namespace platform
