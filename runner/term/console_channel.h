// The colour channel that colours through console text attributes instead of escape bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/console.h"
#include "runner/byte_sink.h"
#include "runner/term/channel.h"

namespace runner::term {

struct ConsoleColours {
    int foreground = 7;
    int background = 0;
    bool operator==(const ConsoleColours&) const = default;
};

// A console text attribute read as colour numbers: the three colour bits of each half through
// the colour table, the intensity bit as the bright forms 8 to 15.
ConsoleColours colours_from_attribute(std::uint16_t attribute);
// The text attribute that shows `colours`.
std::uint16_t attribute_for(ConsoleColours colours);

class ConsoleChannel final : public ColourChannel {
  public:
    // Reads the console's colours once, as the defaults every reset returns to; white on black
    // when standard output is not a console.
    ConsoleChannel(platform::Console& console, std::unique_ptr<ByteSink> out);

    platform::Expected<void> write(std::string_view bytes) override;
    platform::Expected<void> flush() override;
    platform::Expected<bool> set_foreground(int colour) override;
    platform::Expected<bool> reset() override;

    ConsoleColours defaults() const { return defaults_; }
    ConsoleColours current() const { return current_; }

  private:
    bool apply();

    platform::Console& console_;
    std::unique_ptr<ByteSink> out_;
    ConsoleColours defaults_;
    ConsoleColours current_;
};

}  // namespace runner::term
