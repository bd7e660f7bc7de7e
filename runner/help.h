// The help text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runner {

// The whole help text; `program` is the first argument as passed, nothing when there was none.
std::string help_text(std::optional<std::string_view> program);

}  // namespace runner
