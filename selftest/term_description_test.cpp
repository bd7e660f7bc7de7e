// Reading compiled terminal descriptions: hand-built byte fixtures in both layouts, hostile
// files, and descriptions compiled by the system's `tic`.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/term/capability_names.h"
#include "runner/term/description.h"
#include "selftest/test_support.h"
#include "term_test_support.h"

using term_test::align;
using term_test::build;
using term_test::Layout;
using term_test::put16;
using term_test::put32;

using runner::term::parse_description;
using runner::term::TerminalDescription;

namespace {

// Positions of the capabilities the colour channel relies on.
constexpr int kAm = 1;
// Indexes into Layout::numbers, counted from zero; a description stores no names for its standard
// capabilities, only positions, so a wrong index here tests a different capability.
constexpr int kColors = 13;
constexpr int kPairs = 14;
constexpr std::size_t kBold = 27;
constexpr std::size_t kSgr0 = 39;
constexpr std::size_t kSgr = 131;
constexpr std::size_t kOp = 297;
constexpr std::size_t kSetaf = 359;
// The highest string index used here, so colour_layout sizes its string list to 361 entries and
// leaves every position in between absent.
constexpr std::size_t kSetab = 360;

// Builds the standard part that most tests here start from. Each list mixes set, absent (-1) and
// cancelled (-2) entries. The six strings assigned below are the exact number
// ReadsBothLayoutsByCapabilityName expects back, so adding one means changing that count too.
Layout colour_layout(bool wide) {
    Layout layout;
    layout.wide = wide;
    layout.booleans = {0, 1, 0, -2};  // bw off, am on, xsb off, xhp cancelled
    layout.numbers.assign(kPairs + 1, -1);
    layout.numbers[0] = 80;
    layout.numbers[2] = -2;  // lines cancelled
    // 70000 does not fit in 16 bits, so it survives only if the reader takes four bytes per number
    // in the wide layout; 8 fits the narrow one.
    layout.numbers[kColors] = wide ? 70000 : 8;
    // The wide value is the largest signed 32-bit number, which checks the upper end of the range.
    layout.numbers[kPairs] = wide ? 0x7FFFFFFF : 64;
    // build() turns each nullopt into offset -1 and adds nothing to the string table for it.
    layout.strings.assign(kSetab + 1, std::nullopt);
    layout.strings[kBold] = "\x1b[1m";
    layout.strings[kSgr0] = "\x1b[0m";
    // An empty string is present, not absent: it gets a real offset and a lone NUL in the table,
    // and the reader has to keep the two cases apart.
    layout.strings[kSgr] = "";
    layout.strings[kOp] = "\x1b[39;49m";
    layout.strings[kSetaf] = "\x1b[3%p1%dm";
    layout.strings[kSetab] = "\x1b[4%p1%dm";
    return layout;
}

// An extended section with one flag "AX", one number "U8" = 1 and one string "Ss" = "\x1b[ q".
std::string extended_section(bool wide) {
    // The value comes first and takes 5 bytes with its NUL. The names follow at bytes 5, 8 and 11,
    // and the whole table is 14 bytes long.
    std::string table = std::string("\x1b[ q") + '\0' + "AX" + '\0' + "U8" + '\0' + "Ss" + '\0';
    std::string out;
    put16(out, 1);
    put16(out, 1);
    put16(out, 1);
    // Four offsets follow: one for the value of the single string and three for the names of the
    // flag, the number and the string.
    put16(out, 4);
    put16(out, static_cast<int>(table.size()));
    out.push_back('\1');
    // Five 16-bit fields and one flag byte make 11 bytes, so one pad byte brings the number to an
    // even position. build() starts the section at an even position as well, so alignment within
    // this string matches alignment in the file.
    align(out);
    // The extended number has the same width as the standard ones, so it must follow the layout
    // chosen by the magic.
    wide ? put32(out, 1) : put16(out, 1);
    put16(out, 0);  // value of Ss
    // The base for names is byte 5 of the table, just after the value's NUL. Offsets 0, 3 and 6
    // therefore lead to "AX", "U8" and "Ss", in the order flags, numbers, strings.
    put16(out, 0);  // names, relative to the end of the values
    put16(out, 3);
    put16(out, 6);
    return out + table;
}

}  // namespace

