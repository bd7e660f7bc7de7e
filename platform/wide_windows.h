// UTF-8 <-> UTF-16 conversion for the Windows "W" functions, and an owned HANDLE.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nothing when `text` is not well-formed UTF-8.
std::optional<std::wstring> to_wide(std::string_view text);
// Nothing when `text` holds an unpaired surrogate.
std::optional<std::string> from_wide(std::wstring_view text);

// Lossless forms for values that need not be Unicode (environment values, paths): an unpaired
// surrogate is encoded like any other code point (three bytes, as in WTF-8), and decoded back.
std::string wide_to_wtf8(std::wstring_view text);
// Nothing when `text` is not well-formed apart from such encoded surrogates.
std::optional<std::wstring> wtf8_to_wide(std::string_view text);

// Closes the handle when it ends; a null or INVALID_HANDLE_VALUE handle is "none".
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform
