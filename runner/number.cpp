/*
 * Converts text to a std::uint64_t digit by digit and returns failures as reason texts that
 * callers can put into their own messages.
 */
#include "runner/number.h"

#include <limits>

namespace runner {

NumberReading read_u64(std::string_view text) {
    if (text.empty()) return {std::nullopt, NUMBER_EMPTY_REASON};
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    // A lone sign has no digits at all.
    if (digits.empty()) return {std::nullopt, NUMBER_INVALID_DIGIT_REASON};
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return {std::nullopt, NUMBER_INVALID_DIGIT_REASON};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, since unsigned arithmetic would wrap: 1844674407370955161
        // can still take the digit 5, giving the maximum, but not 6.
        if (value > (max - digit) / 10) return {std::nullopt, NUMBER_TOO_LARGE_REASON};
        value = value * 10 + digit;
    }
    return {value, {}};
}

}  // namespace runner
