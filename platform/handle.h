// One owned operating-system handle: a file descriptor on POSIX, a HANDLE on Windows.
#pragma once

namespace platform {

#if defined(_WIN32)
using NativeHandle = void*;  // a HANDLE
#else
using NativeHandle = int;  // a file descriptor
#endif

// Holds one handle and closes it when it ends; moving hands the handle on, and it is never
// copied. Every owner of an OS handle holds one of these, so closing is written once per OS.
class Handle {
  public:
    // The value that stands for no handle (-1, or INVALID_HANDLE_VALUE).
    static NativeHandle none() noexcept;

    Handle() noexcept : native_(none()) {}
    explicit Handle(NativeHandle native) noexcept : native_(native) {}
    Handle(Handle&& other) noexcept : native_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }

    NativeHandle get() const noexcept { return native_; }
    // Whether a handle is held (on Windows a null handle counts as none too).
    bool valid() const noexcept;
    // Gives the handle up without closing it.
    NativeHandle release() noexcept {
        const NativeHandle native = native_;
        native_ = none();
        return native;
    }
    // Closes the handle held, if any, and holds `native` instead.
    void reset(NativeHandle native) noexcept {
        close();
        native_ = native;
    }
    // Closes the handle held, if any; then none is held.
    void close() noexcept;

  private:
    NativeHandle native_;
};

}  // namespace platform
