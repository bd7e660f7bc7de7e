#include "platform/home.h"

namespace platform {

// The profile directory; the drive and path pair is the older form of the same.
std::optional<std::string> home_directory(
    const std::function<std::optional<std::string>(std::string_view name)>& env) {
    if (auto profile = env("USERPROFILE")) return profile;
    auto drive = env("HOMEDRIVE");
    auto path = env("HOMEPATH");
    if (drive && path) return *drive + *path;
    return std::nullopt;
}

}  // namespace platform
