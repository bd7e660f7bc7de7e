// Finding a terminal's compiled description in the description databases.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/env_lookup.h"
#include "runner/term/description.h"

namespace runner::term {

// What the search depends on, gathered from the environment so that tests can set it directly.
struct SearchSettings {
    std::optional<std::string> terminfo;       // TERMINFO
    std::optional<std::string> terminfo_dirs;  // TERMINFO_DIRS
    std::optional<std::string> home;           // the user's home directory
    // The fixed directories searched after the home one when TERMINFO_DIRS is not set.
    std::vector<std::string> system_directories = default_system_directories();

    static std::vector<std::string> default_system_directories();
};

SearchSettings search_settings_from(const EnvLookup& env);

// The directories to search, in order: TERMINFO when set; then TERMINFO_DIRS split at ':' (an
// empty entry standing for /usr/share/terminfo) when set, else the home ".terminfo" and the
// fixed directories.
std::vector<std::filesystem::path> search_directories(const SearchSettings& settings);

// The paths tried for `name` in one directory: under the name's first character, then under
// that character's code in lower-case hexadecimal. None for a name that could leave the
// directory or is empty.
std::vector<std::filesystem::path> candidate_paths(const std::filesystem::path& directory,
                                                   std::string_view name);

// The first description file for `name` that exists, in search order.
std::optional<std::filesystem::path> find_description_file(const SearchSettings& settings,
                                                           std::string_view name);

// Reads and parses the first file found. Nothing when none exists or it fails to read or to
// parse; the search does not go on past a file that exists.
std::optional<TerminalDescription> load_description(const SearchSettings& settings,
                                                    std::string_view name);

// A path from UTF-8 text, on every platform.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace runner::term
