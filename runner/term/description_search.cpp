/*
 * Turns a terminal name into a parsed description by looking through an ordered list of
 * directories. The settings come first from the environment, are expanded into directories, and
 * each directory gives up to two candidate paths; the first path that exists ends the search.
 * Loading then reads that one file under a size limit and hands its bytes to the parser. A file
 * that cannot be found, read or parsed gives an empty result, with no word on which of these it
 * was.
 */
#include "runner/term/description_search.h"

#include <fstream>
#include <system_error>

#include "platform/home.h"

namespace runner::term {

namespace {

constexpr std::string_view DEFAULT_DIRECTORY = "/usr/share/terminfo";
// Far above any real description (the wider format is limited to 32 KiB); a larger file is not
// one, and reading it whole would cost memory for nothing.
constexpr std::uintmax_t MAX_FILE_SIZE = 1024 * 1024;

// Symbolic links count by their target, so a dangling link is not found. Pipes and devices pass
// here and end the search; load_description turns them away before opening them.
bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool directory_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last block usually comes up short, so gcount says how much of the buffer holds new
        // bytes.
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so at most 4096 bytes beyond the limit are held before giving
        // up.
        if (bytes.size() > MAX_FILE_SIZE) return std::nullopt;
    }
    // Reaching the end of the file also sets the fail bit, so only bad() tells a real read error
    // from a normal end.
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::vector<std::string> SearchSettings::default_system_directories() {
    return {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"};
}

SearchSettings search_settings_from(const EnvLookup& env) {
    SearchSettings settings;
    settings.terminfo = text_value(env, "TERMINFO");
    settings.terminfo_dirs = text_value(env, "TERMINFO_DIRS");
    settings.home = platform::home_directory(text_lookup(env));
    return settings;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    std::u8string units(text.size(), u8'\0');
    // Plain char text would be read in the platform's narrow encoding; char8_t units make the path
    // constructor take the bytes as UTF-8.
    for (std::size_t i = 0; i < text.size(); ++i) units[i] = static_cast<char8_t>(text[i]);
    return std::filesystem::path(units);
}

std::vector<std::filesystem::path> search_directories(const SearchSettings& settings) {
    std::vector<std::filesystem::path> directories;
    if (settings.terminfo) directories.push_back(path_from_utf8(*settings.terminfo));
    if (settings.terminfo_dirs) {
        std::string_view list = *settings.terminfo_dirs;
        for (std::size_t start = 0;;) {
            std::size_t colon = list.find(':', start);
            // For the last entry `colon` is npos, and substr cuts the oversized length at the end
            // of the list. "/a::/b" gives /a, the default directory and /b; an empty list is one
            // empty entry and gives just the default directory.
            std::string_view entry = list.substr(start, colon - start);
            directories.push_back(path_from_utf8(entry.empty() ? DEFAULT_DIRECTORY : entry));
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
    } else {
        if (settings.home) directories.push_back(path_from_utf8(*settings.home) / ".terminfo");
        for (const auto& directory : settings.system_directories)
            directories.push_back(path_from_utf8(directory));
    }
    return directories;
}

std::vector<std::filesystem::path> candidate_paths(const std::filesystem::path& directory,
                                                   std::string_view name) {
    // A terminal name is a file name: separators or a dot name would reach outside the database.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return {};
    static constexpr char hex_digits[] = "0123456789abcdef";
    // Unsigned, so that a byte above 127 still gives table indexes from 0 to 15. "xterm" starts
    // with 0x78, so the paths are x/xterm and then 78/xterm.
    const auto first = static_cast<unsigned char>(name[0]);
    const std::string hex{hex_digits[first >> 4], hex_digits[first & 15]};
    const auto file = path_from_utf8(name);
    return {directory / path_from_utf8(name.substr(0, 1)) / file, directory / hex / file};
}

std::optional<std::filesystem::path> find_description_file(const SearchSettings& settings,
                                                           std::string_view name) {
    for (const auto& directory : search_directories(settings)) {
        if (!directory_exists(directory)) continue;
        for (const auto& path : candidate_paths(directory, name))
            if (is_file(path)) return path;
    }
    return std::nullopt;
}

std::optional<TerminalDescription> load_description(const SearchSettings& settings,
                                                    std::string_view name) {
    auto path = find_description_file(settings, name);
    if (!path) return std::nullopt;
    // Only a regular file can hold a description; opening a pipe or device in its place could
    // block or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
    auto bytes = read_small_file(*path);
    if (!bytes) return std::nullopt;
    return parse_description(*bytes);
}

}  // namespace runner::term
