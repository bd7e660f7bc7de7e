// The Windows command-line rule, both halves: arguments quoted and joined split back unchanged,
// and hand-written command lines split as the C runtime splits them.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowsCommandLine, QuotedArgumentsSplitBackUnchanged) {
    const std::vector<std::wstring> awkward = {
        L"plain",
        L"",
        L" ",
        L"two words",
        L"tab\there",
        L"\t",
        L"line\nfeed",
        L"vertical\vtab",
        L"a\"quote",
        L"\"",
        L"\"\"",
        L"\\",
        L"\\\\",
        L"trailing\\",
        L"trailing with space\\",
        L"trailing with space\\\\\\",
        L"\\\"",
        L"back\\\\\"slashes",
        L"a\\\\\\\"b c",
        L"C:\\Program Files\\x\\",
        L"\\\\server\\share\\",
        L"no\\quote\\here",
        L"ünï cödé €𝄞",
        L"%PATH% ^& | < >",
    };
    for (const std::wstring program : {L"C:\\Program Files\\tool.exe", L"tool", L"dir\\"}) {
        ASSERT_TRUE(platform::is_quotable_program(program));
        std::vector<std::wstring> expected = {program};
        expected.insert(expected.end(), awkward.begin(), awkward.end());
        EXPECT_EQ(platform::split_command_line(platform::join_command_line(program, awkward)),
                  expected);
        // One at a time too, so that a failure names the argument.
        for (const std::wstring& arg : awkward) {
            const std::wstring line = platform::join_command_line(program, {arg});
            EXPECT_EQ(platform::split_command_line(line), (std::vector<std::wstring>{program, arg}))
                << "line: " << testing::PrintToString(line);
        }
    }
    EXPECT_EQ(platform::split_command_line(platform::join_command_line(L"tool", {})),
              std::vector<std::wstring>{L"tool"});
    EXPECT_FALSE(platform::is_quotable_program(L"a\"b.exe"));
}

TEST(WindowsCommandLine, SplitsLikeTheCRuntime) {
    struct Case {
        std::wstring line;
        std::vector<std::wstring> words;
    };
    const Case cases[] = {
        // The program name knows no escapes and ends at its closing quote or the first blank.
        {LR"("C:\dir\" x)", {LR"(C:\dir\)", L"x"}},
        {LR"(C:\a\b.exe  x)", {LR"(C:\a\b.exe)", L"x"}},
        // Backslashes are literal except before a quote: 2n give n and a delimiting quote, 2n+1
        // give n and a literal quote.
        {LR"(p a\\b "c d" e\"f "" g)", {L"p", LR"(a\\b)", L"c d", L"e\"f", L"", L"g"}},
        {LR"(p a\\\\"b c" d\\\"e)", {L"p", LR"(a\\b c)", LR"(d\"e)"}},
        // A doubled quote inside a quoted part is a literal quote; quoted parts join their word.
        {LR"(p "a""b" x"y z"w)", {L"p", L"a\"b", L"xy zw"}},
        // Blanks are spaces and tabs; an unterminated quote runs to the end.
        {L"p\t a\t\t\"b \\\\", {L"p", L"a", L"b \\\\"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::split_command_line(c.line), c.words)
            << "line: " << testing::PrintToString(c.line);
    }
}

}  // namespace
