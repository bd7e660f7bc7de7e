// Fresh temporary directories with unguessable names, and their removal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/io_error.h"

namespace platform {

// The operating system's temporary directory for the current user, made absolute against the
// current directory; an error only when the current directory cannot be read. Whether the
// directory exists is not checked here: creating inside it says what is wrong, with its path.
Expected<std::string> temp_directory();

// Creates a new, empty directory ".tmp" + 6 random letters and digits inside temp_directory().
// A name that exists already is retried, 65536 times at most; every error carries the path it
// concerns (the base directory when the attempts ran out). Until remove_dir_all removes it, an
// early end of the process removes it (see early_end.h).
Expected<std::string> create_temp_dir();

// The steps of create_temp_dir, open for tests: `make_dir` creates one directory, `next_random`
// gives random bits, and `reseed` is called before the fourth attempt.
struct TempDirSteps {
    std::function<Expected<void>(const std::string& path)> make_dir;
    std::function<std::uint64_t()> next_random;
    std::function<void()> reseed;
};
Expected<std::string> create_temp_dir_in(const std::string& base, const TempDirSteps& steps);

inline constexpr int TEMP_DIR_ATTEMPTS = 65536;

// Removes `path` with everything in it. What is inside is made removable first (a directory
// left without write or search permission); a symbolic link is removed as a link, never followed
// out of the tree; and another file system mounted inside the tree is left alone, with the
// directory it is mounted on (on Windows a mount is a reparse point, removed as itself). What
// cannot be removed stays, and the rest goes; the error then says the first entry that stayed,
// by its path, and why. `held`, when given, is the directory at `path` held open since it was
// made (see hold_directory): the removal reaches it through that handle, so that it needs no new
// one to start, and an empty or nearly empty directory (files and empty directories) goes
// whatever the budget of handles left.
Expected<void> remove_dir_all(const std::string& path, Handle held = Handle()) noexcept;

// The removal behind remove_dir_all, by the OS's own means.
Expected<void> remove_tree(const std::string& path, Handle held = Handle()) noexcept;

// The directory at `path` itself, opened for a later remove_dir_all (never through a link); no
// handle when it cannot be opened.
Handle hold_directory(const std::string& path) noexcept;

// The OS steps behind create_temp_dir. os_temp_directory takes the directory from the places, and
// in the order, the standard library takes it from, without checking it.
std::string os_temp_directory();
Expected<void> make_private_dir(const std::string& path);
bool os_random_bytes(void* buffer, std::size_t size);

}  // namespace platform
