// Strict reading of unsigned decimal numbers given on the command line or in the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

// The reasons a text is not an unsigned 64-bit decimal number, as shown inside error messages.
inline constexpr std::string_view NUMBER_EMPTY_REASON = "cannot parse integer from empty string";
inline constexpr std::string_view NUMBER_INVALID_DIGIT_REASON = "invalid digit found in string";
inline constexpr std::string_view NUMBER_TOO_LARGE_REASON =
    "number too large to fit in target type";

// A number read from text: the value, or the reason it could not be read (never both).
struct NumberReading {
    std::optional<std::uint64_t> value;
    std::string_view reason;  // one of the three reasons above when value is nothing
};

// Reads the whole text as decimal digits with at most one leading "+"; no spaces, no sign "-".
// Characters are taken left to right, so a value that overflows before a stray character is
// reported as too large.
NumberReading read_u64(std::string_view text);

}  // namespace runner
