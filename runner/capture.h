// Per-thread output capture, the print facilities that write through it, and starting threads
// that inherit it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "platform/thread.h"

namespace runner {

// The bytes a test printed while its output was captured. Shared by the test's thread and the
// threads it starts, so appends are locked.
class CaptureBuffer {
  public:
    void append(std::string_view bytes);
    std::string contents() const;

    // Holds the buffer for a run of appends that must stay together (a panic report and its
    // backtrace), so that another thread of the same test cannot write in between.
    class Writer {
      public:
        explicit Writer(CaptureBuffer& buffer) : buffer_(buffer), lock_(buffer.mutex_) {}
        void append(std::string_view bytes) { buffer_.bytes_.append(bytes); }

      private:
        CaptureBuffer& buffer_;
        std::lock_guard<std::mutex> lock_;
    };

  private:
    mutable std::mutex mutex_;
    std::string bytes_;
};

// Switches capture for the calling thread to `buffer` (nullptr switches it off) and returns what
// was set before.
std::shared_ptr<CaptureBuffer> set_output_capture(std::shared_ptr<CaptureBuffer> buffer);
std::shared_ptr<CaptureBuffer> current_output_capture();

// Standard output and standard error as a test sees them: into the thread's capture buffer when
// capture is on, else straight to the console.
void print_out(std::string_view bytes);
void print_err(std::string_view bytes);

// Starts `body` on a new thread that writes into the calling thread's capture buffer, if it has
// one. Tests and fixtures start their helper threads through this, so that what those threads
// print lands in the test's own output. An empty name leaves the thread unnamed; a stack size of
// 0 is the platform's default.
platform::Expected<platform::Thread> start_thread(std::string name, std::function<void()> body,
                                                std::size_t stack_size = 0);

}  // namespace runner
