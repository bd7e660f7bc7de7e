#include <unistd.h>

#include "platform/handle.h"

namespace platform {

NativeHandle Handle::none() noexcept { return -1; }

bool Handle::valid() const noexcept { return native_ >= 0; }

// Not retried on EINTR: the descriptor is released whatever close reports, and a retry could
// close one that another thread has just been given.
void Handle::close() noexcept {
    if (valid()) ::close(native_);
    native_ = none();
}

}  // namespace platform
