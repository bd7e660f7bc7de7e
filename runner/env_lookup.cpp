#include "runner/env_lookup.h"

#include "platform/env.h"

namespace runner {

EnvLookup process_environment() {
    return [](std::string_view name) { return platform::env_text(name); };
}

}  // namespace runner
