// Choosing the colour channel, the bytes a description channel writes, the console channel's
// attribute arithmetic through a fake console, and the terminal test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runner/term/console_channel.h"
#include "runner/term/description_channel.h"
#include "runner/term/terminal.h"
#include "selftest/test_support.h"
#include "term_test_support.h"

using namespace runner::term;
using platform::Console;
using platform::ConsoleHandle;
using platform::FileType;
using platform::system_console;
using runner::ByteSink;

namespace {

// A console that records what is done to it. `attribute` is what the screen buffer reports;
// nothing makes the console unreadable, and `settable` false makes changes fail.
class FakeConsole final : public Console {
  public:
    // An empty optional is what an unreadable console reports.
    std::optional<std::uint16_t> attribute;
    bool settable = true;
    bool console_mode = false;
    FileType type = FileType::disk;
    std::optional<std::u16string> name;
    // Recording is optional: with a null pointer the attribute changes still happen but leave no
    // trace.
    std::vector<std::string>* log = nullptr;

    // The fake's own address serves as the handle, so the attribute methods can check that the
    // caller passed on the handle it was given. Standard error is null, and a mix-up of the two
    // would fail those checks.
    ConsoleHandle standard_output() override { return this; }
    ConsoleHandle standard_error() override { return nullptr; }
    std::optional<std::uint16_t> text_attribute(ConsoleHandle handle) override {
        EXPECT_EQ(handle, this);
        return attribute;
    }
    bool set_text_attribute(ConsoleHandle handle, std::uint16_t value) override {
        EXPECT_EQ(handle, this);
        // The attempt is logged before `settable` is looked at, so a refused change shows in the
        // log as well.
        if (log != nullptr) log->push_back("attr " + std::to_string(value));
        if (!settable) return false;
        // The new value is stored, so a later read sees it, as on a real screen buffer.
        attribute = value;
        return true;
    }
    bool has_console_mode(ConsoleHandle) override { return console_mode; }
    FileType file_type(ConsoleHandle) override { return type; }
    std::optional<std::u16string> file_name(ConsoleHandle) override { return name; }
    // The fake turns down direct UTF-16 text, and the tests look for the written text in the byte
    // sink.
    bool takes_utf16_text(ConsoleHandle) override { return false; }
    bool write_text(ConsoleHandle, std::u16string_view) override { return false; }
};

// A stream that logs into the same list as the fake console, to show the order of events.
class LoggingSink final : public ByteSink {
  public:
    explicit LoggingSink(std::vector<std::string>& log) : log_(log) {}
    platform::Expected<void> write(std::string_view bytes) override {
        log_.push_back("write " + std::string(bytes));
        return {};
    }
    platform::Expected<void> flush() override {
        log_.push_back("flush");
        return {};
    }

  private:
    // Held by reference, so the list must outlive the sink, which the channel owns.
    std::vector<std::string>& log_;
};

// Each operation fails with BrokenPipe. The tests use it to tell the channels apart: a description
// channel hands the failure on, while a console channel does not let a failed flush spoil a colour
// request.
class FailingSink final : public ByteSink {
  public:
    platform::Expected<void> write(std::string_view) override {
        return platform::Unexpected(platform::IoError::of_kind(platform::ErrorKind::BrokenPipe));
    }
    platform::Expected<void> flush() override {
        return platform::Unexpected(platform::IoError::of_kind(platform::ErrorKind::BrokenPipe));
    }
};

TerminalDescription description_with(std::map<std::string, std::string> strings,
                                     std::optional<int> colors) {
    TerminalDescription d;
    d.names = {"test"};
    for (auto& [k, v] : strings) d.strings.emplace(k, v);
    // This asks whether a count was given, not whether it is above zero: 0 is stored, while
    // std::nullopt leaves "colors" out of the description.
    if (colors) d.numbers.emplace("colors", *colors);
    return d;
}

// In these strings %p1 pushes the first parameter and %d prints it in decimal, so setaf with
// colour 1 gives ESC [31m.
const std::map<std::string, std::string> kAnsi = {
    {"setaf", "\x1b[3%p1%dm"}, {"setab", "\x1b[4%p1%dm"}, {"sgr0", "\x1b[0m"}};

std::string esc(const std::string& rest) { return "\x1b" + rest; }

}  // namespace

