// The check forms: each failure carries its message and the position of the check itself.
#include "runner/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/capture.h"
#include "selftest/source_text.h"
#include "selftest/test_support.h"

namespace {

// Runs `body` with its panic report captured; the failure it raised, if any.
std::optional<runner::TestFailure> failure_of(const std::function<void()>& body) {
    // The swap hands back the capture that was in force, kept so that it can be put back once the
    // body has ended.
    auto previous = runner::set_output_capture(std::make_shared<runner::CaptureBuffer>());
    std::optional<runner::TestFailure> failure;
    try {
        body();
    } catch (const runner::TestFailure& f) {
        failure = f;
    }
    // Reached whether the body returned or threw a TestFailure, so later output goes where it went
    // before; an empty result means that no check failed.
    runner::set_output_capture(previous);
    return failure;
}

// Supplies the error whose rendering, Kind(NotFound), ends two expected messages: after the
// default text when the check has no message of its own, and after "lookup: " when it has.
platform::Expected<int> broken() {
    return platform::Unexpected(platform::IoError::of_kind(platform::ErrorKind::NotFound));
}

TEST(Check, EachFormFailsWithItsMessageAtItsOwnPosition) {
    struct Case {
        std::string form;  // the check's text in this file
        std::function<void()> body;
        std::string message;
    };
    // In the equality case the quote and the newline come out escaped, so each value stays on one
    // line of the message.
    const std::vector<Case> cases = {
        {"PFR_CHECK(1 + 1 == 3)", [] { PFR_CHECK(1 + 1 == 3); }, "assertion failed: 1 + 1 == 3"},
        {"PFR_CHECK_MSG(1 > 2", [] { PFR_CHECK_MSG(1 > 2, std::string("one ") + "two"); },
         "one two"},
        {"PFR_CHECK_EQ_MSG(std::string(\"a\\\"b\")",
         [] { PFR_CHECK_EQ_MSG(std::string("a\"b"), std::string("a\nb"), "differ"); },
         "assertion `left == right` failed: differ\n  left: \"a\\\"b\"\n right: \"a\\nb\""},
        {"PFR_PANIC(\"stop\")", [] { PFR_PANIC("stop"); }, "stop"},
        {"PFR_VALUE_OR_FAIL(std::optional<int>())", [] { PFR_VALUE_OR_FAIL(std::optional<int>()); },
         "called `value()` on an empty optional"},
        {"PFR_VALUE_OR_FAIL(std::optional<int>(), \"gone\")",
         [] { PFR_VALUE_OR_FAIL(std::optional<int>(), "gone"); }, "gone"},
        {"PFR_VALUE_OR_FAIL(broken())", [] { PFR_VALUE_OR_FAIL(broken()); },
         "called `value()` on an error result: Kind(NotFound)"},
        {"PFR_VALUE_OR_FAIL(broken(), \"lookup\")", [] { PFR_VALUE_OR_FAIL(broken(), "lookup"); },
         "lookup: Kind(NotFound)"},
    };
    const selftest::SourceText source(selftest::SOURCE_DIR + "/selftest/check_test.cpp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const std::optional<runner::TestFailure> failure = failure_of(c.body);
        // Stops the test here when nothing was thrown, since the lines below dereference the
        // optional.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message, c.message);
        // The expected position is looked up in the source text, so edits that move the table need
        // no new numbers. The lambda opening before the form keeps the search off the quoted copy
        // of the same text in the table.
        const selftest::SourcePoint at =
            source.find_after("const std::vector<Case> cases", "[] {" + c.form, "PFR_");
        EXPECT_EQ(failure->position.line, at.line);
        EXPECT_EQ(failure->position.column, at.column);
        EXPECT_STREQ(failure->position.file, "selftest/check_test.cpp");
    }
}

TEST(Check, ChecksThatHoldPassTheirValuesThrough) {
    EXPECT_EQ(PFR_VALUE_OR_FAIL(std::optional<std::string>("x")), "x");
    EXPECT_EQ(PFR_VALUE_OR_FAIL(platform::Expected<int>(7), "m"), 7);
    // With no value to compare, this and the checks below pass by not throwing: a TestFailure
    // leaving the body would fail the test.
    PFR_VALUE_OR_FAIL(platform::Expected<void>());
    PFR_CHECK(true);
    PFR_CHECK_MSG(true, "unused");
    PFR_CHECK_EQ_MSG(std::string("same"), std::string("same"), "equal");
}

}  // namespace
