// The Windows command-line rule, both ways: how the C runtime splits a command line into
// arguments, and how to quote arguments so that it gives them back unchanged. Pure text work,
// so it is built and tested on every OS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether `program` can be the first word of a command line: that word is read up to its
// closing quote with no escapes, so it cannot hold a quote.
bool is_quotable_program(std::wstring_view program);

// The command line that starts `program` (which must be quotable) with `args`: the program
// quoted, each argument quoted only where it needs to be.
std::wstring join_command_line(std::wstring_view program, const std::vector<std::wstring>& args);

// The arguments alone, as join_command_line writes them after the program, separated by spaces.
std::wstring join_arguments(const std::vector<std::wstring>& args);

// Splits a command line by the C runtime's rules: the program name ends at the closing quote or
// the first blank and knows no escapes; in the arguments, 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part, 2n+1 give n backslashes and a literal
// quote, other backslashes are literal, and "" inside a quoted part is a literal quote.
std::vector<std::wstring> split_command_line(std::wstring_view line);

}  // namespace platform
