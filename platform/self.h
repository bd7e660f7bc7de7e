// Facts about the running process itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The command-line arguments as passed, the program name first. An argument that is not valid
// Unicode text is returned as nothing.
std::vector<std::optional<std::string>> process_arguments();

// The absolute path of the running executable, when the OS can tell.
std::optional<std::string> current_executable_path();

// The platform's executable suffix: ".exe" on Windows, empty elsewhere.
const char* executable_suffix();

}  // namespace platform
