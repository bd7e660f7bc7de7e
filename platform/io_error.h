// Errors returned as values by the OS layer, in the shapes their debug forms distinguish.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/expected.h"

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

}  // namespace platform
