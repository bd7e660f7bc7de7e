// Linux-specific: the executable's path comes from /proc/self/exe.
#include <unistd.h>

#include "platform/self.h"

namespace platform {

std::vector<std::string> process_arguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Stops at argc or at the first null entry, whichever comes first; a null argv gives an empty
    // list.
    for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i)
        args.emplace_back(argv[i]);
    return args;
}

std::optional<std::string> current_executable_path() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a completely filled buffer counts as failure.
    // It adds no terminator either; the returned length sets the size.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

const char* executable_suffix() { return ""; }

}  // namespace platform