TEST(TermChannel, ColourCountNeedsBothForegroundAndBackground) {
    EXPECT_EQ(colour_count(description_with(kAnsi, 8)), 8);
    EXPECT_EQ(colour_count(description_with(kAnsi, 256)), 256);
    EXPECT_EQ(colour_count(description_with(kAnsi, std::nullopt)), 0);
    // A count of 8 is not enough by itself: with setab missing the answer is 0, and the same holds
    // for setaf in the next line.
    EXPECT_EQ(colour_count(description_with({{"setaf", "x"}, {"sgr0", "y"}}, 8)), 0);
    EXPECT_EQ(colour_count(description_with({{"setab", "x"}}, 8)), 0);
    EXPECT_EQ(colour_count(msys_description()), 8);
}

TEST(TermChannel, ForegroundBytesAndTheBrightClamp) {
    struct Case {
        int colors;
        int colour;
        std::string expected;
    };
    // A colour below the count is used as it is: 9 of 16 gives "39". One at or above the count
    // loses 8 if it lies between 8 and 15, so 9 of 8 becomes 1. What still does not fit writes
    // nothing, such as 7 of 2, 16 of 8 or a negative number. The clamp follows the count and not a
    // fixed 8: with 9 colours, 8 stays 8 and 9 becomes 1.
    const Case cases[] = {
        {8, 1, esc("[31m")}, {8, 9, esc("[31m")}, {8, 15, esc("[37m")}, {8, 8, esc("[30m")},
        {8, 16, ""},         {8, -1, ""},         {16, 9, esc("[39m")}, {256, 12, esc("[312m")},
        {2, 1, esc("[31m")}, {2, 7, ""},          {2, 9, esc("[31m")},  {9, 8, esc("[38m")},
        {9, 9, esc("[31m")}, {0, 1, ""},
    };
    for (const auto& c : cases) {
        std::string bytes;
        // The sink fills `bytes`, so the string is declared first and outlives the channel.
        DescriptionChannel channel(description_with(kAnsi, c.colors),
                                   std::make_unique<term_test::MemorySink>(bytes));
        auto did = channel.set_foreground(c.colour);
        ASSERT_TRUE(did.has_value());
        EXPECT_EQ(bytes, c.expected) << c.colors << " colours, colour " << c.colour;
        // The returned flag says whether a colour sequence was written; an unsupported colour is
        // false but not an error.
        EXPECT_EQ(did.value(), !c.expected.empty());
    }
}

TEST(TermChannel, ResetUsesTheFirstOfSgr0SgrOp) {
    struct Case {
        std::map<std::string, std::string> strings;
        std::string expected;
    };
    // The first string present wins, in the order sgr0, sgr, op. For sgr the parameters are zeros,
    // so "B%p1%d%p9%d" gives "B00". The padding "$<5>" is dropped from op, and with none of the
    // three the reset writes nothing and returns false. No case has setaf or setab, so a reset
    // does not depend on colour support.
    const Case cases[] = {
        {{{"sgr0", "A"}, {"sgr", "B%p1%d"}, {"op", "C"}}, "A"},
        {{{"sgr", "B%p1%d%p9%d"}, {"op", "C"}}, "B00"},
        {{{"op", "C$<5>"}}, "C"},
        {{{"bold", "D"}}, ""},
    };
    for (const auto& c : cases) {
        std::string bytes;
        DescriptionChannel channel(description_with(c.strings, 8),
                                   std::make_unique<term_test::MemorySink>(bytes));
        auto did = channel.reset();
        ASSERT_TRUE(did.has_value());
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(did.value(), !c.expected.empty());
    }
}

