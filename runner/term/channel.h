// The colour channel: every console report writes through one of these on standard output.
#pragma once

#include <string_view>

#include "platform/io_error.h"

namespace runner::term {

// Colour numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white;
// 8 to 15 are the bright forms.
class ColourChannel {
public:
    virtual ~ColourChannel() = default;
    virtual platform::Expected<void> write(std::string_view bytes) = 0;
    virtual platform::Expected<void> flush() = 0;
    // Each returns whether it did anything; an error is a failed write or an expansion error.
    virtual platform::Expected<bool> set_foreground(int colour) = 0;
    virtual platform::Expected<bool> reset() = 0;
};

}  // namespace runner::term
