#include "platform/fs.h"

#include <chrono>
#include <string>

#include "platform/file_tree.h"
#include "platform/utf8.h"

namespace platform {

Expected<std::string> read_text_file(const std::string& path) {
    Expected<std::string> content = read_file(path);
    if (content && !is_valid_utf8(content.value())) {
        return Unexpected(
            IoError::with_message(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    }
    return content;
}

Expected<std::string> regular_file(std::string path) {
    const Expected<FileKind> kind = file_kind(path);
    if (!kind) return Unexpected(IoError::with_path(std::move(path), kind.error()));
    if (kind.value() == FileKind::directory) {
        return Unexpected(
            IoError::with_path(std::move(path), IoError::of_kind(ErrorKind::IsADirectory)));
    }
    if (kind.value() != FileKind::regular) {
        return Unexpected(IoError::with_path(
            std::move(path), IoError::with_message(ErrorKind::InvalidInput, "not a regular file")));
    }
    return path;
}

Expected<void> write_file_whole(const std::string& path, std::string_view bytes) {
    const Expected<FileKind> standing = entry_kind(path);
    const bool replaced = standing ? standing.value() == FileKind::regular
                                   : standing.error().kind == ErrorKind::NotFound;
    if (!replaced) return write_file(path, bytes);
    // Beside the file, so that the move stays on one file system; named by the time, so that two
    // writers never share it, and made new, so that nothing else there is written or removed.
    const std::string temporary =
        path + ".part-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    if (Expected<void> written = write_new_file(temporary, bytes); !written) {
        if (written.error().kind != ErrorKind::AlreadyExists) (void)remove_file(temporary);
        return written;
    }
    if (Expected<void> moved = replace_file(temporary, path); !moved) {
        (void)remove_file(temporary);
        return moved;
    }
    return {};
}

namespace {

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the root name that starts `path`: on Windows a drive ("C:") or a server
// ("\\server", and so also the "\\?" of "\\?\C:\..."); POSIX paths have none.
std::size_t root_name_length(std::string_view path, PathStyle style) {
    if (style != PathStyle::windows) return 0;
    if (path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0])) return 2;
    if (path.size() >= 3 && is_separator(path[0], style) && is_separator(path[1], style) &&
        !is_separator(path[2], style)) {
        std::size_t end = 3;
        while (end < path.size() && !is_separator(path[end], style)) ++end;
        return end;
    }
    return 0;
}

// The length of the root: the root name and the separators that follow it.
std::size_t root_length(std::string_view path, PathStyle style) {
    std::size_t end = root_name_length(path, style);
    while (end < path.size() && is_separator(path[end], style)) ++end;
    return end;
}

}  // namespace

bool is_absolute_path(std::string_view path, PathStyle style) {
    const std::size_t name = root_name_length(path, style);
    const bool root_directory = name < path.size() && is_separator(path[name], style);
    return root_directory && (style == PathStyle::posix || name > 0);
}

std::string join_path(std::string_view directory, std::string_view name, PathStyle style) {
    const std::string_view own_root_name = directory.substr(0, root_name_length(directory, style));
    const std::string_view root_name = name.substr(0, root_name_length(name, style));
    if (is_absolute_path(name, style) || (!root_name.empty() && root_name != own_root_name)) {
        return std::string(name);
    }
    const std::string_view relative = name.substr(root_name.size());
    if (!relative.empty() && is_separator(relative.front(), style)) {
        return std::string(own_root_name) + std::string(relative);
    }
    std::string joined(directory);
    // No separator after one, nor after nothing or a bare drive ("C:" + "x" is "C:x").
    const bool bare_drive = own_root_name.size() == 2 && joined.size() == 2;
    if (!joined.empty() && !is_separator(joined.back(), style) && !bare_drive) {
        joined += style == PathStyle::windows ? '\\' : '/';
    }
    joined += relative;
    return joined;
}

std::string parent_path(std::string_view path, PathStyle style) {
    const std::size_t root = root_length(path, style);
    if (root == path.size()) return std::string(path);
    std::size_t end = path.size();
    // A path that ends with a separator has an empty last component: its parent is the path
    // before that separator.
    if (!is_separator(path.back(), style)) {
        while (end > root && !is_separator(path[end - 1], style)) --end;
    }
    while (end > root && is_separator(path[end - 1], style)) --end;
    // Of the separators after the root name, the parent keeps one.
    const std::size_t root_name = root_name_length(path, style);
    if (end == root && root > root_name) end = root_name + 1;
    return std::string(path.substr(0, end));
}

std::string file_name(std::string_view path, PathStyle style) {
    const std::size_t root = root_length(path, style);
    std::size_t start = path.size();
    while (start > root && !is_separator(path[start - 1], style)) --start;
    return std::string(path.substr(start));
}

bool is_absolute_path(std::string_view path) { return is_absolute_path(path, native_path_style()); }

Expected<std::string> absolute_path(std::string path) {
    if (is_absolute_path(path)) return path;
    const Expected<std::string> current = current_directory();
    if (!current) return Unexpected(current.error());
    return join_path(current.value(), path);
}

std::string join_path(std::string_view directory, std::string_view name) {
    return join_path(directory, name, native_path_style());
}

std::string parent_path(std::string_view path) { return parent_path(path, native_path_style()); }

std::string file_name(std::string_view path) { return file_name(path, native_path_style()); }

}  // namespace platform