TEST(TermChannel, WithoutBackgroundColourOnlyResetsAreWritten) {
    std::string bytes;
    DescriptionChannel channel(description_with({{"setaf", "\x1b[3%p1%dm"}, {"sgr0", "\x1b[m"}}, 8),
                               std::make_unique<term_test::MemorySink>(bytes));
    // Without setab the colour count is 0, so each request succeeds without writing, also 9, which
    // would be clamped to 1 if there were colours.
    for (int colour : {1, 2, 3, 6, 9}) {
        ASSERT_TRUE(channel.set_foreground(colour).has_value());
        ASSERT_TRUE(channel.write("w").has_value());
        ASSERT_TRUE(channel.reset().has_value());
    }
    // Five rounds leave five words, each followed by its reset and none preceded by a colour.
    EXPECT_EQ(bytes, "w" + esc("[m") + "w" + esc("[m") + "w" + esc("[m") + "w" + esc("[m") + "w" +
                         esc("[m"));
}

TEST(TermChannel, PaddingIsDroppedAndStaticVariablesPersist) {
    // The reset string prints the static variable A and then stores A plus 1. A starts at 0, so
    // the first reset writes 0 and the second 1, which works only if the channel keeps its
    // variables between calls.
    std::string bytes;
    DescriptionChannel channel(
        description_with(
            {{"setaf", "\x1b[3%p1%dm$<2*>"}, {"setab", "x"}, {"sgr0", "%gA%d%gA%{1}%+%PA"}}, 8),
        std::make_unique<term_test::MemorySink>(bytes));
    ASSERT_TRUE(channel.set_foreground(2).has_value());
    ASSERT_TRUE(channel.reset().has_value());
    ASSERT_TRUE(channel.reset().has_value());
    // The padding "$<2*>" after the colour leaves no bytes behind, and "01" comes from the two
    // resets.
    EXPECT_EQ(bytes, esc("[32m") + "01");
}

TEST(TermChannel, ExpansionAndWriteErrorsGoBackToTheCaller) {
    std::string bytes;
    // Both strings fail while being expanded: %z is no known operation, and %+ finds nothing on
    // the stack to add.
    DescriptionChannel broken(
        description_with({{"setaf", "%p1%z"}, {"setab", "x"}, {"sgr0", "%+"}}, 8),
        std::make_unique<term_test::MemorySink>(bytes));
    auto fg = broken.set_foreground(1);
    ASSERT_FALSE(fg.has_value());
    EXPECT_FALSE(fg.error().text.empty());
    EXPECT_FALSE(broken.reset().has_value());
    // Expansion comes before writing, so a string that fails to expand sends nothing to the
    // terminal.
    EXPECT_EQ(bytes, "");

    // Here the strings expand well and the sink fails instead; its error has to reach the caller
    // from each of the four calls.
    DescriptionChannel failing(description_with(kAnsi, 8), std::make_unique<FailingSink>());
    EXPECT_FALSE(failing.set_foreground(1).has_value());
    EXPECT_FALSE(failing.reset().has_value());
    EXPECT_FALSE(failing.write("x").has_value());
    EXPECT_FALSE(failing.flush().has_value());
}

// A reset that cannot be expanded is an error, but the next reset the description has still
// brings the terminal back to its default colours first.
TEST(TermChannel, AResetThatCannotBeExpandedFallsBackBeforeItsErrorGoesBack) {
    std::string bytes;
    DescriptionChannel channel(
        description_with({{"setaf", "<fg%p1%d>"}, {"setab", "x"}, {"sgr0", "%+"}, {"op", "<op>"}},
                         8),
        std::make_unique<term_test::MemorySink>(bytes));
    // The colour is set first so that there is something to undo, and "<fg2>" marks its place in
    // the output.
    ASSERT_TRUE(channel.set_foreground(2).has_value());
    const auto reset = channel.reset();
    // Writing the fallback does not turn the call into a success: the caller still gets the
    // expansion error of sgr0.
    ASSERT_FALSE(reset.has_value());
    EXPECT_FALSE(reset.error().text.empty());
    // With no sgr in the description, the fallback goes on from sgr0 to op.
    EXPECT_EQ(bytes, "<fg2><op>");
}

TEST(TermChannel, MakingTheChannelFollowsTermAndMsyscon) {
    const selftest::ScratchDir scratch;
    term_test::Layout eight;
    // In a compiled terminfo entry the capabilities are found by position. Number 13 is the colour
    // count, and -1 marks the others as absent.
    eight.numbers.assign(14, -1);
    eight.numbers[13] = 8;
    eight.strings.assign(361, std::nullopt);
    // String 39 is sgr0, 359 is setaf and 360 is setab, so the table needs 361 places. The
    // readable markers show in the output which string was used.
    eight.strings[39] = "<reset>";
    eight.strings[359] = "<fg%p1%d>";
    eight.strings[360] = "<bg%p1%d>";
    // An entry lies in a subdirectory named after the first letter of its name, hence "f/found"
    // and "b/broken".
    term_test::write_file(scratch.fs_path() / "f" / "found", term_test::build(eight));
    term_test::write_file(scratch.fs_path() / "b" / "broken", "garbage");

    SearchSettings search;
    search.terminfo = scratch.path();
    // With no system directories the search sees only the scratch directory, so entries installed
    // on the machine cannot change a case.
    search.system_directories = {};

    // Colour 9 comes out as 31 because the msys description has eight colours and 9 is clamped to
    // 1.
    const std::string msys_red = esc("[31m") + "w" + esc("[0m");
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;  // bytes for a red word; "console" for a console channel
    };
    // A readable entry for TERM wins over MSYSCON. If TERM is set but its entry is missing, broken
    // or has an empty name, MSYSCON equal to "mintty.exe" selects the msys description. The match
    // is exact, so "mintty" and "MINTTY.EXE" lead to the console. Without TERM the console is
    // chosen even when MSYSCON matches.
    const Case cases[] = {
        {{}, "console"},
        {{{"MSYSCON", "mintty.exe"}}, "console"},
        {{{"TERM", "found"}}, "<fg1>w<reset>"},
        {{{"TERM", "found"}, {"MSYSCON", "mintty.exe"}}, "<fg1>w<reset>"},
        {{{"TERM", "nowhere"}, {"MSYSCON", "mintty.exe"}}, msys_red},
        {{{"TERM", ""}, {"MSYSCON", "mintty.exe"}}, msys_red},
        {{{"TERM", "broken"}, {"MSYSCON", "mintty.exe"}}, msys_red},
        {{{"TERM", "nowhere"}}, "console"},
        {{{"TERM", "broken"}}, "console"},
        {{{"TERM", "nowhere"}, {"MSYSCON", "mintty"}}, "console"},
        {{{"TERM", "nowhere"}, {"MSYSCON", "MINTTY.EXE"}}, "console"},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        FakeConsole console;
        console.attribute = 0x07;
        std::string bytes;
        TerminalSettings settings = terminal_settings_from(term_test::env_of(c.env));
        // The search settings made from the case's variables are replaced by those that point at
        // the scratch directory.
        settings.search = search;
        auto channel =
            make_channel(settings, console, std::make_unique<term_test::MemorySink>(bytes));
        // The channel comes back through its base type, so the cast is what shows which kind was
        // made.
        const bool is_console = dynamic_cast<ConsoleChannel*>(channel.get()) != nullptr;
        EXPECT_EQ(is_console, c.expected == "console");
        ASSERT_TRUE(channel->set_foreground(9).has_value());
        ASSERT_TRUE(channel->write("w").has_value());
        ASSERT_TRUE(channel->reset().has_value());
        if (is_console) {
            // A console channel sets colours through the attribute, so only the word itself
            // reaches the stream.
            EXPECT_EQ(bytes, "w");
        } else {
            EXPECT_EQ(bytes, c.expected);
        }
    }
}

