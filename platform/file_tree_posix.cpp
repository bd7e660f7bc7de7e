#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/detail/mount_posix.h"
#include "platform/file_tree.h"
#include "platform/handle.h"

namespace platform {

namespace {

// What is still allowed once part of a copy is made.
struct Budget {
    std::size_t entries;
    std::size_t total_bytes;
};

// The names in the folder open as `dir`, sorted; `most` of them at most, `more` set when there
// were others.
Expected<std::vector<std::string>> folder_names(int dir, std::size_t most, bool& more) {
    const int listing = ::dup(dir);
    if (listing < 0) return Unexpected(last_os_error());
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        const IoError error = last_os_error();
        ::close(listing);
        return Unexpected(error);
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (names.size() == most) {
            more = true;
            break;
        }
        names.emplace_back(name);
    }
    const int read_error = errno;
    ::closedir(stream);
    if (read_error != 0) return Unexpected(IoError::from_os(read_error));
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the regular file `name` of the folder open as `dir` into `entry`: its first bytes, up to
// `most`, in bounded pieces. Opened without blocking and without following a link, so that a
// FIFO or a link put in its place never holds the copy up or leads it out.
void read_entry(int dir, const std::string& name, std::size_t most, TreeEntry& entry) {
    const Handle file(
        ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        entry.error = last_os_error();
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        entry.error = IoError::with_message(ErrorKind::InvalidInput, "not a regular file");
        return;
    }
    entry.size = static_cast<std::uint64_t>(info.st_size);
    // Each piece lands in one buffer and only what was read is kept, so that a file holds no
    // more memory than its bytes.
    char piece[4096];
    while (entry.bytes.size() < most) {
        const std::size_t wanted = std::min(sizeof piece, most - entry.bytes.size());
        const ssize_t n = ::read(file.get(), piece, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) entry.error = last_os_error();
        if (n <= 0) break;
        entry.bytes.append(piece, static_cast<std::size_t>(n));
    }
}

// Appends what the folder open as `dir` holds, below `prefix`, and what its folders on `mount`
// hold down to `depth_left` more levels.
Expected<void> copy_folder(int dir, const std::string& prefix, std::size_t depth_left,
                           const detail::MountId& mount, const CopyBounds& bounds, Budget& budget,
                           TreeCopy& out) {
    bool more = false;
    Expected<std::vector<std::string>> names = folder_names(dir, budget.entries, more);
    if (!names) return Unexpected(names.error());
    if (more) out.entries_left_out = true;
    for (const std::string& name : names.value()) {
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
        if (budget.entries == 0) {
            out.entries_left_out = true;
            return {};
        }
        --budget.entries;
        TreeEntry entry;
        entry.path = prefix + name;
        entry.folder = S_ISDIR(info.st_mode);
        if (!entry.folder) {
            read_entry(dir, name, std::min(bounds.file_bytes, budget.total_bytes), entry);
            budget.total_bytes -= entry.bytes.size();
            out.entries.push_back(std::move(entry));
            continue;
        }
        if (depth_left == 0) {
            entry.unentered = TreeEntry::Unentered::depth;
            out.entries.push_back(std::move(entry));
            continue;
        }
        const Handle sub(
            ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid()) {
            entry.unentered = TreeEntry::Unentered::error;
            entry.error = last_os_error();
            out.entries.push_back(std::move(entry));
            continue;
        }
        if (detail::mount_of(sub.get()) != mount) {
            entry.unentered = TreeEntry::Unentered::other_file_system;
            out.entries.push_back(std::move(entry));
            continue;
        }
        const std::string below = entry.path + "/";
        out.entries.push_back(std::move(entry));
        if (Expected<void> copied =
                copy_folder(sub.get(), below, depth_left - 1, mount, bounds, budget, out);
            !copied) {
            out.entries.back().unentered = TreeEntry::Unentered::error;
            out.entries.back().error = copied.error();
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

Expected<TreeCopy> copy_tree(const std::string& folder, const CopyBounds& bounds) {
    const Handle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid() && (errno == ELOOP || errno == ENOTDIR)) {
        return Unexpected(IoError::with_message(ErrorKind::NotADirectory, NOT_OWN_FOLDER));
    }
    if (!dir.valid()) return Unexpected(last_os_error());
    const std::optional<detail::MountId> mount = detail::mount_of(dir.get());
    if (!mount) return Unexpected(last_os_error());
    TreeCopy copy;
    Budget budget{bounds.entries, bounds.total_bytes};
    if (Expected<void> copied =
            copy_folder(dir.get(), "", bounds.depth, *mount, bounds, budget, copy);
        !copied) {
        return Unexpected(copied.error());
    }
    return copy;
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
