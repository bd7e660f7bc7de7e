// Linux-specific: the random bytes come from getrandom.
#include <sys/random.h>
#include <sys/stat.h>

#include "platform/tempdir.h"

namespace platform {

Expected<void> make_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return Unexpected(last_os_error());
    return {};
}

bool os_random_bytes(void* buffer, std::size_t size) {
    return ::getrandom(buffer, size, GRND_NONBLOCK) == static_cast<ssize_t>(size);
}

}  // namespace platform
