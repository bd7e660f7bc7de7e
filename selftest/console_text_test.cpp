// Text for a console that takes UTF-16: UTF-8 decoded with U+FFFD for what is invalid, sequences
// cut between two writes completed, and bytes left to the caller when the handle is no console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace {

using platform::ConsoleHandle;
using platform::ConsoleWrite;

// Checks how UTF-8 bytes become UTF-16 console writes without touching a real console. The fake
// console gives itself out as the handle, collects accepted text in one string, and has one switch
// for being a console and another for failing writes. The tests decode through a ConsoleText
// directly or pass both objects to write_console_text, then compare the result code and the
// collected text.
class TextConsole final : public platform::Console {
  public:
    bool is_console = true;
    bool fails = false;
    std::u16string written;

    ConsoleHandle standard_output() override { return this; }
    ConsoleHandle standard_error() override { return this; }
    std::optional<std::uint16_t> text_attribute(ConsoleHandle) override { return std::nullopt; }
    bool set_text_attribute(ConsoleHandle, std::uint16_t) override { return false; }
    bool has_console_mode(ConsoleHandle) override { return is_console; }
    platform::FileType file_type(ConsoleHandle) override { return platform::FileType::character; }
    std::optional<std::u16string> file_name(ConsoleHandle) override { return std::nullopt; }
    bool takes_utf16_text(ConsoleHandle) override { return is_console; }
    bool write_text(ConsoleHandle, std::u16string_view text) override {
        if (fails) return false;
        written += text;
        return true;
    }
};

// The number of U+FFFD marks depends on how far a sequence could still have become valid. E2 9C is
// a proper beginning and yields one mark; C0 can start nothing and AF is a stray continuation, so
// they yield two. After F4 no second byte above 8F is allowed, so F4 90 80 80 yields four.
TEST(ConsoleText, DecodesUtf8ReplacingEachInvalidPartOnce) {
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9 \xE2\x9C\x93", u"caf\u00E9 \u2713"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xE2\x9C"
         "x",
         u"\uFFFDx"},                                       // cut short inside the text
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        platform::ConsoleText text;
        EXPECT_EQ(text.decode(c.bytes), c.text) << c.bytes;
    }
}

TEST(ConsoleText, ASequenceCutBetweenTwoWritesIsCompletedByTheSecond) {
    TextConsole console;
    platform::ConsoleText text;
    const std::string check = "\xE2\x9C\x93";
    // Only E2 of E2 9C 93 arrives here, and the result is still written although the character is
    // incomplete. The same ConsoleText must serve all three calls, as it carries the cut bytes.
    EXPECT_EQ(platform::write_console_text(console, &console, text, "ok " + check.substr(0, 1)),
              ConsoleWrite::written);
    EXPECT_EQ(platform::write_console_text(console, &console, text, check.substr(1, 1)),
              ConsoleWrite::written);
    EXPECT_EQ(platform::write_console_text(console, &console, text, check.substr(2) + "!"),
              ConsoleWrite::written);
    EXPECT_EQ(console.written, u"ok \u2713!");
}

TEST(ConsoleText, WhatIsNoConsoleGetsTheBytesAndAFailedWriteIsSaid) {
    TextConsole console;
    platform::ConsoleText text;
    console.is_console = false;
    EXPECT_EQ(platform::write_console_text(console, &console, text, "bytes"),
              ConsoleWrite::not_a_console);
    EXPECT_EQ(console.written, u"");
    // Without this the next call would return not_a_console again and never reach the failing
    // write.
    console.is_console = true;
    console.fails = true;
    EXPECT_EQ(platform::write_console_text(console, &console, text, "x"), ConsoleWrite::failed);
}

}  // namespace
