// Linux-specific: the arguments and the executable's path come from /proc/self/cmdline and
// /proc/self/exe.
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/self.h"
#include "platform/utf8.h"

namespace platform {

std::vector<std::optional<std::string>> process_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::optional<std::string>> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        std::string arg = all.substr(start, end - start);
        if (is_valid_utf8(arg)) {
            args.emplace_back(std::move(arg));
        } else {
            args.emplace_back(std::nullopt);
        }
        start = end + 1;
    }
    return args;
}

std::optional<std::string> current_executable_path() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

const char* executable_suffix() { return ""; }

}  // namespace platform
