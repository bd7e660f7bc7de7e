/*
 * Gives error kinds their printable names and builds errors in each of the shapes. A factory
 * starts from a default IoError, sets the shape tag and fills the fields that shape uses; the
 * others keep their defaults. Code that reads an error therefore has to check shape before it
 * takes meaning from code, text or inner.
 */
#include "platform/io_error.h"

namespace platform {

// The switch has no default label, so that compilers which warn about unhandled enumerators can
// point at a kind added without a name.
const char* kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return "NotFound";
        case ErrorKind::PermissionDenied: return "PermissionDenied";
        case ErrorKind::ConnectionRefused: return "ConnectionRefused";
        case ErrorKind::ConnectionReset: return "ConnectionReset";
        case ErrorKind::BrokenPipe: return "BrokenPipe";
        case ErrorKind::AlreadyExists: return "AlreadyExists";
        case ErrorKind::WouldBlock: return "WouldBlock";
        case ErrorKind::NotADirectory: return "NotADirectory";
        case ErrorKind::IsADirectory: return "IsADirectory";
        case ErrorKind::DirectoryNotEmpty: return "DirectoryNotEmpty";
        case ErrorKind::ReadOnlyFilesystem: return "ReadOnlyFilesystem";
        case ErrorKind::StorageFull: return "StorageFull";
        case ErrorKind::InvalidInput: return "InvalidInput";
        case ErrorKind::InvalidData: return "InvalidData";
        case ErrorKind::TimedOut: return "TimedOut";
        case ErrorKind::WriteZero: return "WriteZero";
        case ErrorKind::Interrupted: return "Interrupted";
        case ErrorKind::Unsupported: return "Unsupported";
        case ErrorKind::UnexpectedEof: return "UnexpectedEof";
        case ErrorKind::OutOfMemory: return "OutOfMemory";
        case ErrorKind::ArgumentListTooLong: return "ArgumentListTooLong";
        case ErrorKind::InvalidFilename: return "InvalidFilename";
        case ErrorKind::AddrInUse: return "AddrInUse";
        case ErrorKind::Other: return "Other";
        case ErrorKind::Uncategorized: return "Uncategorized";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return "Other";
}

IoError IoError::os(int code, ErrorKind kind, std::string message) {
    IoError e;
    e.shape = Shape::os;
    e.code = code;
    e.kind = kind;
    e.text = std::move(message);
    return e;
}

IoError IoError::of_kind(ErrorKind kind) {
    IoError e;
    e.shape = Shape::kind_only;
    e.kind = kind;
    return e;
}

IoError IoError::with_message(ErrorKind kind, std::string text) {
    IoError e;
    e.shape = Shape::simple_message;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

IoError IoError::custom(ErrorKind kind, std::string text) {
    IoError e;
    e.shape = Shape::custom_text;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

// The outer code stays 0; an OS number is found in inner->code.
IoError IoError::with_path(std::string path, IoError error) {
    IoError e;
    e.shape = Shape::custom_path;
    e.kind = error.kind;
    e.text = std::move(path);
    // Copies of the outer error share this one object, which is const so that none can change it
    // for the others.
    e.inner = std::make_shared<const IoError>(std::move(error));
    return e;
}

}  // namespace platform
