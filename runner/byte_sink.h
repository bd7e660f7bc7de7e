// Where output bytes go, with no colour and no terminal: standard output, the log file, a text
// kept in memory. The colour channels and the machine formats write to one of these.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/io_error.h"

namespace runner {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual platform::Expected<void> write(std::string_view bytes) = 0;
    virtual platform::Expected<void> flush() = 0;
};

// Writes `bytes` and flushes them, so that each piece of a report is out as soon as it is
// written.
inline platform::Expected<void> write_flushed(ByteSink& sink, std::string_view bytes) {
    if (auto status = sink.write(bytes); !status) return status;
    return sink.flush();
}

// The process's standard output stream (the C stream, so that all report text shares one
// buffer).
std::unique_ptr<ByteSink> make_stdout_sink();

// Appends to `text`; never fails.
std::unique_ptr<ByteSink> make_string_sink(std::shared_ptr<std::string> text);

}  // namespace runner
