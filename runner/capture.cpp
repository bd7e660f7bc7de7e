#include "runner/capture.h"

#include <cstdio>

#include "platform/stdio.h"

namespace runner {

namespace {

// The calling thread's capture buffer, through a holder on the heap that exists while capture is
// on: a thread-local object with a destructor would be destroyed after its storage was freed
// under the emulated thread-local storage of some toolchains (MinGW), so this one is a plain
// pointer.
thread_local std::shared_ptr<CaptureBuffer>* thread_capture = nullptr;

CaptureBuffer* current_buffer() {
    return thread_capture != nullptr ? thread_capture->get() : nullptr;
}

void write_console(std::FILE* stream, std::string_view bytes) {
    (void)platform::write_standard(stream, bytes);
    std::fflush(stream);
}
}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    bytes_.append(bytes);
}

std::string CaptureBuffer::contents() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::shared_ptr<CaptureBuffer> set_output_capture(std::shared_ptr<CaptureBuffer> buffer) {
    std::shared_ptr<CaptureBuffer> previous =
        thread_capture != nullptr ? std::move(*thread_capture) : nullptr;
    if (buffer) {
        if (thread_capture == nullptr) thread_capture = new std::shared_ptr<CaptureBuffer>();
        *thread_capture = std::move(buffer);
    } else {
        delete thread_capture;
        thread_capture = nullptr;
    }
    return previous;
}

std::shared_ptr<CaptureBuffer> current_output_capture() {
    return thread_capture != nullptr ? *thread_capture : nullptr;
}

void print_out(std::string_view bytes) {
    if (CaptureBuffer* buffer = current_buffer()) {
        buffer->append(bytes);
    } else {
        write_console(stdout, bytes);
    }
}

void print_err(std::string_view bytes) {
    if (CaptureBuffer* buffer = current_buffer()) {
        buffer->append(bytes);
    } else {
        write_console(stderr, bytes);
    }
}

platform::Expected<platform::Thread> start_thread(std::string name, std::function<void()> body,
                                                  std::size_t stack_size) {
    return platform::spawn_thread(
        std::move(name), stack_size,
        [capture = current_output_capture(), body = std::move(body)]() mutable {
            // The thread gives its capture up when it ends, however its body ends.
            struct CaptureOff {
                ~CaptureOff() { set_output_capture(nullptr); }
            } capture_off;
            set_output_capture(std::move(capture));
            body();
        });
}

}  // namespace runner
