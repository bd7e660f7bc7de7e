// The log file of --logfile: one plain line per finished or listed test, written as it happens.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "runner/byte_sink.h"
#include "runner/report/events.h"
#include "runner/report/report.h"

namespace runner {

// Creates the file at `path`, or empties it; every write reaches the file before it returns.
platform::Expected<std::unique_ptr<ByteSink>> open_log_file(const std::string& path);

// The log file's report of a run and of a listing, writing to `log`: the lines below, one per
// finished or listed test, as it happens.
std::unique_ptr<Report> make_log_report(std::unique_ptr<ByteSink> log);
std::unique_ptr<ListingReport> make_log_listing(std::unique_ptr<ByteSink> log);

// "{outcome word} {name}", " <{time}>" when the time was measured, and a line feed.
std::string log_result_line(const FinishedTest& test);
// "{kind word} {name}" and a line feed.
std::string log_listed_line(const TestDescriptor& desc);

}  // namespace runner
