// The check forms a test body uses. A check that holds does nothing; one that fails raises a
// TestFailure with its message at the check's own source position. The forms are macros with the
// PFR_ prefix, so that they never clash with the names of another test framework.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/expected.h"
#include "runner/panic.h"
#include "runner/render.h"
#include "runner/source_position.h"

namespace runner {

// The messages of a value taken from an empty optional, and from a result holding an error
// (followed by ": " and the error's debug form).
inline constexpr const char* EMPTY_OPTIONAL_MESSAGE = "called `value()` on an empty optional";
inline constexpr const char* ERROR_RESULT_MESSAGE = "called `value()` on an error result";

// The failure of an equality check: the message, then both sides in debug form.
[[noreturn]] void panic_not_equal(const std::string& left, const std::string& right,
                                  const std::string& message, const SourcePosition& position);

// The value of `source`, or a failure at `position`: for an optional, its message is `message`,
// or EMPTY_OPTIONAL_MESSAGE without one; for a result, the message (or ERROR_RESULT_MESSAGE), ": "
// and the error's debug form.
template <class T>
T value_or_fail(const SourcePosition& position, std::optional<T>&& source) {
    if (!source) panic(EMPTY_OPTIONAL_MESSAGE, position);
    return std::move(*source);
}

template <class T>
T value_or_fail(const SourcePosition& position, std::optional<T>&& source,
                const std::string& message) {
    if (!source) panic(message, position);
    return std::move(*source);
}

template <class T, class E>
T value_or_fail(const SourcePosition& position, platform::Expected<T, E>&& source) {
    if (!source) panic(std::string(ERROR_RESULT_MESSAGE) + ": " + debug(source.error()), position);
    return std::move(source).value();
}

template <class T, class E>
T value_or_fail(const SourcePosition& position, platform::Expected<T, E>&& source,
                const std::string& message) {
    if (!source) panic(message + ": " + debug(source.error()), position);
    return std::move(source).value();
}

}  // namespace runner

// Bare condition: the message is "assertion failed: " and the condition's source text.
#define PFR_CHECK(condition)                                                          \
    do {                                                                              \
        if (!(condition)) ::runner::panic("assertion failed: " #condition, PFR_HERE); \
    } while (false)

// Condition with a message; the message expression is evaluated only when the check fails.
#define PFR_CHECK_MSG(condition, message)                       \
    do {                                                        \
        if (!(condition)) ::runner::panic((message), PFR_HERE); \
    } while (false)

// Equality with a message; both sides appear in debug form.
#define PFR_CHECK_EQ_MSG(left, right, message)                                                 \
    do {                                                                                       \
        const auto& pfr_left_ = (left);                                                        \
        const auto& pfr_right_ = (right);                                                      \
        if (!(pfr_left_ == pfr_right_))                                                        \
            ::runner::panic_not_equal(::runner::debug(pfr_left_), ::runner::debug(pfr_right_), \
                                      (message), PFR_HERE);                                    \
    } while (false)

// Explicit failure with a message.
#define PFR_PANIC(message) ::runner::panic((message), PFR_HERE)

// The value held by an optional or a result, or a failure at this position:
//     PFR_VALUE_OR_FAIL(read_sentinel_file(home), "sentinel must exist")
//     PFR_VALUE_OR_FAIL(platform::create_temp_dir())
#define PFR_VALUE_OR_FAIL(...) ::runner::value_or_fail(PFR_HERE, __VA_ARGS__)
