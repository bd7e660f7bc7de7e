// Raising a test failure: the panic report is written, then the failing thread unwinds.
#pragma once

#include <string>

#include "runner/source_position.h"

namespace runner {

// The failure a check raises. It unwinds the test body and is caught at the test's entry; its
// message is the panic's text payload.
struct TestFailure {
    std::string message;
    SourcePosition position;
};

// Writes the panic report for `message` at `position` (into the thread's capture buffer when
// capture is on, else to standard error) and throws TestFailure.
[[noreturn]] void panic(std::string message, const SourcePosition& position);

}  // namespace runner
