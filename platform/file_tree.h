// Trees of folders and files: making a folder with its missing parents, listing what is below
// one, marking a file as a program, and the current directory. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/io_error.h"

namespace platform {

// One entry below a folder: its path relative to that folder, '/' between the components.
struct TreeEntry {
    std::string path;
    bool folder = false;  // a folder; otherwise a regular file
    bool entered = true;  // a folder whose entries are listed (false past the depth asked for)
};

// Creates `path` and each missing folder above it; a folder already there is no error.
Expected<void> create_folders(const std::string& path);

// The regular files and folders below `folder`, sorted by name within each folder, each folder
// right before what it holds; the folders `max_depth` levels down are listed but not entered, so
// that neither the listing nor its cost grows without bound with what is there. Symbolic links
// are neither followed nor listed, nor is any other kind of entry.
Expected<std::vector<TreeEntry>> list_tree(const std::string& folder, std::size_t max_depth);

// Lets whoever may read the file run it as a program. Nothing to do on Windows, where the name
// of a file says how it runs.
Expected<void> make_executable(const std::string& path);

// The process's current directory.
Expected<std::string> current_directory();

}  // namespace platform
