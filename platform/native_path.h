// Paths written with '/' in the form the platform prints them.
#pragma once

#include <string>

namespace platform {

// `path` with each '/' turned into the platform's own separator.
std::string native_path(const char* path);

}  // namespace platform
