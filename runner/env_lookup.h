// Looking environment variables up through one function: the entry passes the process's own
// environment, tests pass a table of their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// Looks an environment variable up; nothing when it is unset or not valid Unicode text.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The lookup on the process's environment.
EnvLookup process_environment();

}  // namespace runner
