#include "runner/term/description_search.h"

namespace runner::term {

// HOME, when it names something; an empty value would make the search relative to the current
// directory.
std::optional<std::string> home_directory(const EnvLookup& env) {
    auto home = env("HOME");
    if (home && home->empty()) return std::nullopt;
    return home;
}

}  // namespace runner::term
