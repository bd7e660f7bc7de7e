// Choosing and setting up the report for a run or a listing.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/result.h"
#include "runner/options.h"
#include "runner/report/report.h"
#include "runner/term/channel.h"

namespace runner {

struct ReportSetup {
    bool listing = false;
    bool several_threads = false;  // the run uses two or more test threads
    std::size_t name_width = 0;    // longest benchmark name among the registered entries
    std::unique_ptr<term::ColourChannel> channel;  // standard output
    bool stdout_is_terminal = false;
};

// The report for `options.format` (and the log file when asked for). Fails only when the log
// file cannot be created.
platform::Result<std::unique_ptr<Report>> make_report(const RunOptions& options, ReportSetup setup);

}  // namespace runner
