// Linux-specific: the random bytes come from getrandom; the GNU C library lets fchmodat refuse to
// follow a symbolic link (AT_SYMLINK_NOFOLLOW), which removal relies on.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/tempdir.h"

namespace platform {

namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the directory `name` inside `parent`, never through a symbolic link. A directory without
// read or search permission is given them back first.
int open_directory(int parent, const char* name) noexcept {
    int dir = ::openat(parent, name, DIRECTORY_FLAGS);
    if (dir < 0 && errno == EACCES) {
        (void)::fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW);
        dir = ::openat(parent, name, DIRECTORY_FLAGS);
    }
    return dir;
}

// One directory on the way down: who it is, its name in its parent, and the entries in it that
// could not be unlinked (directories, to be emptied in turn).
struct Level {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    std::vector<std::string> directories;
};

// Reads the directory open as `dir` and removes what is not a directory; the rest is left in
// `level`. The directory is made readable, writable and searchable first, so that what the tool
// left without those permissions can still go.
bool enter(int dir, Level& level) noexcept {
    struct stat info {};
    if (::fstat(dir, &info) != 0) return false;
    level.device = info.st_dev;
    level.inode = info.st_ino;
    if ((info.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(dir, S_IRWXU);
    const int listing = ::dup(dir);
    if (listing < 0) return false;
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        ::close(listing);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(stream);
    for (std::string& name : names) {
        if (::unlinkat(dir, name.c_str(), 0) != 0) level.directories.push_back(std::move(name));
    }
    return true;
}

}  // namespace

// Depth first, without recursion: one directory is open at a time (two while going up), and the
// way down is a list of names on the heap, so that neither the descriptors nor the stack grow
// with the depth of the tree. The way up goes through "..", checked against the directory that
// was come down from, so that a tree moved meanwhile is left rather than followed out.
void remove_tree(const std::string& path) noexcept {
    try {
        if (::unlinkat(AT_FDCWD, path.c_str(), 0) == 0) return;  // a file, or a link
        Handle dir(open_directory(AT_FDCWD, path.c_str()));
        std::vector<Level> way_down(1);
        if (!dir.valid() || !enter(dir.get(), way_down.back())) return;
        while (way_down.size() > 1 || !way_down.back().directories.empty()) {
            Level& here = way_down.back();
            if (!here.directories.empty()) {
                Level level;
                level.name = std::move(here.directories.back());
                here.directories.pop_back();
                Handle below(open_directory(dir.get(), level.name.c_str()));
                if (!below.valid() || !enter(below.get(), level)) continue;
                dir = std::move(below);
                way_down.push_back(std::move(level));
                continue;
            }
            const Level& above = way_down[way_down.size() - 2];
            Handle up(::openat(dir.get(), "..", DIRECTORY_FLAGS));
            struct stat info {};
            if (!up.valid() || ::fstat(up.get(), &info) != 0 || info.st_dev != above.device ||
                info.st_ino != above.inode) {
                return;
            }
            dir = std::move(up);
            (void)::unlinkat(dir.get(), here.name.c_str(), AT_REMOVEDIR);
            way_down.pop_back();
        }
        dir.close();
        (void)::unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR);
    } catch (...) {
        // No room for the names still to visit: what is left stays.
    }
}

// The first of TMPDIR, TMP, TEMP and TEMPDIR that is set, else /tmp. An empty value counts as
// unset; any other value is taken as it is, so that an unusable one fails the same way whichever
// variable held it.
std::string os_temp_directory() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/tmp";
}

Expected<void> make_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return Unexpected(last_os_error());
    return {};
}

bool os_random_bytes(void* buffer, std::size_t size) {
    return ::getrandom(buffer, size, GRND_NONBLOCK) == static_cast<ssize_t>(size);
}

}  // namespace platform
