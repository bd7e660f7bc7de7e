#include "platform/fs.h"

#include <filesystem>

#include "platform/utf8.h"

namespace platform {

Expected<std::string> read_text_file(const std::string& path) {
    Expected<std::string> content = read_file(path);
    if (content && !is_valid_utf8(content.value())) {
        return Unexpected(IoError::with_message(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    }
    return content;
}

Expected<std::string> regular_file(std::string path) {
    const Expected<FileKind> kind = file_kind(path);
    if (!kind) return Unexpected(IoError::with_path(std::move(path), kind.error()));
    if (kind.value() == FileKind::directory) {
        return Unexpected(IoError::with_path(std::move(path), IoError::of_kind(ErrorKind::IsADirectory)));
    }
    if (kind.value() != FileKind::regular) {
        return Unexpected(IoError::with_path(
            std::move(path), IoError::with_message(ErrorKind::InvalidInput, "not a regular file")));
    }
    return path;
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
