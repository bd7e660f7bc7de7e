// What makes each report format's run report and listing, each from what it needs. The format
// table (format_table.h) says which belongs to which format; make_report and make_listing
// (factory.h) choose by it.
#pragma once

#include <memory>
#include <string>

#include "runner/byte_sink.h"
#include "runner/report/console.h"
#include "runner/report/log_file.h"
#include "runner/report/report.h"
#include "runner/report/tally.h"
#include "runner/term/channel.h"

namespace runner {

std::unique_ptr<Report> make_pretty_report(std::unique_ptr<term::ColourChannel> channel,
                                           ConsoleSettings settings, ReportClock clock);
std::unique_ptr<Report> make_terse_report(std::unique_ptr<term::ColourChannel> channel,
                                          ConsoleSettings settings, ReportClock clock);

struct MachineSettings {
    bool show_output = false;
};

// The machine formats never colour: they write plain bytes.
std::unique_ptr<Report> make_json_report(std::unique_ptr<ByteSink> out, MachineSettings settings,
                                         ReportClock clock);
std::unique_ptr<Report> make_junit_report(std::unique_ptr<ByteSink> out, MachineSettings settings,
                                          ReportClock clock);

// The listings: the JUnit format has none of its own.
std::unique_ptr<ListingReport> make_pretty_listing(std::unique_ptr<ByteSink> out);
std::unique_ptr<ListingReport> make_terse_listing(std::unique_ptr<ByteSink> out);
std::unique_ptr<ListingReport> make_json_listing(std::unique_ptr<ByteSink> out);

}  // namespace runner
