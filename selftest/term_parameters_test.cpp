// The parameter language of capability strings, and the removal of padding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/term/parameters.h"

using runner::term::drop_padding;
using runner::term::expand_parameters;

namespace {

// One row of the table: the capability is expanded with these parameters and must give exactly the
// expected text.
struct Expansion {
    const char* capability;
    // May be shorter than the capability refers to; a missing parameter reads as 0, as "%p3%d"
    // with one parameter shows.
    std::vector<int> parameters;
    std::string expected;
};

}  // namespace

TEST(TermParameters, ExpandsTheLanguage) {
    // Some rows worked through: %c writes 0 as byte 0x80 and keeps the low byte of 300, which is
    // 44, a comma. In %:-5d the colon marks the minus as a flag, since a bare %- subtracts. A
    // precision cancels zero padding, so %05.3d of 42 gives two spaces and 042. Arithmetic wraps
    // at 32 bits, and dividing by zero gives 0. In "%p1%i%d%p2%d" the 3 is pushed before %i raises
    // the parameters, so it prints as 3 while the second prints as 5.
    const Expansion cases[] = {
        {"\x1b[3%p1%dm", {1}, "\x1b[31m"},
        {"plain text", {}, "plain text"},
        {"x%%y", {}, "x%y"},
        {"%p1%c|%p2%c|%p3%c", {65, 0, 300}, std::string("A|\x80|,")},
        {"%p9%p8%p7%p6%p5%p4%p3%p2%p1%d%d%d%d%d%d%d%d%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "123456789"},
        {"%p3%d", {1}, "0"},
        {"%'x'%c%'%'%c%'0'%d", {}, "x%48"},
        {"%{0}%d%{42}%d%{4294967295}%d", {}, "042-1"},
        // printf conversions with flags, width and precision
        {"%p1%:-5d|%p1%#x|%p1% d|%p1%05.3d|%p1%x|%p1%o|%p1%X|%p1%02d|%p1%:+d",
         {42},
         "42   |0x2a| 42|  042|2a|52|2A|42|+42"},
        {"%p1%d|%p1%x|%p1%3d", {-5}, "-5|fffffffb| -5"},
        {"%p1%#d", {7}, "7"},
        // arithmetic, bits and logic: second popped is the left operand
        {"%p1%{3}%m%d|%p1%{2}%*%d|%p1%{1}%-%d|%p1%{2}%/%d|%p1%{2}%+%d", {5}, "2|10|4|2|7"},
        {"%p1%{2}%&%d|%p1%{2}%|%d|%p1%{2}%^%d|%p1%!%d|%p1%~%d", {5}, "0|7|7|0|-6"},
        {"%p1%{2}%A%d|%p1%{0}%O%d|%p1%{2}%=%d|%p1%{2}%>%d|%p1%{2}%<%d", {5}, "1|1|0|1|0"},
        {"%p1%p2%/%d|%p1%p2%m%d", {7, 0}, "0|0"},
        {"%p1%{2147483647}%+%d|%{2147483648}%d", {1}, "-2147483648|-2147483648"},
        {"%p1%{2147483647}%+%{1}%/%d", {1}, "-2147483648"},
        // %i adds one to the first two parameters only
        {"%i%p1%d;%p2%d;%p3%d", {3, 4, 5}, "4;5;5"},
        {"%p1%i%d%p2%d", {3, 4}, "35"},
        // variables: dynamic ones start at 0 in every expansion
        {"%p1%Pa%gb%d%ga%d%p2%PZ%gZ%d", {7, 9}, "079"},
        // conditionals, else-if chains, nesting and a missing terminator
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {1}, "one"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {3}, "other"},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;.", {1, 0}, "B."},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;.", {0, 1}, "C."},
        {"%?%p1%t%'%'%c%e%'e'%c%;", {0}, "e"},
        {"%?%p1%tyes%eno", {0}, "no"},
        // the sequences real colour descriptions use
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {12}, "\x1b[94m"},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
         {200},
         "\x1b[38;5;200m"},
        {"\x1b[0%?%p6%t;1%;%?%p2%t;4%;%?%p1%p3%|%t;7%;m", {}, "\x1b[0m"},
    };
    for (const auto& c : cases) {
        auto result = expand_parameters(c.capability, c.parameters);
        // Fatal because value() below needs a result; error() is evaluated only when the check
        // fails, as the message is built only then.
        ASSERT_TRUE(result.has_value()) << c.capability << ": " << result.error().message;
        EXPECT_EQ(result.value(), c.expected) << c.capability;
    }
}

