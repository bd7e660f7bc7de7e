#include "runner/capture.h"

#include <cstdio>

namespace runner {

namespace {
thread_local CaptureHandle thread_capture;

void write_console(std::FILE* stream, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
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

CaptureHandle set_output_capture(CaptureHandle buffer) {
    std::swap(thread_capture, buffer);
    return buffer;
}

CaptureHandle current_output_capture() { return thread_capture; }

void print_out(std::string_view bytes) {
    if (thread_capture) {
        thread_capture->append(bytes);
    } else {
        write_console(stdout, bytes);
    }
}

void print_err(std::string_view bytes) {
    if (thread_capture) {
        thread_capture->append(bytes);
    } else {
        write_console(stderr, bytes);
    }
}

platform::Result<platform::Thread> start_thread(std::string name, std::function<void()> body,
                                                std::size_t stack_size) {
    return platform::spawn_thread(std::move(name), stack_size,
                                  [capture = thread_capture, body = std::move(body)]() mutable {
                                      set_output_capture(std::move(capture));
                                      body();
                                  });
}

}  // namespace runner
