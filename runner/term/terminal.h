// Making the colour channel for standard output, and telling whether it is a terminal.
#pragma once

#include <memory>

#include "runner/options.h"
#include "runner/term/channel.h"

namespace runner::term {

// The channel for standard output, chosen from TERM, TERMINFO, TERMINFO_DIRS and MSYSCON as read
// through `env`. Never fails: it falls back to the console channel.
std::unique_ptr<ColourChannel> make_stdout_channel(const EnvLookup& env);

// Whether standard output is a terminal (a console, or an MSYS/Cygwin pseudo-terminal pipe).
bool stdout_is_terminal();

}  // namespace runner::term
