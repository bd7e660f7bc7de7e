/*
 * Turns what a test or benchmark left behind into a single TestOutcome. The should-panic verdict
 * is settled first, and the time limit is looked at afterwards because it can only take away a
 * pass. Once the thread has ended, settle_after_join gets the finished outcome and may still turn
 * it into a failure. The functions share no state, so the caller carries the outcome from one step
 * to the next.
 */
#include "runner/outcome.h"

#include <string>

#include "runner/render.h"
#include "runner/time_thresholds.h"

namespace runner {

TestOutcome determine_outcome(const TestDescriptor& desc, const std::optional<TestPayload>& payload,
                              std::optional<std::chrono::nanoseconds> exec_time,
                              const std::optional<TimeOptions>& time_options) {
    TestOutcome outcome;
    switch (desc.should_panic.kind) {
        case ShouldPanicKind::no:
            outcome.kind = payload ? OutcomeKind::failed : OutcomeKind::ok;
            break;
        case ShouldPanicKind::yes:
        case ShouldPanicKind::yes_with_text:
            // Both should-panic modes fail alike when nothing left the test. The position is added
            // only if a source path is known, as in "... as expected at a.cpp:12:1".
            if (!payload) {
                outcome.kind = OutcomeKind::failed_with_message;
                outcome.message = "test did not panic as expected";
                if (!desc.source_path.empty()) {
                    outcome.message += " at " + std::string(desc.source_path) + ":" +
                                       std::to_string(desc.start_line) + ":" +
                                       std::to_string(desc.start_col);
                }
            } else if (desc.should_panic.kind == ShouldPanicKind::yes) {
                // Without an expected text, a payload of either kind counts as a pass.
                outcome.kind = OutcomeKind::ok;
            } else if (payload->kind == TestPayload::Kind::text) {
                // A case-sensitive substring is enough: expecting "index 3" accepts "bad index 3
                // of 2".
                if (payload->value.find(desc.should_panic.expected) != std::string::npos) {
                    outcome.kind = OutcomeKind::ok;
                } else {
                    outcome.kind = OutcomeKind::failed_with_message;
                    outcome.message =
                        "panic did not contain expected string\n      panic message: " +
                        debug(payload->value) +
                        "\n expected substring: " + debug(desc.should_panic.expected);
                }
            } else {
                outcome.kind = OutcomeKind::failed_with_message;
                // The non-text payload's value goes between backticks as it stands, without the
                // escaping that debug() gives the expected text.
                outcome.message = "expected panic with string value,\n found non-string value: `" +
                                  payload->value + "`\n     expected substring: " +
                                  debug(desc.should_panic.expected);
            }
            break;
    }
    // Only a pass can become a time-limit failure, so an earlier failure keeps its kind and
    // message. A missing time, missing options or enforcement switched off leaves the pass alone.
    if (outcome.kind == OutcomeKind::ok && exec_time && time_options && time_options->enforce) {
        if (time_level(*time_options, desc.test_type, *exec_time) == TimeLevel::critical) {
            outcome.kind = OutcomeKind::time_limit_exceeded;
        }
    }
    return outcome;
}

TestOutcome benchmark_outcome(const std::optional<TestPayload>& payload, const Bencher& bencher) {
    TestOutcome outcome;
    if (payload) {
        outcome.kind = OutcomeKind::failed;
    } else {
        outcome.kind = OutcomeKind::benchmarked;
        outcome.bench = bencher.summary();
    }
    return outcome;
}

TestOutcome settle_after_join(TestOutcome outcome, bool thread_panicked) {
    // Outcomes other than ok, including benchmarked and time_limit_exceeded, pass through
    // unchanged, which keeps the first failure's message.
    if (thread_panicked && outcome.kind == OutcomeKind::ok) {
        outcome.kind = OutcomeKind::failed_with_message;
        outcome.message = "panicked after reporting success";
    }
    return outcome;
}

}  // namespace runner
