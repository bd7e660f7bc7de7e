// The fixed-buffer text of the fault handlers and the panic report's header.
#include "platform/fixed_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FixedText, KeepsWhatFitsEndsInANulAndSaysWhetherAllFit) {
    // The size includes the NUL: the full text has 19 characters, so 20 holds it and 19 loses the
    // closing parenthesis. Size 13 cuts inside the second piece, after 12 characters, and size 1
    // leaves room for the NUL alone.
    const struct {
        std::size_t size;
        std::string expected;
        bool fits;
    } cases[] = {
        {1, "", false},
        {5, "SIGS", false},
        {24, "SIGSEGV (signal 11)", true},
        {20, "SIGSEGV (signal 11)", true},  // exactly the text and its NUL
        {19, "SIGSEGV (signal 11", false},
        {13, "SIGSEGV (sig", false},
    };
    for (const auto& c : cases) {
        char buffer[32];
        // The filler makes a write past `c.size` visible; the array is larger than the largest
        // size, so that byte exists in each case.
        std::memset(buffer, '#', sizeof buffer);
        platform::FixedText text(buffer, c.size);
        text.append("SIGSEGV");
        text.append(std::string_view(" (signal "));
        text.append_number(11);
        text.append(")");
        EXPECT_EQ(text.text(), c.expected) << c.size;
        // Reads up to the NUL, so a missing one would bring in filler.
        EXPECT_EQ(std::string(buffer), c.expected) << c.size;
        EXPECT_EQ(text.fits(), c.fits) << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer of " << c.size;
    }
}

TEST(FixedText, NumbersInBaseTenOrPaddedHexadecimal) {
    char buffer[64];
    platform::FixedText text(buffer, sizeof buffer);
    text.append_number(0);
    text.append(" ");
    // The largest 64-bit value, with 20 digits.
    text.append_number(18446744073709551615ull);
    text.append(" 0x");
    text.append_number(0xC0000005u, 16, 8);
    text.append(" 0x");
    // The width of 8 puts seven zeros before the 5.
    text.append_number(0x5u, 16, 8);
    EXPECT_EQ(text.text(), "0 18446744073709551615 0xc0000005 0x00000005");
    EXPECT_TRUE(text.fits());
}

}  // namespace
