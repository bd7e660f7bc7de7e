#include "runner/term/console_channel.h"

#include <array>

namespace runner::term {

namespace {

// Colour numbers run red-green-blue from the low bit, console attributes blue-green-red; the
// table swaps the red and blue bits and is its own inverse.
constexpr std::array<std::uint16_t, 8> FOREGROUND_BITS = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<std::uint16_t, 8> BACKGROUND_BITS = {0, 64, 32, 96, 16, 80, 48, 112};
constexpr std::uint16_t FOREGROUND_INTENSITY = 8;
constexpr std::uint16_t BACKGROUND_INTENSITY = 128;

int colour_of(unsigned half) { return static_cast<int>((half & 8u) | FOREGROUND_BITS[half & 7u]); }

}  // namespace

ConsoleColours colours_from_attribute(std::uint16_t attribute) {
    return {colour_of(attribute), colour_of(static_cast<unsigned>(attribute) >> 4)};
}

std::uint16_t attribute_for(ConsoleColours colours) {
    unsigned attribute = FOREGROUND_BITS[static_cast<unsigned>(colours.foreground) & 7u];
    if (colours.foreground > 7) attribute += FOREGROUND_INTENSITY;
    attribute += BACKGROUND_BITS[static_cast<unsigned>(colours.background) & 7u];
    if (colours.background > 7) attribute += BACKGROUND_INTENSITY;
    return static_cast<std::uint16_t>(attribute);
}

ConsoleChannel::ConsoleChannel(platform::Console& console, std::unique_ptr<ByteSink> out)
    : console_(console), out_(std::move(out)) {
    if (auto attribute = console_.text_attribute(console_.standard_output()))
        defaults_ = colours_from_attribute(*attribute);
    current_ = defaults_;
}

platform::Expected<void> ConsoleChannel::write(std::string_view bytes) {
    return out_->write(bytes);
}

platform::Expected<void> ConsoleChannel::flush() { return out_->flush(); }

platform::Expected<bool> ConsoleChannel::set_foreground(int colour) {
    current_.foreground = colour;
    return apply();
}

platform::Expected<bool> ConsoleChannel::reset() {
    current_ = defaults_;
    return apply();
}

// Text already written must come out in the colour it was written in, so the stream is flushed
// before the attribute changes. Failures change nothing and are not errors: a redirected output
// simply stays plain.
bool ConsoleChannel::apply() {
    (void)out_->flush();
    return console_.set_text_attribute(console_.standard_output(), attribute_for(current_));
}

}  // namespace runner::term
