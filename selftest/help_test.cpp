/*
 * Checks the help output at two levels. Whole texts from help_text are split at the first line
 * feed: the usage line is compared with the program name passed in, the rest with a body cut out
 * of the approved baseline. The layout rules are then checked apart from the real options, by
 * passing made-up rows to option_entries_text and comparing exact strings. The baseline body is
 * read once and shared by the tests that need it.
 */
#include "runner/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/settings_table.h"
#include "selftest/test_support.h"

namespace {

using runner::OptionKind;
using runner::SettingRow;

// The help as the built suite prints it, from its approved baseline (the baseline test holds the
// suite's output to it): everything after the usage line, which names the program.
const std::string& expected_help_body() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the baseline is read once.
    static const std::string body = [] {
        const std::string baseline =
            selftest::read_file(selftest::SOURCE_DIR + "/selftest/baselines/help.approved.txt");
        const std::string out_marker = "---- stdout ----\n";
        const std::size_t out = baseline.find(out_marker);
        const std::size_t err = baseline.find("---- stderr ----\n");
        // A missing marker gives an empty body, which the whole-text test checks for before it
        // compares anything.
        if (out == std::string::npos || err == std::string::npos) return std::string();
        // The output marker is 17 bytes long, so with it at 10 and the error marker at 100, the
        // printed text starts at 27 and is 73 bytes long.
        const std::string printed =
            baseline.substr(out + out_marker.size(), err - out - out_marker.size());
        // Without a line feed, find gives npos, and adding 1 wraps to 0, so the text is kept
        // whole.
        return printed.substr(printed.find('\n') + 1);
    }();
    return body;
}

// Compares line by line first, so that a mismatch names the line, then as a whole.
void verify_same_text(const std::string& actual, const std::string& expected) {
    // The piece after the last line feed is kept even when empty: "a\n" gives two pieces and "a"
    // gives one, so a lost final line feed shows up in the sizes.
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t feed; (feed = text.find('\n', start)) != std::string::npos;) {
            lines.push_back(text.substr(start, feed - start));
            start = feed + 1;
        }
        lines.push_back(text.substr(start));
        return lines;
    };
    const auto a = split(actual);
    const auto e = split(expected);
    // Stops at the shorter text to stay within both vectors; surplus lines are reported by the
    // size check below.
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i) {
        EXPECT_EQ(a[i], e[i]) << "line " << i + 1;
    }
    EXPECT_EQ(a.size(), e.size());
    EXPECT_EQ(actual, expected);
}

TEST(HelpText, IsTheWholeTextByteForByte) {
    ASSERT_FALSE(expected_help_body().empty());
    verify_same_text(runner::help_text("primer_first_run"),
                     "Usage: primer_first_run [OPTIONS] [FILTERS...]\n" + expected_help_body());
}

// An absent name prints dots, while an empty one prints nothing and leaves two spaces in a row.
// Paths are neither shortened nor quoted, and the body must not vary with the name.
TEST(HelpText, UsageNamesTheProgramExactlyAsPassedOrDots) {
    const struct {
        std::optional<std::string_view> program;
        std::string first_line;
    } cases[] = {
        {std::nullopt, "Usage: ... [OPTIONS] [FILTERS...]\n"},
        {"", "Usage:  [OPTIONS] [FILTERS...]\n"},
        {"./build/primer_first_run", "Usage: ./build/primer_first_run [OPTIONS] [FILTERS...]\n"},
        {"C:\\dir with space\\primer_first_run.exe",
         "Usage: C:\\dir with space\\primer_first_run.exe [OPTIONS] [FILTERS...]\n"},
    };
    for (const auto& c : cases) {
        const std::string text = runner::help_text(c.program);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first_line);
        EXPECT_EQ(text.substr(text.find('\n') + 1), expected_help_body());
    }
}

// Every line of the help ends in a line feed and only the starts of long options end in a space.
TEST(HelpText, NoLineEndsInWhiteSpaceExceptALongOptionStandingAlone) {
    const std::string text = runner::help_text("p");
    // The loop sees only lines closed by a line feed, so an unclosed last line would go unchecked.
    ASSERT_EQ(text.back(), '\n');
    std::size_t start = 0;
    for (std::size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
        const std::string line = text.substr(start, feed - start);
        if (!line.empty() && line.back() == ' ') {
            // Searching backwards from position 0 can match only there, which makes this a prefix
            // test.
            EXPECT_EQ(line.rfind("        --", 0), 0u) << line;
            EXPECT_GE(line.size(), 24u) << line;
            // Position 10 is just past the eight spaces and two dashes. The first space from there
            // must be the last byte, so the line holds a long name and no value hint.
            EXPECT_EQ(line.find(' ', 10), line.size() - 1) << line;
        }
    }
}

