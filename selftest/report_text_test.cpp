// The escapers and renderings the reports are built from, each over a table of cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "runner/report/bench_text.h"
#include "runner/report/decimal.h"
#include "runner/report/json_escape.h"
#include "runner/report/xml_text.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// One row of an escaping table. Both members are std::string, which stores its length, so a row
// can hold an embedded NUL byte.
struct TextCase {
    std::string input;
    std::string expected;
};

TEST(JsonEscape, WritesEachByteAsTheTableSays) {
    const TextCase cases[] = {
        {"", ""},
        {"plain text / slash", "plain text / slash"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\dir\\file", "C:\\\\dir\\\\file"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"\x1b[31m", "\\u001b[31m"},
        {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
        {"nul\0here"s, "nul\\u0000here"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(runner::json_escape(c.input), c.expected) << c.input;
}

TEST(JsonEscape, EveryAsciiByteReadsBackUnchanged) {
    std::string all;
    // Stops at 127 because a single higher byte is not valid UTF-8 and the parser would reject it.
    // Any control character left unescaped would make the parse throw.
    for (int byte = 0; byte < 128; ++byte) all += static_cast<char>(byte);
    const auto parsed = nlohmann::json::parse("\"" + runner::json_escape(all) + "\"");
    EXPECT_EQ(parsed.get<std::string>(), all);
}

// Shortest means the fewest digits that still give the same double: 0.1 stays "0.1" instead of
// showing its binary remainder. Negative zero loses its sign, and 1e21 is spelled out with its 21
// zeros.
TEST(ShortestDecimal, IsTheShortestFixedFormThatReadsBack) {
    const struct {
        double value;
        std::string expected;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {1.5, "1.5"},
        {0.0123, "0.0123"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {120.0, "120"},
        {1e21, "1000000000000000000000"},
        {123456.789, "123456.789"},
    };
    for (const auto& c : cases) EXPECT_EQ(runner::shortest_decimal(c.value), c.expected) << c.value;
}

TEST(ShortestDecimal, ExtremesStayOutOfExponentFormAndReadBack) {
    // Exact comparison is intended: strtod must return the very same double for the largest, the
    // smallest normal and the smallest subnormal value, as well as for fractions that need many
    // digits.
    for (const double value : {DBL_MAX, DBL_MIN, 5e-324, 1.0 / 3.0, 2.0 / 3.0 * 1e-12, 9.87e200}) {
        const std::string text = runner::shortest_decimal(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    // The smallest subnormal shows how long the text can get: 323 zeros after the point, then a 5.
    // NaN and infinity become "0", as JSON has no number for them.
    EXPECT_EQ(runner::shortest_decimal(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(runner::shortest_decimal(std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(runner::shortest_decimal(std::numeric_limits<double>::infinity()), "0");
}

// The sum must keep single nanoseconds next to whole seconds, so 1s + 1ns reads 1.000000001.
// Single precision would round that to 1.
TEST(DurationSeconds, AddsWholeSecondsAndNanoseconds) {
    EXPECT_EQ(runner::shortest_decimal(runner::duration_seconds(12300us)), "0.0123");
    EXPECT_EQ(runner::shortest_decimal(runner::duration_seconds(1500ms)), "1.5");
    EXPECT_EQ(runner::shortest_decimal(runner::duration_seconds(1s + 1ns)), "1.000000001");
    EXPECT_EQ(runner::shortest_decimal(runner::duration_seconds(0ns)), "0");
    EXPECT_EQ(runner::shortest_decimal(runner::duration_seconds(100ns)), "0.0000001");
}

// Both texts round to the nearest step, and the carry may reach the seconds: 999ms is 0.999s for a
// test but 1.00s for a run. Long times stay in seconds, with no minutes or hours.
TEST(TimeText, TestsShowThreeDecimalsAndRunsTwo) {
    const struct {
        std::chrono::nanoseconds time;
        std::string test_text;
        std::string run_text;
    } cases[] = {
        {0ns, "0.000s", "0.00s"},    {12300us, "0.012s", "0.01s"},
        {1500ms, "1.500s", "1.50s"}, {61006ms, "61.006s", "61.01s"},
        {999ms, "0.999s", "1.00s"},  {3600s + 4ms, "3600.004s", "3600.00s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runner::test_time_text(c.time), c.test_text);
        EXPECT_EQ(runner::run_time_text(c.time), c.run_text);
    }
}

// Groups after the first are filled to three digits, so 1002003.04 gives 1,002,003.04 and not
// 1,2,3.04. Grouping ends at the billions, and whatever is above stays in one piece, as in
// 1234,000,000,000.00. Rounding has to come before the split, or 999.996 could not become
// 1,000.00.
TEST(GroupThousands, GroupsAndZeroFillsAfterTheFirstGroup) {
    const struct {
        double value;
        std::string expected;
    } cases[] = {
        {0.0, "0.00"},
        {5.5, "5.50"},
        {999.5, "999.50"},
        {1000.25, "1,000.25"},
        {12345.0, "12,345.00"},
        {1002003.04, "1,002,003.04"},
        {1234567.891, "1,234,567.89"},
        {1000000000.0, "1,000,000,000.00"},
        {1000000005.5, "1,000,000,005.50"},
        {1234000000000.0, "1234,000,000,000.00"},
        // A carry out of the decimals reaches the groups above.
        {999.996, "1,000.00"},
        {1999.999, "2,000.00"},
        {999999.999, "1,000,000.00"},
        {0.004, "0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(runner::group_thousands(c.value), c.expected) << c.value;
}

// The median is right-aligned in 14 characters: 1,234.50 gets six spaces and 3.00 gets ten. A
// longer one, such as the 18 characters of the last case, is written in full. The throughput part
// appears for 250 and is left out for 0.
TEST(BenchSummaryText, AlignsTheMedianAndAddsThroughputWhenMeasured) {
    EXPECT_EQ(runner::bench_summary_text({1234.5, 12.25, 0, 0}),
              "      1,234.50 ns/iter (+/- 12.25)");
    EXPECT_EQ(runner::bench_summary_text({3.0, 0.0, 0, 250}),
              "          3.00 ns/iter (+/- 0.00) = 250 MB/s");
    EXPECT_EQ(runner::bench_summary_text({123456789012.0, 1000.0, 0, 0}),
              "123,456,789,012.00 ns/iter (+/- 1,000.00)");
}

// A terminator is cut between "]]" and ">", so neither section contains it whole, and "<?xml" is
// cut after "<". Adjacent line feeds share one gap with no empty section between them, but text
// that starts or ends with one gets an empty section there. Tabs and carriage returns stay as they
// are.
TEST(CdataWrap, SplitsTerminatorsAndLineFeedsAcrossSections) {
    const TextCase cases[] = {
        {"", "<![CDATA[]]>"},
        {"plain", "<![CDATA[plain]]>"},
        {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
        {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        {"abc\n", "<![CDATA[abc]]>&#xA;<![CDATA[]]>"},
        {"\nabc", "<![CDATA[]]>&#xA;<![CDATA[abc]]>"},
        {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        {"say \"a\" & <b>", "<![CDATA[say \"a\" & <b>]]>"},
        {"\x1b[31mred", "<![CDATA[\xEF\xBF\xBD[31mred]]>"},
        {"tab\tcr\r", "<![CDATA[tab\tcr\r]]>"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(runner::cdata_wrap(c.input), c.expected) << c.input;
}

// An apostrophe can stay because the attributes are delimited by double quotes. Line feed, tab and
// carriage return become references, since a parser turns raw ones into spaces. U+FFFE and U+FFFF
// are barred from XML and replaced like the control bytes, while 0x7F is permitted and kept.
TEST(EscapeXmlAttribute, EscapesMarkupAndKeepsWhitespaceAsReferences) {
    const TextCase cases[] = {
        {"first_install_emits_primer", "first_install_emits_primer"},
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
        {"line\none\ttab\rcr", "line&#xA;one&#x9;tab&#xD;cr"},
        {"\x01\x1b\x7f", "\xEF\xBF\xBD\xEF\xBF\xBD\x7f"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(runner::escape_xml_attribute(c.input), c.expected) << c.input;
}

}  // namespace
