// Facts about the running process itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The command-line arguments as passed, the program name first, each as its bytes. On POSIX they
// are `argc` and `argv` as main was given them. On Windows they come from the command line the
// system gives (main's own are in the ANSI code page and are not used), split by the C runtime's
// rule, in WTF-8 (UTF-8 that keeps an unpaired surrogate).
std::vector<std::string> process_arguments(int argc, const char* const* argv);

// The absolute path of the running executable, when the OS can tell (on Windows in UTF-8, or WTF-8
// where a name holds an unpaired surrogate).
std::optional<std::string> current_executable_path();

// The platform's executable suffix: ".exe" on Windows, empty elsewhere.
const char* executable_suffix();

}  // namespace platform
