#include "platform/fs.h"

#include <chrono>
#include <filesystem>
#include <string>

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
    // Beside the file, so that the move stays on one file system; named by the time, so that two
    // writers never share it.
    const std::string temporary =
        path + ".part-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    if (Expected<void> written = write_file(temporary, bytes); !written) {
        (void)remove_file(temporary);
        return written;
    }
    if (Expected<void> moved = replace_file(temporary, path); !moved) {
        (void)remove_file(temporary);
        return moved;
    }
    return {};
}

std::string join_path(std::string_view directory, std::string_view name) {
    return (std::filesystem::path(directory) / std::filesystem::path(name)).string();
}

std::string parent_path(std::string_view path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string file_name(std::string_view path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace platform
