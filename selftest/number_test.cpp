/*
 * Checks read_u64 with one table in which a text gives either a value or one of three reasons. The
 * table compares with the reason constants themselves and would follow a change of their wording,
 * so a second test fixes the wording.
 */
#include "runner/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(ReadU64, AcceptsOnlyDecimalDigitsWithOneOptionalPlus) {
    const std::string empty(runner::NUMBER_EMPTY_REASON);
    const std::string invalid(runner::NUMBER_INVALID_DIGIT_REASON);
    const std::string too_large(runner::NUMBER_TOO_LARGE_REASON);
    // 18446744073709551615 is 2^64 - 1, the largest value that fits; one more is too large.
    // Leading zeros do not count towards the size, so the same number behind "+0" is still
    // accepted.
    const struct {
        // A std::string carries its length, so the case with a zero byte after the "1" reaches the
        // reader whole.
        std::string text;
        std::optional<std::uint64_t> value;
        std::string reason;
    } cases[] = {
        {"0", 0, ""},
        {"+0", 0, ""},
        {"007", 7, ""},
        {"+42", 42, ""},
        {"18446744073709551615", UINT64_MAX, ""},
        {"+018446744073709551615", UINT64_MAX, ""},
        {"", std::nullopt, empty},
        {"+", std::nullopt, invalid},
        {"-", std::nullopt, invalid},
        {"-0", std::nullopt, invalid},
        {"-1", std::nullopt, invalid},
        {"++1", std::nullopt, invalid},
        {"+-1", std::nullopt, invalid},
        {" 1", std::nullopt, invalid},
        {"1 ", std::nullopt, invalid},
        {"1_000", std::nullopt, invalid},
        {"0x10", std::nullopt, invalid},
        {"1e3", std::nullopt, invalid},
        {"\xef\xbc\x91", std::nullopt, invalid},  // a full-width digit one
        {std::string("1\0", 2), std::nullopt, invalid},
        {"18446744073709551616", std::nullopt, too_large},
        {"99999999999999999999", std::nullopt, too_large},
        {"184467440737095516150", std::nullopt, too_large},
        // Characters are read left to right: the first fault found is the one reported.
        {"99999999999999999999x", std::nullopt, too_large},
        {"x99999999999999999999", std::nullopt, invalid},
    };
    for (const auto& c : cases) {
        const runner::NumberReading reading = runner::read_u64(c.text);
        // The brackets make leading and trailing spaces visible in a failure.
        EXPECT_EQ(reading.value, c.value) << "[" << c.text << "]";
        EXPECT_EQ(reading.reason, c.reason) << "[" << c.text << "]";
    }
}

TEST(ReadU64, ReasonTexts) {
    EXPECT_EQ(runner::NUMBER_EMPTY_REASON, "cannot parse integer from empty string");
    EXPECT_EQ(runner::NUMBER_INVALID_DIGIT_REASON, "invalid digit found in string");
    EXPECT_EQ(runner::NUMBER_TOO_LARGE_REASON, "number too large to fit in target type");
}

}  // namespace
