// Whole-file reads and writes, and the few path operations the suite needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "platform/native_path.h"

namespace platform {

enum class FileKind { regular, directory, other };

// What stands at `path`, following symbolic links; an error when nothing does.
Expected<FileKind> file_kind(const std::string& path);

// What stands at `path` itself: a link is not followed, and counts as `other`; an error when
// nothing does.
Expected<FileKind> entry_kind(const std::string& path);

// Which regular file stands at `path` itself (a link is not followed): no other file has the same
// identity while it exists. None when no regular file stands there.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> regular_file_identity(const std::string& path);

// The whole content of the file at `path`.
Expected<std::string> read_file(const std::string& path);

// The whole content of the file at `path` as text: an InvalidData error when it is not UTF-8.
Expected<std::string> read_text_file(const std::string& path);

// `path` back when a regular file stands there (following symbolic links); otherwise an error
// that carries the path.
Expected<std::string> regular_file(std::string path);

// Creates the file at `path`, or truncates it, and writes `bytes` and nothing else. What stands
// there is written through, as any writer's open would: a link's target, a device, a FIFO (whose
// open waits for a reader).
Expected<void> write_file(const std::string& path, std::string_view bytes);

// Creates the file at `path`, where nothing may stand yet (a link counts), and writes `bytes`.
Expected<void> write_new_file(const std::string& path, std::string_view bytes);

// Writes `bytes` as the whole file at `path`. A regular file, or nothing, at the path itself is
// replaced: the bytes go into a new file beside it first, which then takes its place, so that a
// reader sees the old file or the new one and never a part of it. Anything else there (a link, a
// device, a FIFO) is written through as by write_file, since replacing it would turn a device or
// a link into a file.
Expected<void> write_file_whole(const std::string& path, std::string_view bytes);

// Moves the file `from` to `to`, replacing a file there.
Expected<void> replace_file(const std::string& from, const std::string& to);

// Creates the file at `path` when it is missing, and sets its modification time to now. What
// stands there is never opened to do so (opening a device can act on it, and a FIFO's open waits
// for a reader); on Windows a device has no time to set.
Expected<void> touch_file(const std::string& path);

// Removes the file at `path`; a file that is not there is no error.
Expected<void> remove_file(const std::string& path);

// The path functions below work on the text of a path as it is, UTF-8 on every platform: only
// ASCII separators and drive letters count, so that no other character is ever taken apart.

// `name` inside `directory`, joined with the platform's separator. An absolute `name` stands on
// its own; on Windows one with a root name of its own, or with a separator first, keeps that.
std::string join_path(std::string_view directory, std::string_view name);

// The directory part of `path` (empty when it has none) and its last component (empty when the
// path ends with a separator or is a root).
std::string parent_path(std::string_view path);
std::string file_name(std::string_view path);

// Whether `path` names the same place from any current directory.
bool is_absolute_path(std::string_view path);

// `path` made absolute against the current directory (an absolute one as it is); an error only
// when the current directory cannot be read.
Expected<std::string> absolute_path(std::string path);

// The same by the rules of either platform, for tests.
std::string join_path(std::string_view directory, std::string_view name, PathStyle style);
std::string parent_path(std::string_view path, PathStyle style);
std::string file_name(std::string_view path, PathStyle style);
bool is_absolute_path(std::string_view path, PathStyle style);

}  // namespace platform