// Runs the same checks on both number widths. A cancelled entry must look like an absent one to
// callers: false for a flag, nullopt for a number.
TEST(TermDescription, ReadsBothLayoutsByCapabilityName) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
        auto d = parse_description(build(colour_layout(wide)));
        ASSERT_TRUE(d.has_value());
        // The names field is one string, split at the '|' into its parts.
        EXPECT_EQ(d->names, (std::vector<std::string>{"fixture", "hand-built description"}));
        EXPECT_TRUE(d->flag("am"));
        EXPECT_FALSE(d->flag("bw"));
        EXPECT_FALSE(d->flag("xhp"));
        EXPECT_EQ(d->number("cols"), 80);
        EXPECT_EQ(d->number("lines"), std::nullopt);
        EXPECT_EQ(d->number("it"), std::nullopt);
        EXPECT_EQ(d->number("colors"), wide ? 70000 : 8);
        EXPECT_EQ(d->number("pairs"), wide ? 0x7FFFFFFF : 64);
        // string() returns a null pointer for an absent capability, so this fatal check has to
        // come before the first dereference.
        ASSERT_NE(d->string("setaf"), nullptr);
        EXPECT_EQ(*d->string("setaf"), "\x1b[3%p1%dm");
        EXPECT_EQ(*d->string("setab"), "\x1b[4%p1%dm");
        EXPECT_EQ(*d->string("sgr0"), "\x1b[0m");
        EXPECT_EQ(*d->string("sgr"), "");
        EXPECT_EQ(*d->string("op"), "\x1b[39;49m");
        EXPECT_EQ(*d->string("bold"), "\x1b[1m");
        EXPECT_EQ(d->string("cup"), nullptr);
        // Only present strings are stored: of the 361 positions in the layout, 355 are absent and
        // leave no entry.
        EXPECT_EQ(d->strings.size(), 6u);
    }
}

TEST(TermDescription, ExtendedSectionAddsNamesAndNeverDisturbsTheStandardPart) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
        Layout layout = colour_layout(wide);
        layout.extended = extended_section(wide);
        auto d = parse_description(build(layout));
        ASSERT_TRUE(d.has_value());
        EXPECT_TRUE(d->flag("AX"));
        EXPECT_EQ(d->number("U8"), 1);
        ASSERT_NE(d->string("Ss"), nullptr);
        EXPECT_EQ(*d->string("Ss"), "\x1b[ q");
        EXPECT_EQ(*d->string("setaf"), "\x1b[3%p1%dm");

        // A damaged extended section is dropped as a whole; the standard part stays.
        std::string good = build(layout);
        // The first cut removes the extended section entirely and each later one leaves one more
        // byte of it. In the 16-bit layout the section is 36 bytes long, which gives 36 damaged
        // files, the last lacking a single byte.
        for (std::size_t cut = good.size() - layout.extended.size(); cut < good.size(); ++cut) {
            auto partial = parse_description(good.substr(0, cut));
            ASSERT_TRUE(partial.has_value()) << "cut at " << cut;
            EXPECT_EQ(partial->number("colors"), wide ? 70000 : 8);
            EXPECT_EQ(partial->string("Ss"), nullptr);
        }
        std::string lying = good;
        // Byte 4 of the section is the low byte of its third count. Raising it from 1 to 127
        // promises far more offsets than the file holds, while the standard part stays untouched.
        lying[lying.size() - layout.extended.size() + 4] = '\x7F';  // string count 127
        auto d2 = parse_description(lying);
        ASSERT_TRUE(d2.has_value());
        // The flag and number counts are still right, yet U8 must be gone too, since nothing from
        // a damaged section may be kept in part.
        EXPECT_EQ(d2->number("U8"), std::nullopt);
        EXPECT_EQ(*d2->string("setab"), "\x1b[4%p1%dm");
    }
}

