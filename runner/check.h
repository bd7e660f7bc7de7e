// The check forms a test body uses. A check that holds does nothing; one that fails raises a
// TestFailure with its message at the check's own source position.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/result.h"
#include "runner/optional.h"
#include "runner/panic.h"
#include "runner/render.h"
#include "runner/source_position.h"

namespace runner {

inline constexpr const char* ERROR_RESULT_MESSAGE = "called `value()` on an error result";

// The failures of the member-call forms on a platform result (see platform::Result).
[[noreturn]] void fail_expect(const platform::IoError& error, const std::string& message,
                              const SourcePosition& position);
[[noreturn]] void fail_unwrap(const platform::IoError& error, const SourcePosition& position);

[[noreturn]] void panic_not_equal(const std::string& left, const std::string& right,
                                  const std::string& message, const SourcePosition& position);

template <class T>
T require_some(std::optional<T>&& value, const std::string& message,
               const SourcePosition& position) {
    if (!value) panic(message, position);
    return std::move(*value);
}

template <class T>
T unwrap_some(std::optional<T>&& value, const SourcePosition& position) {
    if (!value) panic(EMPTY_OPTIONAL_MESSAGE, position);
    return std::move(*value);
}

template <class T>
T require_ok(platform::Result<T>&& result, const std::string& message,
             const SourcePosition& position) {
    if (!result) panic(message + ": " + debug(result.error()), position);
    return std::move(result).value();
}

template <class T>
T unwrap_ok(platform::Result<T>&& result, const SourcePosition& position) {
    if (!result) panic(std::string(ERROR_RESULT_MESSAGE) + ": " + debug(result.error()), position);
    return std::move(result).value();
}

inline void unwrap_ok(platform::Status&& status, const SourcePosition& position) {
    if (!status) panic(std::string(ERROR_RESULT_MESSAGE) + ": " + debug(status.error()), position);
}

}  // namespace runner

// Bare condition: the message is "assertion failed: " and the condition's source text.
#define CHECK(condition)                                                                 \
    do {                                                                                 \
        if (!(condition)) ::runner::panic("assertion failed: " #condition, RUNNER_HERE); \
    } while (false)

// Condition with a message; the message expression is evaluated only when the check fails.
#define CHECK_MSG(condition, message)                              \
    do {                                                           \
        if (!(condition)) ::runner::panic((message), RUNNER_HERE); \
    } while (false)

// Equality with a message; both sides appear in debug form.
#define CHECK_EQ_MSG(left, right, message)                                                     \
    do {                                                                                       \
        const auto& runner_left_ = (left);                                                     \
        const auto& runner_right_ = (right);                                                   \
        if (!(runner_left_ == runner_right_))                                                  \
            ::runner::panic_not_equal(::runner::debug(runner_left_),                           \
                                      ::runner::debug(runner_right_), (message), RUNNER_HERE); \
    } while (false)

// Explicit failure.
#define PANIC(message) ::runner::panic((message), RUNNER_HERE)

// Value extraction: the value, or a failure at the extraction's own position.
#define REQUIRE_SOME(optional, message) ::runner::require_some((optional), (message), RUNNER_HERE)
#define UNWRAP_SOME(optional) ::runner::unwrap_some((optional), RUNNER_HERE)
#define REQUIRE_OK(result, message) ::runner::require_ok((result), (message), RUNNER_HERE)
#define UNWRAP_OK(result) ::runner::unwrap_ok((result), RUNNER_HERE)

// Member-call forms of the two extractions, for a value computed earlier on the same line or the
// line before; they work on runner::Optional and platform::Result / platform::Status:
//     read_sentinel_file(home).EXPECT("sentinel must exist")
//     platform::write_file(path, bytes).UNWRAP()
#define EXPECT(message) expect_at((message), RUNNER_HERE)
#define UNWRAP() unwrap_at(RUNNER_HERE)
