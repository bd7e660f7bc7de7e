// Looking environment variables up through one function: the entry passes the process's own
// environment, tests pass a table of their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// Looks an environment variable up: the bytes of its value, nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The lookup on the process's environment.
EnvLookup process_environment();

// A variable's value as text: nothing when it is unset or its value is not valid UTF-8, which is
// how most settings treat a value that is not Unicode text.
std::optional<std::string> text_value(const EnvLookup& env, std::string_view name);

// The same lookup, giving text only.
EnvLookup text_lookup(EnvLookup env);

}  // namespace runner