// Upper-case variables live in the caller's StaticVariables and carry over between calls that
// share it; lower-case ones do not.
TEST(TermParameters, StaticVariablesLastAcrossExpansions) {
    // The braces set every variable to zero before first use.
    runner::term::StaticVariables statics{};
    const std::vector<int> one{5};
    ASSERT_TRUE(expand_parameters("%p1%PA", one, statics).has_value());
    auto later = expand_parameters("%gA%d%ga%d", {}, statics);
    ASSERT_TRUE(later.has_value());
    // The 5 is A, stored by the first call; the 0 is lower-case a, which nothing has set.
    EXPECT_EQ(later.value(), "50");
    // Without a StaticVariables argument the call does not see the 5 stored above.
    EXPECT_EQ(expand_parameters("%gA%d", {}).value(), "0");
}

TEST(TermParameters, ReportsErrorsInsteadOfGuessing) {
    const std::vector<int> one{1};
    // The failures are of several kinds: popping an empty stack (%d, %t, %!), an operator with one
    // operand (%p1%+), text that ends inside a sequence (%p1%10, %{12), a bad parameter or
    // variable name (%p0, %P1), and constants, widths or precisions that are too large.
    const char* cases[] = {
        "%",         "%d",         "%p1%+%d", "%z",    "%p0",
        "%pa",       "%P",         "%P1",     "%g!",   "%'x",
        "%'",        "%{12",       "%{}",     "%{-3}", "%{99999999999}",
        "%p1%1025d", "%p1%.2000d", "%p1%5",   "%p1%s", "%p1%l",
        "%t",        "%p1%10",     "%p1%:-",  "%!",
    };
    for (const char* capability : cases) {
        auto result = expand_parameters(capability, one);
        EXPECT_FALSE(result.has_value()) << capability;
        // The check above does not stop the test, so this guard keeps error() from being called on
        // a success.
        if (!result.has_value()) {
            EXPECT_FALSE(result.error().message.empty()) << capability;
        }
    }
}

TEST(TermParameters, HostileStringsStayBounded) {
    // Deep nesting is counted, not recursed into.
    std::string deep;
    // The first condition is false, so the rest is skipped while the 99999 conditionals inside it
    // are still tracked. None is closed, which is allowed, so the expansion succeeds.
    for (int i = 0; i < 100000; ++i) deep += "%?%{0}%t";
    deep += "x";
    EXPECT_TRUE(expand_parameters(deep, {}).has_value());

    std::string pushes;
    // Nothing pops these values, so the stack must hit its limit and report an error.
    for (int i = 0; i < 5000; ++i) pushes += "%p1";
    EXPECT_FALSE(expand_parameters(pushes, std::vector<int>{1}).has_value());

    std::string wide;
    // Each width is accepted alone, but together they ask for 200000 characters, so the limit has
    // to apply to the whole output.
    for (int i = 0; i < 200; ++i) wide += "%p1%1000d";
    auto result = expand_parameters(wide, std::vector<int>{1});
    EXPECT_FALSE(result.has_value());
}

TEST(TermParameters, DropsPaddingLikeTheTerminalOutputRoutine) {
    // In "$<1.2.3>" the number ends at 1.2, the second point is taken as the closing character,
    // and "3>" remains as text. In "$<5*x>" the x closes the request in the same way and leaves
    // ">". A number may start with its point, as in "$<.5>".
    const std::pair<const char*, const char*> cases[] = {
        {"a$<5>b", "ab"},
        {"a$<5.5*/>b$<5/*>c$<.5>d$<0>e", "abcde"},
        {"$<123456789012345>z", "z"},
        // anything after the number and marks closes the request, one character
        {"a$<5xb", "ab"},
        {"$<1.2.3>", "3>"},
        {"$<5*x>", ">"},
        // no number: text
        {"$<x>|$<>|$<*>|$", "$<x>|$<>|$<*>|$"},
        // unclosed at the end: text
        {"ab$<5", "ab$<5"},
        {"ab$<5*/", "ab$<5*/"},
        {"\x1b[31m", "\x1b[31m"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(drop_padding(in), out) << in;
}
