// The plain and debug forms in which values appear inside failure messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "platform/process.h"

namespace runner {

// U+FFFD, the character that stands in for bytes or characters that cannot be shown, in UTF-8.
inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Bytes as text: every invalid UTF-8 sequence becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Text in double quotes with \" \\ \t \r \n \0 escapes, and \u{hex} for characters that are not
// printable or that extend a grapheme (above U+02FF).
std::string debug(std::string_view text);
inline std::string debug(const std::string& text) { return debug(std::string_view(text)); }
inline std::string debug(const char* text) { return debug(std::string_view(text)); }

// "None", or "Some(" + the text's debug form + ")".
std::string debug(const std::optional<std::string>& text);

// "Os { code: .., kind: .., message: \"..\" }", "Kind(..)", "Error { kind: .., message: .. }" or
// "Custom { kind: .., error: .. }".
std::string debug(const platform::IoError& error);

// The error as its own text says it: "{text} (os error {code})" for an error of the system, else
// its text, else the name of its kind.
std::string plain(const platform::IoError& error);

// "ExitStatus(ExitStatus(N))", or "ExitStatus(Signal(N))" for a POSIX death by signal.
std::string debug(const platform::ExitStatus& status);

}  // namespace runner