TEST(TermDescription, RejectsMalformedFilesWithoutReadingPastThem) {
    const std::string good = build(colour_layout(false));
    // Overwrites bytes in place and keeps the file length, so each case differs from the good file
    // only in the field it names.
    auto with = [&](std::size_t at, std::string bytes) {
        std::string out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    // A table with the single string ESC [ m takes 4 bytes. Dropping the NUL and lowering the size
    // to 3 keeps header and file length in agreement, so the missing terminator is the only thing
    // left to reject.
    Layout unterminated;
    unterminated.strings = {std::string("\x1b[m")};
    std::string no_nul = build(unterminated);
    no_nul.pop_back();                               // the table's last string loses its NUL
    no_nul[10] = static_cast<char>(no_nul[10] - 1);  // and the table size says so

    // The table for "x" is 2 bytes long, so offset 2 points exactly one byte past its end, the
    // smallest offset that is out of range.
    Layout past_end;
    past_end.strings = {std::string("x")};
    past_end.raw_offsets = std::vector<int>{2};
    // -1 means absent and -2 cancelled; -3 is the nearest negative offset with no meaning.
    Layout negative_offset;
    negative_offset.strings = {std::string("x")};
    negative_offset.raw_offsets = std::vector<int>{-3};

    // The offsets follow the 12-byte header of little-endian 16-bit fields: magic at 0, names size
    // at 2, boolean, number and string counts at 4, 6 and 8, table size at 10. The names begin at
    // byte 12. The bytes ff 7f read as 32767, more than the file can hold, and a names size of 3
    // covers just "fix", which has no NUL. Two-byte values are built with an explicit length
    // because some contain a zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"header cut short", good.substr(0, 11)},
        {"unknown magic", with(0, std::string("\x1a\x02", 2))},
        {"byte-swapped magic", with(0, std::string("\x01\x1a", 2))},
        {"negative names size", with(2, std::string("\xff\xff", 2))},
        {"absurd boolean count", with(4, std::string("\xff\x7f", 2))},
        {"absurd number count", with(6, std::string("\xff\x7f", 2))},
        {"absurd string count", with(8, std::string("\xff\x7f", 2))},
        {"absurd table size", with(10, std::string("\xff\x7f", 2))},
        {"names without NUL", with(2, std::string("\x03\x00", 2))},
        {"empty names", with(12, std::string("\0", 1))},
        {"string without NUL", no_nul},
        {"offset past the table", build(past_end)},
        {"negative offset other than absent or cancelled", build(negative_offset)},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(parse_description(bytes).has_value()) << what;

    // Every truncation of the standard part fails cleanly.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(parse_description(good.substr(0, cut)).has_value()) << "cut at " << cut;
}

// A file may list more capabilities than the reader has names for. The extra positions must be
// stepped over with their full size, or everything stored after them would be read from the wrong
// place.
TEST(TermDescription, UnknownTrailingPositionsAreSkipped) {
    Layout layout = colour_layout(false);
    // resize() keeps the first four flags and turns on those it adds. Of the four only "am" is on,
    // so bw, xsb and xhp account for the 3 subtracted below.
    layout.booleans.resize(60, 1);
    layout.numbers.resize(50, 5);
    layout.strings.resize(430, std::string("new"));
    auto d = parse_description(build(layout));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->booleans.size(), runner::term::boolean_capability_names().size() - 3);
    EXPECT_EQ(*d->string("setaf"), "\x1b[3%p1%dm");
    // box1 is the last known string name, so finding it shows that skipping starts right after it
    // and not before.
    EXPECT_EQ(*d->string("box1"), "new");
}

