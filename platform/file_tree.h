// Trees of folders and files: making a folder with its missing parents, copying what is below one
// into memory, marking a file as a program, and the current directory. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.h"

namespace platform {

// What a copy of a tree holds at most. Past each bound the rest is left out, and the copy says
// so; what it costs in memory follows from the bounds, never from what the files claim to hold.
struct CopyBounds {
    std::size_t depth = 0;        // folders this many levels down are listed, not entered
    std::size_t entries = 0;      // files and folders, all together
    std::size_t file_bytes = 0;   // of any one file
    std::size_t total_bytes = 0;  // of all the files together
};

// One entry below a folder: its path relative to that folder, '/' between the components.
struct TreeEntry {
    // Why a folder's entries are not in the copy.
    enum class Unentered { no, depth, other_file_system, error };

    std::string path;
    bool folder = false;  // a folder; otherwise a regular file
    Unentered unentered = Unentered::no;
    std::string bytes;             // a file's first bytes, as many as the bounds let through
    std::uint64_t size = 0;        // a file's size, as the system gives it
    std::optional<IoError> error;  // why a file could not be read, or a folder opened
};

struct TreeCopy {
    std::vector<TreeEntry> entries;
    bool entries_left_out = false;  // the bound of entries was reached before the tree's end
};

// Creates `path` and each missing folder above it; a folder already there is no error.
Expected<void> create_folders(const std::string& path);

// The regular files and folders below `folder`, with the files' bytes, sorted by name within
// each folder, each folder right before what it holds. The folder itself is opened without
// following a link, and every entry relative to the folder it was listed from, never by a path
// that a link put in place meanwhile could redirect; symbolic links (on Windows every reparse
// point) are neither followed nor listed, nor is any other kind of entry, and a folder on
// another file system than `folder`'s (a mount inside it) is listed but not entered. Files are
// read in bounded pieces, so that a large or sparse file costs no more than its bound.
// A path where no folder of its own stands (a link to one, say) fails with NOT_OWN_FOLDER.
Expected<TreeCopy> copy_tree(const std::string& folder, const CopyBounds& bounds);

inline constexpr const char* NOT_OWN_FOLDER =
    "not a folder of its own: a link or another kind of entry stands in its place";

// Lets whoever may read the file run it as a program. Nothing to do on Windows, where the name
// of a file says how it runs.
Expected<void> make_executable(const std::string& path);

// The process's current directory.
Expected<std::string> current_directory();

}  // namespace platform
