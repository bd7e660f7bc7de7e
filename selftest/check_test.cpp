#include <gtest/gtest.h>

#include "runner/capture.h"
#include "runner/check.h"

namespace {

// A failed check carries its message and the position of the check itself.
TEST(Check, FailureCarriesMessageAndPosition) {
    auto previous = runner::set_output_capture(std::make_shared<runner::CaptureBuffer>());
    try {
        CHECK(1 + 1 == 3);
        PANIC("not reached");
    } catch (const runner::TestFailure& failure) {
        EXPECT_EQ(failure.message, "assertion failed: 1 + 1 == 3");
        EXPECT_EQ(failure.position.line, 12u);
        EXPECT_EQ(failure.position.column, 9u);
        EXPECT_STREQ(failure.position.file, "selftest/check_test.cpp");
    }
    runner::set_output_capture(previous);
}

}  // namespace