// A made-up option; `help` must outlive the returned row.
SettingRow option(char short_name, std::string_view long_name, std::string_view value_hint,
                  std::string_view help, bool hidden = false) {
    return {.short_name = short_name,
            .long_name = long_name,
            .value_hint = value_hint,
            .kind = value_hint.empty() ? OptionKind::flag : OptionKind::value,
            .help = help,
            .hidden = hidden};
}

// The layout rules, each shown on a made-up option.
TEST(HelpLayout, FollowsTheColumnAndWrapRules) {
    // Descriptions start at column 24, and start_a fills exactly that: 8 spaces, 3 bytes of "--a"
    // and 13 more spaces.
    const std::string pad24(24, ' ');
    const std::string start_a = "        --a" + std::string(13, ' ');
    const std::string eleven_words = "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa";
    // Eleven words of 4 bytes and 10 spaces make 54, the widest description line that stays whole.
    // The 55 bytes of long_word are one too many.
    ASSERT_EQ(eleven_words.size(), 54u);
    const std::string long_word(55, 'x');
    // A '\0' short name means none, and its place stays blank, so long names line up at column 8.
    // A start is counted with one space after it: 12 letters give 8 + 2 + 12 + 1 = 23 and still
    // fit, 13 give 24 and push the description to the next line.
    const struct {
        const char* rule;
        char short_name;
        std::string long_name;
        std::string hint;
        std::string description;
        bool hidden;
        std::string expected;
    } cases[] = {
        {"short name only, a flag", 'x', "", "", "Short", false, "    -x                  Short\n"},
        {"short name only, a value", 'x', "", "HINT", "Short", false,
         "    -x HINT             Short\n"},
        {"short and long names with a value", 'x', "ab", "V", "Both", false,
         "    -x, --ab V          Both\n"},
        {"a start of 23 characters is padded", '\0', "abcdefghijkl", "", "Padded", false,
         "        --abcdefghijkl  Padded\n"},
        {"a start of 24 characters breaks the line", '\0', "abcdefghijklm", "", "Broken", false,
         "        --abcdefghijklm \n" + pad24 + "Broken\n"},
        {"a value hint reaching column 24 breaks the line", '\0', "abcdefghij", "VALUE", "Broken",
         false, "        --abcdefghij VALUE\n" + pad24 + "Broken\n"},
        {"a line of exactly 54 bytes stays whole, one more word wraps", '\0', "a", "",
         eleven_words + " b", false, start_a + eleven_words + "\n" + pad24 + "b\n"},
        {"a word longer than 54 bytes stands on a line of its own", '\0', "a", "",
         "short " + long_word + " tail", false,
         start_a + "short\n" + pad24 + long_word + "\n" + pad24 + "tail\n"},
        {"a long first word is not broken", '\0', "a", "", long_word + " x", false,
         start_a + long_word + "\n" + pad24 + "x\n"},
        {"surrounding white space is trimmed and runs of it collapse", '\0', "a", "",
         "  \n one \t two   three \n\n", false, start_a + "one two three\n"},
        {"each description line is re-flowed on its own", '\0', "a", "",
         "one\n            two three", false, start_a + "one\n" + pad24 + "two three\n"},
        {"blank description lines give no output line", '\0', "a", "", "first\n\n   \n\t\nsecond",
         false, start_a + "first\n" + pad24 + "second\n"},
        {"an empty description leaves the padded start", '\0', "a", "", "", false, start_a + "\n"},
        {"a hidden option is left out", '\0', "secret", "", "Hidden", true, ""},
    };
    for (const auto& c : cases) {
        // The row's views point into the strings of cases, which outlive it.
        const SettingRow opt = option(c.short_name, c.long_name, c.hint, c.description, c.hidden);
        EXPECT_EQ(runner::option_entries_text({&opt, 1}), c.expected) << c.rule;
    }
}

// "b" stands before "a" to show that nothing is sorted, and the hidden row between them must leave
// no blank line.
TEST(HelpLayout, EntriesFollowOneAnotherInTableOrder) {
    const SettingRow opts[] = {option('\0', "b", "", "Second"),
                               option('\0', "hidden", "", "x", true),
                               option('\0', "a", "", "First")};
    EXPECT_EQ(runner::option_entries_text(opts),
              "        --b             Second\n"
              "        --a             First\n");
}

}  // namespace
