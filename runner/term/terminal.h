// Making the colour channel for standard output, and telling whether it is a terminal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "runner/byte_sink.h"
#include "runner/env_lookup.h"
#include "runner/term/channel.h"
#include "runner/term/description_search.h"

namespace runner::term {

// What choosing the channel depends on, gathered from the environment once.
struct TerminalSettings {
    std::optional<std::string> term;     // TERM
    std::optional<std::string> msyscon;  // MSYSCON
    SearchSettings search;               // TERMINFO, TERMINFO_DIRS and the home directory
};

TerminalSettings terminal_settings_from(const EnvLookup& env);

// The channel for standard output, chosen by `settings`. Never fails: it falls back to the
// console channel.
std::unique_ptr<ColourChannel> make_stdout_channel(const TerminalSettings& settings);

// The same choice with every outside part given: a description found through the search
// settings for TERM, else the built-in MSYS description when TERM is set and MSYSCON is
// "mintty.exe", else a console channel on `console`.
std::unique_ptr<ColourChannel> make_channel(const TerminalSettings& settings,
                                            platform::Console& console,
                                            std::unique_ptr<ByteSink> out);

// Whether standard output is a terminal (a console, or an MSYS/Cygwin pseudo-terminal pipe).
bool stdout_is_terminal();
bool is_terminal(platform::Console& console);

// Whether a pipe's name is that of an MSYS or Cygwin terminal emulator's pseudo-terminal: the
// part after the last backslash starts with "msys-" or "cygwin-" and contains "-pty".
bool is_terminal_pipe_name(std::u16string_view name);

}  // namespace runner::term
