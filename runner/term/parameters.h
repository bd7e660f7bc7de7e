// Expansion of parameterised capability strings: the small stack language in which a terminal
// description writes sequences that take arguments, such as the colour number of `setaf`.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_error.h"

namespace runner::term {

struct ExpansionError {
    std::string message;
};

// The static variables A to Z keep their values from one expansion to the next for the same
// terminal; the dynamic variables a to z start at zero in every expansion.
using StaticVariables = std::array<int, 26>;

// Expands `capability` with up to nine numeric parameters (missing ones are 0). Errors (an
// unknown operator, a pop from an empty stack, an unterminated constant, a width past the
// limit, a result past the limit) are values, never a crash. Padding is left in place.
platform::Expected<std::string, ExpansionError> expand_parameters(std::string_view capability,
                                                                std::span<const int> parameters,
                                                                StaticVariables& statics);
platform::Expected<std::string, ExpansionError> expand_parameters(std::string_view capability,
                                                                std::span<const int> parameters);

// Removes the delay requests ("$<" digits, an optional fraction, optional '*' and '/', ">")
// that old terminals needed; on a modern output they are not text and must not be written.
std::string drop_padding(std::string_view bytes);

}  // namespace runner::term
