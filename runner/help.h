// The help text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runner/settings_table.h"

namespace runner {

// The whole help text; `program` is the first argument as passed, nothing when there was none.
std::string help_text(std::optional<std::string_view> program);

// The options section of the help for these rows, those without an option and the hidden ones
// left out: one entry per option, its names from column 0 and its help re-flowed from column 24 in
// lines of at most 54 bytes (a longer word stands alone), each entry ending in a line feed.
std::string option_entries_text(std::span<const SettingRow> rows);

}  // namespace runner
