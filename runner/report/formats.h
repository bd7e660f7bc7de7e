// The report formats, each made from what it needs. make_report (factory.h) chooses among them.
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

// How each format lists the tests. A JUnit document has no listing of its own: the JUnit format
// lists as the pretty one does.
std::unique_ptr<ListingReport> make_pretty_listing(std::unique_ptr<ByteSink> out);
std::unique_ptr<ListingReport> make_terse_listing(std::unique_ptr<ByteSink> out);
std::unique_ptr<ListingReport> make_json_listing(std::unique_ptr<ByteSink> out);

}  // namespace runner
