#include "platform/home.h"

namespace platform {

// HOME, when it names something; an empty value would make a search under it relative to the
// current directory.
std::optional<std::string> home_directory(
    const std::function<std::optional<std::string>(std::string_view name)>& env) {
    auto home = env("HOME");
    if (home && home->empty()) return std::nullopt;
    return home;
}

}  // namespace platform
