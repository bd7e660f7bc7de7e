// An optional value that reads the way the checks are written (`is_none()`), and that the
// member-call check forms (EXPECT, UNWRAP in check.h) can take a value from.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "runner/panic.h"
#include "runner/source_position.h"

namespace runner {

inline constexpr const char* EMPTY_OPTIONAL_MESSAGE = "called `value()` on an empty optional";

template <class T>
class Optional : public std::optional<T> {
  public:
    using std::optional<T>::optional;
    Optional(std::optional<T> value) : std::optional<T>(std::move(value)) {}

    friend bool operator==(const Optional& a, const Optional& b) {
        return static_cast<const std::optional<T>&>(a) == static_cast<const std::optional<T>&>(b);
    }

    bool is_none() const { return !this->has_value(); }
    bool is_some() const { return this->has_value(); }

    T expect_at(const std::string& message, const SourcePosition& where) && {
        if (is_none()) panic(message, where);
        return std::move(**this);
    }
    T unwrap_at(const SourcePosition& where) && {
        if (is_none()) panic(EMPTY_OPTIONAL_MESSAGE, where);
        return std::move(**this);
    }
};

}  // namespace runner
