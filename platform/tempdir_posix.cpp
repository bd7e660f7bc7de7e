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
#include <vector>

#include "platform/tempdir.h"

namespace platform {

namespace {

void remove_entry(int parent, const char* name) noexcept;

// Empties the directory open as `dir`. It is made readable, writable and searchable first, so
// that what the tool left without those permissions can still go.
void remove_contents(int dir) noexcept {
    (void)::fchmod(dir, S_IRWXU);
    const int listing = ::dup(dir);
    if (listing < 0) return;
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    for (const std::string& name : names) remove_entry(dir, name.c_str());
}

// Removes one entry: a directory with what is in it, anything else (a symbolic link included)
// as itself. A link is never opened, so nothing outside the tree is touched.
void remove_entry(int parent, const char* name) noexcept {
    if (::unlinkat(parent, name, 0) == 0) return;
    int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 && errno == EACCES) {
        // A directory without read or search permission: given them back, unless it is a link.
        (void)::fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW);
        dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (dir < 0) return;
    remove_contents(dir);
    ::close(dir);
    (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void remove_tree(const std::string& path) noexcept { remove_entry(AT_FDCWD, path.c_str()); }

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
