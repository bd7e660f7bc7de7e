// Linux-specific: the random bytes come from getrandom.
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/tempdir.h"

namespace platform {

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
