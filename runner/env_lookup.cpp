/*
 * Builds lookups as closures, so that text_lookup can wrap another lookup and put each value
 * through the check in text_value.
 */
#include "runner/env_lookup.h"

#include "platform/env.h"
#include "platform/utf8.h"

namespace runner {

EnvLookup process_environment() {
    return [](std::string_view name) { return platform::env_bytes(name); };
}

std::optional<std::string> text_value(const EnvLookup& env, std::string_view name) {
    std::optional<std::string> value = env(name);
    if (value && !platform::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

EnvLookup text_lookup(EnvLookup env) {
    // The closure owns its env, so it can outlive the caller's.
    return [env = std::move(env)](std::string_view name) { return text_value(env, name); };
}

}  // namespace runner
