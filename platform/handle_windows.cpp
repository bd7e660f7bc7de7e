#include <windows.h>

#include "platform/handle.h"

namespace platform {

NativeHandle Handle::none() noexcept { return INVALID_HANDLE_VALUE; }

// Some functions report failure as a null handle and others as INVALID_HANDLE_VALUE.
bool Handle::valid() const noexcept {
    return native_ != nullptr && native_ != INVALID_HANDLE_VALUE;
}

void Handle::close() noexcept {
    if (valid()) CloseHandle(native_);
    native_ = none();
}

}  // namespace platform
