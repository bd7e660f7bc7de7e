// The user's home directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The home directory by the platform's usual rule, from variables read through `env`, so that
// the caller decides where the environment comes from.
std::optional<std::string> home_directory(
    const std::function<std::optional<std::string>(std::string_view name)>& env);

}  // namespace platform
