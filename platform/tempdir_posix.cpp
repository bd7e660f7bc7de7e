// Linux-specific: the random bytes come from getrandom; the GNU C library lets fchmodat refuse to
// follow a symbolic link (AT_SYMLINK_NOFOLLOW), which removal relies on.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/detail/mount_posix.h"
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

// A directory open for reading its entries, through its one descriptor.
class OpenDirectory {
  public:
    OpenDirectory() = default;
    explicit OpenDirectory(int descriptor) noexcept {
        if (descriptor < 0) return;
        stream_ = ::fdopendir(descriptor);
        if (stream_ == nullptr) ::close(descriptor);
    }
    OpenDirectory(OpenDirectory&& other) noexcept
        : stream_(std::exchange(other.stream_, nullptr)) {}
    OpenDirectory& operator=(OpenDirectory&& other) noexcept {
        std::swap(stream_, other.stream_);
        return *this;
    }
    ~OpenDirectory() { close(); }
    void close() noexcept {
        if (stream_ != nullptr) ::closedir(std::exchange(stream_, nullptr));
    }
    bool valid() const noexcept { return stream_ != nullptr; }
    int fd() const noexcept { return ::dirfd(stream_); }
    DIR* stream() const noexcept { return stream_; }

  private:
    DIR* stream_ = nullptr;
};

// One directory on the way down: who it is, its name in its parent, and the entries in it that
// are directories with something in them, to be emptied in turn.
struct Level {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    std::vector<std::string> directories;
};

// What a removal left: the first entry that stayed, by its path, with why.
class Leftover {
  public:
    void note(const std::string& path, IoError why) {
        if (!first_) first_ = IoError::with_path(path, std::move(why));
    }
    void note_os_error(const std::string& path) { note(path, last_os_error()); }
    bool any() const { return first_.has_value(); }
    Expected<void> result() const {
        if (first_) return Unexpected(*first_);
        return {};
    }

  private:
    std::optional<IoError> first_;
};

// The path of `name` inside the directory that `way_down` leads to, from the tree's root `root`.
std::string path_of(const std::string& root, const std::vector<Level>& way_down,
                    const std::string& name) {
    std::string path = root;
    for (std::size_t k = 1; k < way_down.size(); ++k) path += "/" + way_down[k].name;
    return name.empty() ? path : path + "/" + name;
}

// Reads the directory open as `dir` and removes what is in it but directories that hold
// something, which are left in `level`. The directory is made readable, writable and searchable
// first, so that what the tool left without those permissions can still go. It needs no
// descriptor beyond the directory's own.
bool enter(const OpenDirectory& dir, Level& level, const std::string& path, Leftover& left) {
    struct stat info {};
    if (::fstat(dir.fd(), &info) != 0) {
        left.note_os_error(path);
        return false;
    }
    level.device = info.st_dev;
    level.inode = info.st_ino;
    if ((info.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(dir.fd(), S_IRWXU);
    std::vector<std::string> names;
    ::rewinddir(dir.stream());
    while (const dirent* entry = ::readdir(dir.stream())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // In order, so that the removal goes the same way every time.
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
        if (::unlinkat(dir.fd(), name.c_str(), 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) {
            left.note_os_error(path + "/" + name);
            continue;
        }
        if (::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR) == 0) continue;
        level.directories.push_back(std::move(name));
    }
    return true;
}

// Opens the tree's root `path` for the removal: through `held` when that is the directory that
// stands at `path` now, else afresh.
OpenDirectory open_root(const std::string& path, Handle held) {
    struct stat there {};
    struct stat was {};
    if (held.valid() && ::fstatat(AT_FDCWD, path.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(held.get(), &was) == 0 && there.st_dev == was.st_dev &&
        there.st_ino == was.st_ino) {
        return OpenDirectory(held.release());
    }
    held.close();
    return OpenDirectory(open_directory(AT_FDCWD, path.c_str()));
}

}  // namespace

Handle hold_directory(const std::string& path) noexcept {
    return Handle(::open(path.c_str(), DIRECTORY_FLAGS));
}

// Depth first, without recursion: one directory is open at a time (two while going down or up),
// and the way down is a list of names on the heap, so that neither the descriptors nor the stack
// grow with the depth of the tree. The way up goes through "..", checked against the directory
// that was come down from, so that a tree moved meanwhile is left rather than followed out. A
// directory on another mount than the root's is left alone, and so is the directory it is
// mounted on.
Expected<void> remove_tree(const std::string& path, Handle held) noexcept {
    try {
        Leftover left;
        if (::unlinkat(AT_FDCWD, path.c_str(), 0) == 0) return {};  // a file, or a link
        OpenDirectory dir = open_root(path, std::move(held));
        if (!dir.valid()) {
            // Without a descriptor to spare, an empty directory still goes.
            const IoError error = last_os_error();
            if (::unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
                return {};
            }
            left.note(path, error);
            return left.result();
        }
        const std::optional<detail::MountId> mount = detail::mount_of(dir.fd());
        std::vector<Level> way_down(1);
        if (!enter(dir, way_down.back(), path, left)) return left.result();
        while (way_down.size() > 1 || !way_down.back().directories.empty()) {
            Level& here = way_down.back();
            if (!here.directories.empty()) {
                Level level;
                level.name = std::move(here.directories.back());
                here.directories.pop_back();
                const std::string below_path = path_of(path, way_down, level.name);
                OpenDirectory below(open_directory(dir.fd(), level.name.c_str()));
                if (!below.valid()) {
                    left.note_os_error(below_path);
                    continue;
                }
                if (detail::mount_of(below.fd()) != mount) {
                    left.note(below_path,
                              IoError::with_message(ErrorKind::Other,
                                                    "another file system is mounted here, and "
                                                    "is left alone"));
                    continue;
                }
                if (!enter(below, level, below_path, left)) continue;
                dir = std::move(below);
                way_down.push_back(std::move(level));
                continue;
            }
            const Level& above = way_down[way_down.size() - 2];
            OpenDirectory up(::openat(dir.fd(), "..", DIRECTORY_FLAGS));
            struct stat info {};
            if (!up.valid() || ::fstat(up.fd(), &info) != 0 || info.st_dev != above.device ||
                info.st_ino != above.inode) {
                left.note(path_of(path, way_down, ""),
                          up.valid() ? IoError::with_message(ErrorKind::Other,
                                                             "the tree was moved meanwhile")
                                     : last_os_error());
                return left.result();
            }
            dir = std::move(up);
            if (::unlinkat(dir.fd(), here.name.c_str(), AT_REMOVEDIR) != 0) {
                left.note_os_error(path_of(path, way_down, ""));
            }
            way_down.pop_back();
        }
        dir.close();
        if (::unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) != 0) left.note_os_error(path);
        return left.result();
    } catch (...) {
        // No room for the names still to visit: what is left stays.
        return Unexpected(IoError::with_path(path, IoError::of_kind(ErrorKind::OutOfMemory)));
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
