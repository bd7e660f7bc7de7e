// A value or the error that kept it from being made, with the interface of C++23's
// std::expected (the subset this code base uses), so that the switch to the standard type is a
// rename. Errors are stated explicitly: `return Unexpected(error);`.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct IoError;

// The error half of an Expected, for constructing one that holds an error.
template <class E>
class Unexpected {
  public:
    explicit Unexpected(E error) : error_(std::move(error)) {}

    const E& error() const& { return error_; }
    E& error() & { return error_; }
    E&& error() && { return std::move(error_); }

  private:
    E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// What value() throws when the Expected holds an error.
class BadExpectedAccess : public std::exception {
  public:
    const char* what() const noexcept override { return "bad access to Expected without value"; }
};

template <class T, class E = IoError>
class Expected;

// What an Expected<T, E> takes as its value: anything a T can be made from, other than an
// Expected or an Unexpected of its own kind (those are copies and errors).
template <class U, class T, class E>
concept ValueOf =
    std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Expected<T, E>> &&
    !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>;

template <class T, class E>
class Expected {
  public:
    using value_type = T;
    using error_type = E;

    Expected() requires std::is_default_constructible_v<T> : data_(std::in_place_index<0>) {}
    template <ValueOf<T, E> U = T>
    Expected(U&& value) : data_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    Expected(const Unexpected<G>& error) : data_(std::in_place_index<1>, error.error()) {}
    template <class G>
    Expected(Unexpected<G>&& error) : data_(std::in_place_index<1>, std::move(error).error()) {}

    bool has_value() const noexcept { return data_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return checked(*this); }
    const T& value() const& { return checked(*this); }
    T&& value() && { return std::move(checked(*this)); }
    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
    }

    T& operator*() & { return *std::get_if<0>(&data_); }
    const T& operator*() const& { return *std::get_if<0>(&data_); }
    T&& operator*() && { return std::move(*std::get_if<0>(&data_)); }
    T* operator->() { return std::get_if<0>(&data_); }
    const T* operator->() const { return std::get_if<0>(&data_); }

    const E& error() const& { return *std::get_if<1>(&data_); }
    E& error() & { return *std::get_if<1>(&data_); }
    E&& error() && { return std::move(*std::get_if<1>(&data_)); }

  private:
    template <class Self>
    static auto& checked(Self& self) {
        if (!self.has_value()) throw BadExpectedAccess();
        return *std::get_if<0>(&self.data_);
    }

    std::variant<T, E> data_;
};

// Success without a value, or an error.
template <class E>
class Expected<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <class G>
    Expected(const Unexpected<G>& error) : error_(error.error()) {}
    template <class G>
    Expected(Unexpected<G>&& error) : error_(std::move(error).error()) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const {
        if (!has_value()) throw BadExpectedAccess();
    }

    const E& error() const& { return *error_; }
    E& error() & { return *error_; }
    E&& error() && { return std::move(*error_); }

  private:
    std::optional<E> error_;
};

}  // namespace platform
