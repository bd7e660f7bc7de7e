// Where a colour channel's bytes go: standard output in the program, a buffer in tests.
#pragma once

#include <memory>
#include <string_view>

#include "platform/io_error.h"

namespace runner::term {

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual platform::Expected<void> write(std::string_view bytes) = 0;
    virtual platform::Expected<void> flush() = 0;
};

// The process's standard output stream (the C stream, so that all report text shares one
// buffer).
std::unique_ptr<OutputStream> make_stdout_stream();

}  // namespace runner::term
