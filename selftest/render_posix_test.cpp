// The plain and debug forms of values inside failure messages.
#include <gtest/gtest.h>

#include "runner/render.h"
#include "runner/unicode_tables.h"

namespace {

// Pins the exact text produced by runner::debug and runner::decode_utf8_lossy, and the answers of
// the character predicates is_printable and is_grapheme_extend. The text tests walk tables of
// input and expected output, with non-ASCII text spelled as UTF-8 bytes. The predicates are
// sampled directly, and the escapes expected from debug agree with them: a character that is not
// printable, or that extends a grapheme, comes out escaped. The tests share no state and can run
// in any order.
TEST(Render, DebugFormOfText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"it's", "\"it's\""},
        {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
        {std::string("nul\0end", 7), "\"nul\\0end\""},
        {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD\""},
        // Combining marks above U+02FF: escaped, whatever stands before them.
        {"e\xCC\x81", "\"e\\u{301}\""},
        {"\xE2\x80\x8D", "\"\\u{200d}\""},  // zero width joiner: a format character
        // Not printable: no-break space, line separator, byte order mark, private use,
        // unassigned, and an ill-formed byte (shown as the replacement character).
        {"\xC2\xA0", "\"\\u{a0}\""},
        {"\xE2\x80\xA8", "\"\\u{2028}\""},
        {"\xEF\xBB\xBF", "\"\\u{feff}\""},
        {"\xEE\x80\x80", "\"\\u{e000}\""},
        {"\xF1\x80\x80\x80x", "\"\\u{40000}x\""},
        {"\xC2\x85", "\"\\u{85}\""},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(runner::debug(text), expected) << text;
    }
}

TEST(Render, DebugFormsOfOptionalsErrorsAndStatuses) {
    using platform::ErrorKind;
    using platform::IoError;
    EXPECT_EQ(runner::debug(std::optional<std::string>()), "None");
    EXPECT_EQ(runner::debug(std::optional<std::string>("{\"v\":1}\n")),
              "Some(\"{\\\"v\\\":1}\\n\")");
    // Kind and message are both derived from the bare code, so this expects the POSIX meaning and
    // wording of code 2.
    EXPECT_EQ(runner::debug(IoError::from_os(2)),
              "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
    EXPECT_EQ(runner::debug(IoError::of_kind(ErrorKind::IsADirectory)), "Kind(IsADirectory)");
    EXPECT_EQ(runner::debug(IoError::with_message(ErrorKind::InvalidData, "bad \"x\"")),
              "Error { kind: InvalidData, message: \"bad \\\"x\\\"\" }");
    EXPECT_EQ(
        runner::debug(IoError::custom(ErrorKind::AlreadyExists, "too many temporary files exist")),
        "Custom { kind: AlreadyExists, error: \"too many temporary files exist\" }");
    // The outer kind repeats that of the wrapped error: code 13 gives PermissionDenied inside, and
    // the wrapper has to report the same.
    EXPECT_EQ(
        runner::debug(IoError::with_path("/tmp/.tmpAbC123", IoError::from_os(13))),
        "Custom { kind: PermissionDenied, error: PathError { path: \"/tmp/.tmpAbC123\", err: Os { "
        "code: 13, kind: PermissionDenied, message: \"Permission denied\" } } }");
    EXPECT_EQ(runner::debug(platform::ExitStatus{1, std::nullopt}), "ExitStatus(ExitStatus(1))");
    // The largest 32-bit code has to print unsigned, not as -1.
    EXPECT_EQ(runner::debug(platform::ExitStatus{4294967295u, std::nullopt}),
              "ExitStatus(ExitStatus(4294967295))");
    EXPECT_EQ(runner::debug(platform::ExitStatus{std::nullopt, 9}), "ExitStatus(Signal(9))");
}

// Each ill-formed sequence becomes one U+FFFD per maximal subpart: the longest start of a
// well-formed sequence, or a single byte that starts none.
TEST(Render, LossyDecodingReplacesEachMaximalSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    // In E0 80 AF the second byte cannot follow E0, so E0 is replaced alone, and 80 and AF start
    // nothing: three replacements. In F0 9F 98 F0 9F 98 80 the first three bytes are one truncated
    // start; decoding must resume at the second F0, or the intact character after it would be
    // lost.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"ascii\n", "ascii\n"},
        {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
        {"\x80", r},
        {"\xC0\xAF", r + r},                  // overlong lead bytes start nothing
        {"\xE0\x80\xAF", r + r + r},          // E0 needs A0..BF next
        {"\xED\xA0\x80", r + r + r},          // surrogates
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xE2\x82", r},                      // truncated: one subpart
        {"\xE2\x82x", r + "x"},
        {"\xF0\x9F\x98", r},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80"},
        {"\xF5\xFF", r + r},
        {"a\xC3", "a" + r},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(runner::decode_utf8_lossy(bytes), text) << runner::debug(bytes);
    }
}

TEST(Render, CharacterTablesMatchTheirDefinition) {
    // U+0301 counts as printable here although debug escapes it: that escape comes from the
    // grapheme test below, so the two predicates must stay separate.
    for (char32_t c : {U' ', U'a', U'~', U'\u00e9', U'\u4e2d', U'\U0001F600', U'\u0301'}) {
        EXPECT_TRUE(runner::is_printable(c)) << static_cast<unsigned>(c);
    }
    // The last two values are casts because a character literal cannot name a surrogate or
    // anything past U+10FFFF.
    for (char32_t c : {U'\u0000', U'\u007f', U'\u0085', U'\u00a0', U'\u00ad', U'\u2028', U'\u2029',
                       U'\u3000', U'\ufeff', U'\ue000', U'\U000E0001', U'\U0010FFFF',
                       char32_t(0xD800), char32_t(0x110000)}) {
        EXPECT_FALSE(runner::is_printable(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'\u0300', U'\u036f', U'\u200c', U'\ufe0f', U'\U000E0100'}) {
        EXPECT_TRUE(runner::is_grapheme_extend(c)) << static_cast<unsigned>(c);
    }
    // U+02FF lies just below U+0300, the first sample that extends, and U+200D just above U+200C,
    // so a table range that is off by one shows up here.
    for (char32_t c : {U'a', U'\u02ff', U'\u200d', U'\u4e2d'}) {
        EXPECT_FALSE(runner::is_grapheme_extend(c)) << static_cast<unsigned>(c);
    }
}

}  // namespace
