// Per-thread output capture and the print facilities that write through it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace runner {

// The bytes a test printed while its output was captured. Shared by the test's thread and the
// threads it starts, so appends are locked.
class CaptureBuffer {
public:
    void append(std::string_view bytes);
    std::string contents() const;

private:
    mutable std::mutex mutex_;
    std::string bytes_;
};

using CaptureHandle = std::shared_ptr<CaptureBuffer>;

// Switches capture for the calling thread to `buffer` (nullptr switches it off) and returns what
// was set before.
CaptureHandle set_output_capture(CaptureHandle buffer);
CaptureHandle current_output_capture();

// Standard output and standard error as a test sees them: into the thread's capture buffer when
// capture is on, else straight to the console.
void print_out(std::string_view bytes);
void print_err(std::string_view bytes);

}  // namespace runner
