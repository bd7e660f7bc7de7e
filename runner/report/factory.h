// Choosing and setting up the report for a run or a listing.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/io_error.h"
#include "runner/options.h"
#include "runner/report/report.h"
#include "runner/report/tally.h"
#include "runner/settings.h"
#include "runner/term/channel.h"

namespace runner {

struct ReportSetup {
    bool listing = false;
    std::size_t name_width = 0;  // longest benchmark name among the registered entries
    // Standard output. Left empty, the factory makes the channel on it and asks whether it is a
    // terminal; tests give a channel of their own and say whether it stands for a terminal.
    std::unique_ptr<term::ColourChannel> channel;
    bool stdout_is_terminal = false;
    ReportClock clock;  // measures the run's execution time; the steady clock when empty
};

// Whether a run's console report colours its words: never, always, or with auto only when output
// is captured and standard output is a terminal.
bool colour_wanted(const RunOptions& options, bool stdout_is_terminal);

// The report for the format of the settings' options (and the log file when asked for), on the
// colour channel it makes for standard output. This is the one place that decides whether a run
// colours; a listing never does. The log file is created, or emptied, here, before anything is
// written to standard output; when that fails nothing is written and its error is returned.
platform::Expected<std::unique_ptr<Report>> make_report(const Settings& settings,
                                                        ReportSetup setup);

}  // namespace runner
