// The colour channel that writes a terminal description's escape sequences.
#pragma once

#include <memory>

#include "runner/byte_sink.h"
#include "runner/term/channel.h"
#include "runner/term/description.h"
#include "runner/term/parameters.h"

namespace runner::term {

// A channel that writes and flushes `out` but never colours.
std::unique_ptr<ColourChannel> make_uncoloured_channel(std::unique_ptr<ByteSink> out);

// The description used under an MSYS terminal emulator when no compiled one is found.
TerminalDescription msys_description();

// The number of colours a channel on `description` offers: `colors` when the description can
// set both foreground and background, else 0.
int colour_count(const TerminalDescription& description);

class DescriptionChannel final : public ColourChannel {
  public:
    DescriptionChannel(TerminalDescription description, std::unique_ptr<ByteSink> out);

    platform::Expected<void> write(std::string_view bytes) override;
    platform::Expected<void> flush() override;
    platform::Expected<bool> set_foreground(int colour) override;
    platform::Expected<bool> reset() override;

    const TerminalDescription& description() const { return description_; }
    int colours() const { return colours_; }

  private:
    platform::Expected<bool> emit(const std::string& capability, std::span<const int> parameters);

    TerminalDescription description_;
    int colours_;
    std::unique_ptr<ByteSink> out_;
    StaticVariables statics_{};
};

}  // namespace runner::term
