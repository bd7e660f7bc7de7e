// The log file of --logfile: one plain line per finished or listed test, written as it happens.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "runner/report/events.h"

namespace runner {

// Where log lines go; every write reaches its destination before it returns.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual platform::Expected<void> write(std::string_view text) = 0;
};

// Creates the file at `path`, or empties it.
platform::Expected<std::unique_ptr<LogSink>> open_log_file(const std::string& path);

// "{outcome word} {name}", " <{time}>" when the time was measured, and a line feed.
std::string log_result_line(const FinishedTest& test);
// "{kind word} {name}" and a line feed.
std::string log_listed_line(const TestDescriptor& desc);

}  // namespace runner
