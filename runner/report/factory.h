// Choosing and setting up the report for a run or a listing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/io_error.h"
#include "runner/byte_sink.h"
#include "runner/report/report.h"
#include "runner/report/tally.h"
#include "runner/settings.h"
#include "runner/term/channel.h"

namespace runner {

struct ReportSetup {
    std::size_t name_width = 0;  // longest benchmark name among the registered entries
    // Standard output as plain bytes, which the machine formats write to, and the console
    // formats too when no channel is given; standard output's stream when left empty.
    std::unique_ptr<ByteSink> out;
    // Standard output through the colour channel of the terminal, which the entry makes when the
    // settings colour. Tests give a sink and a channel of their own.
    std::unique_ptr<term::ColourChannel> channel;
    ReportClock clock;  // measures the run's execution time; the steady clock when empty
    // When set, the run's JUnit document, the one the junit format writes, is kept here too,
    // whatever the format shown, for a test engine that wants it in a file.
    std::shared_ptr<std::string> junit_copy;
};

// The report of a run for the format of the settings, with the log file's and the JUnit copy's
// when asked for, each of which gets every event (runner/report/fan_out.h); `timing` is the
// execution's, whose measured times the report shows. The log file is created, or emptied, here,
// before anything is written to standard output; when that fails nothing is written and its error
// is returned.
platform::Expected<std::unique_ptr<Report>> make_report(const ReportSettings& settings,
                                                        const TimingSettings& timing,
                                                        ReportSetup setup);

// The listing of the format, on `out` (standard output when empty), with the log file as for a
// run. A listing never colours.
platform::Expected<std::unique_ptr<ListingReport>> make_listing(const ReportSettings& settings,
                                                                std::unique_ptr<ByteSink> out = {});

}  // namespace runner
