// Paths written with '/' in the form the platform prints them, and the platform's rules of paths.
#pragma once

#include <string>

namespace platform {

// The two ways of writing paths. POSIX: '/' separates, and a path is absolute when it starts
// with one. Windows: '\' and '/' both separate, and a path may start with a root name, a drive
// ("C:") or a server ("\\server"); it is absolute with a root name and a separator after it.
enum class PathStyle { posix, windows };

// The style of this platform's paths.
PathStyle native_path_style();

// `path` with each '/' turned into the platform's own separator.
std::string native_path(const char* path);

}  // namespace platform
