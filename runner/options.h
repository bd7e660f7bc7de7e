// Reading the command line against the options of the settings' rows (runner/settings_table.h):
// which options it gives, with their values, and its free arguments. It reads no environment and
// judges no value; the resolution does (runner/settings_resolution.h).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace runner {

// What the command line said about one row's option.
struct OptionOccurrences {
    std::size_t count = 0;
    std::vector<std::string> values;  // one per occurrence for an option that takes a value
};

struct CommandLine {
    std::vector<OptionOccurrences> options;  // parallel to SETTING_ROWS
    std::vector<std::string> free;           // the filters

    bool given(std::size_t row) const { return options[row].count > 0; }
};

// Reads the full argument list (the executable's name first, which is not read; an argument that
// is not valid Unicode text is nothing and makes the command line bad). Stops at the first
// argument that cannot be read, and checks repetitions only after every argument was read: the
// result is the command line, or the message of what is wrong with it (without "error: ").
std::variant<CommandLine, std::string> read_command_line(
    std::span<const std::optional<std::string>> args);

}  // namespace runner