TEST(TermConsole, AttributeArithmetic) {
    // Colour numbers run red-green-blue, console bits blue-green-red.
    const std::pair<ConsoleColours, std::uint16_t> cases[] = {
        {{7, 0}, 0x07},  {{1, 0}, 0x04},  {{4, 0}, 0x01},  {{3, 0}, 0x06}, {{6, 0}, 0x03},
        {{9, 0}, 0x0C},  {{15, 0}, 0x0F}, {{7, 4}, 0x17},  {{1, 4}, 0x14}, {{0, 1}, 0x40},
        {{0, 12}, 0x90}, {{11, 9}, 0xCE}, {{8, 15}, 0xF8}, {{0, 0}, 0x00},
    };
    // Each pair is checked both ways, so a swap missing in one direction cannot hide behind the
    // other.
    for (const auto& [colours, attribute] : cases) {
        EXPECT_EQ(attribute_for(colours), attribute)
            << colours.foreground << "/" << colours.background;
        EXPECT_EQ(colours_from_attribute(attribute), colours) << attribute;
    }
    // The whole low byte must survive the round trip, since the attribute read from a console is
    // later rebuilt from its colours.
    for (unsigned a = 0; a < 256; ++a)
        EXPECT_EQ(attribute_for(colours_from_attribute(static_cast<std::uint16_t>(a))), a);
    // Bits above the two colour halves are not colours.
    EXPECT_EQ(colours_from_attribute(0x8017), (ConsoleColours{7, 4}));
}

TEST(TermConsole, GreyOnBlueComesBackAfterEveryColouredWord) {
    std::vector<std::string> log;
    FakeConsole console;
    console.attribute = 0x17;  // grey on blue
    console.log = &log;
    // The sink and the console log to the same list, which shows how text and attribute changes
    // interleave.
    ConsoleChannel channel(console, std::make_unique<LoggingSink>(log));
    // The attribute 0x17 has foreground 7 and background bit 1, which is blue and so colour 4.
    EXPECT_EQ(channel.defaults(), (ConsoleColours{7, 4}));
    for (int colour : {1, 2, 11}) {
        EXPECT_EQ(channel.set_foreground(colour).value(), true);
        ASSERT_TRUE(channel.write("w").has_value());
        EXPECT_EQ(channel.reset().value(), true);
    }
    EXPECT_EQ(console.attribute, 0x17);
    // Each attribute change comes after a flush, because text still buffered would otherwise
    // appear in the new colour. The background stays in the sum: 0x17 is 23, and red on blue is 4
    // + 16.
    const std::vector<std::string> expected = {
        "flush", "attr 20", "write w", "flush", "attr 23",  // red: 4 + 16
        "flush", "attr 18", "write w", "flush", "attr 23",  // green: 2 + 16
        "flush", "attr 30", "write w", "flush", "attr 23",  // bright yellow: 6 + 8 + 16
    };
    EXPECT_EQ(log, expected);
}

TEST(TermConsole, UnreadableOrUnsettableConsoleChangesNothing) {
    std::string bytes;
    FakeConsole console;  // not a console: nothing to read
    console.settable = false;
    ConsoleChannel channel(console, std::make_unique<term_test::MemorySink>(bytes));
    // With nothing to read, the channel falls back to colour 7 on black.
    EXPECT_EQ(channel.defaults(), (ConsoleColours{7, 0}));
    ASSERT_TRUE(channel.write("plain ").has_value());
    // A console that refuses the change gives the value false, not an error, so text can go on
    // uncoloured.
    EXPECT_EQ(channel.set_foreground(1).value(), false);
    ASSERT_TRUE(channel.write("text").has_value());
    EXPECT_EQ(channel.reset().value(), false);
    EXPECT_EQ(bytes, "plain text");
    EXPECT_EQ(console.attribute, std::nullopt);

    // Flush failures are not colour failures either.
    ConsoleChannel failing(console, std::make_unique<FailingSink>());
    // The flush before a colour change fails here, yet the call returns a value. Write errors are
    // left for the caller to meet when it writes.
    EXPECT_TRUE(failing.set_foreground(2).has_value());
    EXPECT_TRUE(failing.reset().has_value());
}

