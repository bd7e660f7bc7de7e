// Making the colour channel for standard output, and telling whether it is a terminal.
#pragma once

#include <memory>
#include <string_view>

#include "platform/console.h"
#include "runner/options.h"
#include "runner/term/channel.h"
#include "runner/term/description_search.h"
#include "runner/term/output.h"

namespace runner::term {

// The channel for standard output, chosen from TERM, TERMINFO, TERMINFO_DIRS and MSYSCON as read
// through `env`. Never fails: it falls back to the console channel.
std::unique_ptr<ColourChannel> make_stdout_channel(const EnvLookup& env);

// The same choice with every outside part given: a description found through `search` for TERM,
// else the built-in MSYS description when TERM is set and MSYSCON is "mintty.exe", else a
// console channel on `console`.
std::unique_ptr<ColourChannel> make_channel(const EnvLookup& env, const SearchSettings& search,
                                            platform::Console& console,
                                            std::unique_ptr<OutputStream> out);

// Whether standard output is a terminal (a console, or an MSYS/Cygwin pseudo-terminal pipe).
bool stdout_is_terminal();
bool is_terminal(platform::Console& console);

// Whether a pipe's name is that of an MSYS or Cygwin terminal emulator's pseudo-terminal: the
// part after the last backslash starts with "msys-" or "cygwin-" and contains "-pty".
bool is_terminal_pipe_name(std::u16string_view name);

}  // namespace runner::term
