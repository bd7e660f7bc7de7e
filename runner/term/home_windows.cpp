#include "runner/term/description_search.h"

namespace runner::term {

// The profile directory; the drive and path pair is the older form of the same.
std::optional<std::string> home_directory(const EnvLookup& env) {
    if (auto profile = env("USERPROFILE")) return profile;
    auto drive = env("HOMEDRIVE");
    auto path = env("HOMEPATH");
    if (drive && path) return *drive + *path;
    return std::nullopt;
}

}  // namespace runner::term
