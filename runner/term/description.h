// A terminal description: the names, boolean flags, numbers and strings of one terminal, read
// from the compiled form that terminal description databases store.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner::term {

struct TerminalDescription {
    // The names from the header, split at '|' (the last is usually a long description).
    std::vector<std::string> names;
    // Only capabilities the description has: absent and cancelled ones are left out.
    std::map<std::string, bool, std::less<>> booleans;
    std::map<std::string, int, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> strings;

    bool flag(std::string_view name) const;
    std::optional<int> number(std::string_view name) const;
    const std::string* string(std::string_view name) const;
};

// Parses a compiled description: the legacy layout with 16-bit numbers (magic 0x11A) or the one
// with 32-bit numbers (magic 0x21E), optionally followed by an extended section of capabilities
// named in the file. Nothing when the bytes are not a well-formed description; a malformed
// extended section is ignored, since the standard part before it stands on its own.
std::optional<TerminalDescription> parse_description(std::string_view bytes);

}  // namespace runner::term
