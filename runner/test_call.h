// Calling one test function and catching what leaves it: a failure's message, a returned error
// text, or an exception of another kind, named by its type.
#pragma once

#include <optional>
#include <string>

#include "runner/descriptor.h"

namespace runner {

class Bencher;

// What left a test function: nothing (it returned normally), a text (a failure's message or a
// returned error text), or something else, named by its type.
struct TestPayload {
    enum class Kind { text, other };
    Kind kind = Kind::text;
    std::string value;  // the text, or the type's name
};

// Calls the test or benchmark function of `desc`; a benchmark is measured with `bencher`, or run
// once when there is none. An exception that is not a test failure also writes a line naming it
// into the test's output, since the runner has no other place to show what it says.
std::optional<TestPayload> call_test(const TestDescriptor& desc, Bencher* bencher);

}  // namespace runner