TEST(TermConsole, SystemConsoleStandInWritesOnlyPlainText) {
    std::string bytes;
    ConsoleChannel channel(system_console(), std::make_unique<term_test::MemorySink>(bytes));
#ifndef _WIN32
    // No console API here: white on black, and colour requests do nothing.
    EXPECT_EQ(channel.defaults(), (ConsoleColours{7, 0}));
    EXPECT_EQ(channel.set_foreground(1).value(), false);
    EXPECT_EQ(channel.reset().value(), false);
#endif
    // Plain text must reach the sink on every platform, so this check stands outside the
    // conditional part.
    ASSERT_TRUE(channel.write("ok").has_value());
    EXPECT_EQ(bytes, "ok");
}

TEST(TermTerminal, PseudoTerminalPipeNames) {
    // Only the part after the last backslash counts. It must begin with "msys-" or "cygwin-" in
    // small letters and contain "-pty". So the name ending in "\other" fails although an earlier
    // part would fit, and "x-msys-" fails for its start.
    const std::pair<std::u16string, bool> cases[] = {
        {u"\\msys-dd50a72ab4668b33-pty0-to-master", true},
        {u"\\cygwin-e022582115c10879-pty4-from-master", true},
        {u"\\Device\\NamedPipe\\msys-1234-pty0-to-master", true},
        {u"msys-1234-pty0-to-master", true},
        {u"\\msys-1234-pipe-0x12", false},
        {u"\\cygwin-pty", true},  // the prefix's own dash counts
        {u"\\msys-pty", true},
        {u"\\msys--pty", true},
        {u"\\MSYS-1234-pty0", false},
        {u"\\x-msys-1234-pty0", false},
        {u"\\msys-1234-pty0\\other", false},
        {u"", false},
    };
    // Copying the name into a narrow string only serves the failure message and suits these names,
    // which are ASCII.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(is_terminal_pipe_name(name), expected) << std::string(name.begin(), name.end());
}

TEST(TermTerminal, ConsoleOrEmulatorPipeOnly) {
    struct Case {
        bool console_mode;
        FileType type;
        std::optional<std::u16string> name;
        bool expected;
    };
    // Console mode alone is enough, with no name needed. Otherwise both the pipe type and a
    // fitting name are required: the same msys name on a disk file is no terminal, nor is a pipe
    // whose name cannot be read.
    const Case cases[] = {
        {true, FileType::character, std::nullopt, true},
        {false, FileType::pipe, u"\\msys-1234-pty0-to-master", true},
        {false, FileType::pipe, u"\\cygwin-1234-pty0-from-master", true},
        {false, FileType::pipe, u"\\some-other-pipe", false},
        {false, FileType::pipe, std::nullopt, false},
        {false, FileType::disk, u"\\msys-1234-pty0-to-master", false},
        {false, FileType::character, std::nullopt, false},
        {false, FileType::unknown, std::nullopt, false},
    };
    for (const auto& c : cases) {
        FakeConsole console;
        console.console_mode = c.console_mode;
        console.type = c.type;
        console.name = c.name;
        EXPECT_EQ(is_terminal(console), c.expected);
    }
}

#ifndef _WIN32
#include <unistd.h>

TEST(TermTerminal, PosixStandInCountsATerminalAsAConsole) {
    // The expected value is taken from isatty at run time, so the test holds both in a terminal
    // and with its output redirected.
    EXPECT_EQ(stdout_is_terminal(), isatty(STDOUT_FILENO) == 1);
}
#endif
