// Errors returned as values by the OS layer, and the small Result type that carries them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// One name per kind of failure; rendered by its name in error debug forms.
enum class ErrorKind {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    StorageFull,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    ArgumentListTooLong,
    InvalidFilename,
    AddrInUse,
    Other,
    Uncategorized,
};

const char* kind_name(ErrorKind kind);

// An input/output error in one of four shapes: an OS error number, a bare kind, a kind with a
// fixed text, or a kind wrapping a further payload (a text, or a path with the error about it).
struct IoError {
    enum class Shape { os, kind_only, simple_message, custom_text, custom_path };

    Shape shape = Shape::kind_only;
    ErrorKind kind = ErrorKind::Other;
    int code = 0;      // os: the system error number
    std::string text;  // os: system description; simple_message / custom_text: the text;
                       // custom_path: the path concerned
    std::shared_ptr<const IoError> inner;  // custom_path: the error about the path

    static IoError from_os(int code);  // kind and text from the OS's own tables
    static IoError os(int code, ErrorKind kind, std::string message);
    static IoError of_kind(ErrorKind kind);
    static IoError with_message(ErrorKind kind, std::string text);
    static IoError custom(ErrorKind kind, std::string text);
    static IoError with_path(std::string path, IoError error);  // keeps the inner error's kind
};

// The last OS error of this thread (errno, or GetLastError on Windows).
IoError last_os_error();

// A value or an error. Kept minimal: has_value(), value(), error().
template <class T, class E = IoError>
class Result {
  public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return data_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const E& error() const { return std::get<1>(data_); }

    // Hooks for check forms that live above this layer: the value, or a failure raised by
    // `fail_expect` / `fail_unwrap`, found by argument-dependent lookup on `Where`.
    template <class Where>
    T expect_at(const std::string& message, const Where& where) && {
        if (!has_value()) fail_expect(error(), message, where);
        return std::move(*this).value();
    }
    template <class Where>
    T unwrap_at(const Where& where) && {
        if (!has_value()) fail_unwrap(error(), where);
        return std::move(*this).value();
    }

  private:
    std::variant<T, E> data_;
};

// Success or an error, for operations that produce no value.
class Status {
  public:
    Status() = default;
    Status(IoError error) : error_(std::move(error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const IoError& error() const { return *error_; }

    // Hooks for check forms, as in Result.
    template <class Where>
    void expect_at(const std::string& message, const Where& where) const {
        if (!has_value()) fail_expect(error(), message, where);
    }
    template <class Where>
    void unwrap_at(const Where& where) const {
        if (!has_value()) fail_unwrap(error(), where);
    }

  private:
    std::optional<IoError> error_;
};

}  // namespace platform
