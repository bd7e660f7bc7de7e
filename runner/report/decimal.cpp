/*
 * Turns durations and doubles into decimal text with std::to_chars, which ignores the locale, so
 * the decimal sign is a point everywhere. The duration texts go through duration_seconds first and
 * are then rounded.
 */
#include "runner/report/decimal.h"

#include <charconv>
#include <cmath>

namespace runner {

double duration_seconds(std::chrono::nanoseconds duration) {
    // The split keeps the large whole part apart from the fraction: 1500000000 ns gives 1 and
    // 500000000, hence 1.5.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto rest = duration - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

std::string shortest_decimal(double value) {
    // The comparison also catches negative zero, which would otherwise come out as "-0".
    if (!std::isfinite(value) || value == 0) return "0";
    // Large enough for the longest fixed form: 309 integer digits or 1074 fraction digits.
    char buffer[1200];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string fixed_decimal(double value, int decimals) {
    // NaN and infinities become zero but keep their decimals, "0.00" for two.
    if (!std::isfinite(value)) value = 0;
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Reached when the buffer is too small for the digits asked for.
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

std::string test_time_text(std::chrono::nanoseconds duration) {
    return fixed_decimal(duration_seconds(duration), 3) + "s";
}

std::string run_time_text(std::chrono::nanoseconds duration) {
    return fixed_decimal(duration_seconds(duration), 2) + "s";
}

}  // namespace runner