// Every standard capability, compiled by `tic` with a value that names it, must come back
// under that name: this pins down the position of each name in the three tables.
TEST(TermDescription, EveryCapabilityNameSitsAtItsCompiledPosition) {
    if (!term_test::have_tic()) GTEST_SKIP() << "tic is not installed";
    auto booleans = runner::term::boolean_capability_names();
    auto numbers = runner::term::number_capability_names();
    auto strings = runner::term::string_capability_names();
    std::string source = "allcaps|every capability,\n";
    for (auto name : booleans) source += "\t" + std::string(name) + ",\n";
    // Values start at 1 and differ for each number, so a swapped pair of names shows up as a wrong
    // value.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        source += "\t" + std::string(numbers[i]) + "#" + std::to_string(i + 1) + ",\n";
    // box1 would make tic rewrite acsc from it; it is the last name, so the count covers it.
    for (auto name : strings)
        if (name != "box1") source += "\t" + std::string(name) + "=S" + std::string(name) + ",\n";

    const selftest::ScratchDir scratch;
    ASSERT_TRUE(term_test::compile(scratch.fs_path(), source, "-a"));
    // tic files the entry under the first letter of its name, hence the directory "a".
    auto d = parse_description(term_test::read_file(scratch.fs_path() / "a" / "allcaps"));
    ASSERT_TRUE(d.has_value());
    for (auto name : booleans) EXPECT_TRUE(d->flag(name)) << name;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(d->number(numbers[i]), static_cast<int>(i + 1)) << numbers[i];
    for (auto name : strings) {
        if (name == "box1") continue;
        const std::string* value = d->string(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(*value, "S" + std::string(name));
    }
    // box1 was not compiled, so this count stands in for its check: with 414 names it sits at
    // position 413.
    EXPECT_EQ(strings.size(), 414u);
}

TEST(TermDescription, ReadsWhatTicWritesInBothLayouts) {
    if (!term_test::have_tic()) GTEST_SKIP() << "tic is not installed";
    struct Case {
        const char* what;
        const char* colors;  // a number past 16 bits makes tic choose the 32-bit layout
        int magic_high_byte;
        int expected_colors;
    };
    const Case cases[] = {
        {"16-bit numbers", "256", 0x01, 256},
        {"32-bit numbers", "65536", 0x02, 65536},
    };
    for (const auto& c : cases) {
        for (const char* options : {"", "-x"}) {
            SCOPED_TRACE(std::string(c.what) + " tic " + options);
            // A new directory for each of the four runs keeps a file from an earlier run from
            // being read in place of this one.
            const selftest::ScratchDir scratch;
            std::string source = std::string("probe|probe terminal,\n\tam, colors#") + c.colors +
                                 ", pairs#64, cols#80,\n"
                                 "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, sgr0=\\E(B\\E[m,\n"
                                 "\top=\\E[39;49m, bold=\\E[1m, Smulx=\\E[4:%p1%dm, XT, U8#1,\n";
            ASSERT_TRUE(term_test::compile(scratch.fs_path(), source, options));
            std::string bytes = term_test::read_file(scratch.fs_path() / "p" / "probe");
            ASSERT_GT(bytes.size(), 2u);
            // The magic is stored low byte first, so byte 1 tells 0x011A from 0x021E. Without this
            // check both cases could pass on the same layout.
            EXPECT_EQ(static_cast<unsigned char>(bytes[1]), c.magic_high_byte);
            auto d = parse_description(bytes);
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(d->names, (std::vector<std::string>{"probe", "probe terminal"}));
            EXPECT_TRUE(d->flag("am"));
            EXPECT_EQ(d->number("colors"), c.expected_colors);
            EXPECT_EQ(d->number("cols"), 80);
            EXPECT_EQ(*d->string("setaf"), "\x1b[3%p1%dm");
            EXPECT_EQ(*d->string("sgr0"), "\x1b(B\x1b[m");
            EXPECT_EQ(*d->string("op"), "\x1b[39;49m");
            // tic keeps names it does not know (Smulx, XT, U8) only with -x, so the same source
            // must yield them in one run and lack them in the other.
            const bool extended = std::string(options) == "-x";
            EXPECT_EQ(d->string("Smulx") != nullptr, extended);
            EXPECT_EQ(d->flag("XT"), extended);
            EXPECT_EQ(d->number("U8"), extended ? std::optional<int>(1) : std::nullopt);
        }
    }
}
