// The runner's command-line options as constant data: the parser, its repetition check and the
// help layout all read this one table.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace runner {

enum class OptionKind {
    flag,        // no value
    value,       // exactly one value
    repeatable,  // one value per occurrence, any number of occurrences
};

struct OptionEntry {
    char short_name = '\0';  // '\0' when the option has no one-letter form
    std::string_view long_name;
    std::string_view value_hint;  // shown in the help after the names
    OptionKind kind = OptionKind::flag;
    bool unstable = false;  // accepted only with -Z unstable-options
    bool hidden = false;    // accepted but left out of the help
    std::string_view description;

    bool takes_value() const { return kind != OptionKind::flag; }
    // The name used in messages about the option as a whole: the long name, else the letter.
    std::string_view display_name() const {
        return long_name.empty() ? std::string_view(&short_name, 1) : long_name;
    }
};

// Every option in help order, the hidden ones included.
std::span<const OptionEntry> option_table();

// The index in option_table() of the option with this long name or letter, if any.
std::optional<std::size_t> find_long_option(std::string_view name);
std::optional<std::size_t> find_short_option(char letter);

}  // namespace runner
