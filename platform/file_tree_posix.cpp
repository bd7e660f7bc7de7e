/*
 * Makes folders, lists trees and sets execute permission through POSIX calls that report failure
 * in errno. A listing begins at one opened directory and recurses through descriptors opened
 * relative to their parent, so entries are looked up in the very directory that was read, whatever
 * happens to the path above it. Each level appends to one shared vector, and the first failure
 * ends the walk and drops what was gathered.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_tree.h"
#include "platform/handle.h"

namespace platform {

namespace {

// Appends what the folder open as `dir` holds, below `prefix`, and what its folders hold down to
// `depth_left` more levels.
Expected<void> list_folder(int dir, const std::string& prefix, std::size_t depth_left,
                           std::vector<TreeEntry>& out) {
    // The stream takes over its descriptor and closedir() closes it, so it gets a duplicate; `dir`
    // stays open for the lookups below and remains the caller's to close.
    const int listing = ::dup(dir);
    if (listing < 0) return Unexpected(last_os_error());
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        // Saved first, because close() may change errno.
        const IoError error = last_os_error();
        ::close(listing);
        return Unexpected(error);
    }
    std::vector<std::string> names;
    // A null from readdir() means either the end or a failure, and errno alone tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int read_error = errno;
    ::closedir(stream);
    if (read_error != 0) return Unexpected(IoError::from_os(read_error));
    // Gathering the names first closes the stream before the descent, which then holds one
    // descriptor per level.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat info {};
        // A link is reported as a link and so matches neither branch below. An entry removed since
        // it was read fails the whole listing.
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return Unexpected(last_os_error());
        }
        if (S_ISREG(info.st_mode)) {
            out.push_back({prefix + name, false});
        } else if (S_ISDIR(info.st_mode)) {
            // With a `max_depth` of 1, folder "a" is entered, while "a/b" is listed with `entered`
            // false and passed over. Stopping at zero also keeps the unsigned `depth_left - 1`
            // from wrapping.
            out.push_back({prefix + name, true, depth_left > 0});
            if (depth_left == 0) continue;
            // O_NOFOLLOW makes the open fail if a link has replaced the folder since fstatat().
            const Handle sub(
                ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.valid()) return Unexpected(last_os_error());
            if (Expected<void> listed =
                    list_folder(sub.get(), prefix + name + "/", depth_left - 1, out);
                !listed) {
                return listed;
            }
        }
    }
    return {};
}

}  // namespace

Expected<void> create_folders(const std::string& path) {
    // Each component in turn; one that exists as a folder is passed over.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // "/a/b" yields "/a" and then "/a/b": the search starts at index 1, past a leading slash,
        // and at npos the substring is the whole path.
        const std::string part = path.substr(0, end);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return Unexpected(last_os_error());
        }
        if (end == std::string::npos) break;
    }
    // EEXIST also comes back when a plain file has the name, so this last check decides whether
    // the path is really a folder.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Unexpected(last_os_error());
    if (!S_ISDIR(info.st_mode)) return Unexpected(IoError::of_kind(ErrorKind::NotADirectory));
    return {};
}

Expected<std::vector<TreeEntry>> list_tree(const std::string& folder, std::size_t max_depth) {
    const Handle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return Unexpected(last_os_error());
    std::vector<TreeEntry> entries;
    if (Expected<void> listed = list_folder(dir.get(), "", max_depth, entries); !listed) {
        return Unexpected(listed.error());
    }
    return entries;
}

Expected<void> make_executable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Unexpected(last_os_error());
    // Execute permission for each class that may read the file.
    const mode_t readers = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    // Shifting by two turns each read bit into the execute bit of the same class: 0640 has readers
    // 0440, which adds 0110 and gives 0750.
    if (::chmod(path.c_str(), (info.st_mode & 07777) | (readers >> 2)) != 0) {
        return Unexpected(last_os_error());
    }
    return {};
}

Expected<std::string> current_directory() {
    std::string path(256, '\0');
    for (;;) {
        if (::getcwd(path.data(), path.size()) != nullptr) {
            // The string still has the buffer's size, so it is cut at the NUL that getcwd() wrote.
            path.resize(path.find('\0'));
            return path;
        }
        if (errno != ERANGE) return Unexpected(last_os_error());
        path.resize(path.size() * 2);
    }
}

}  // namespace platform
