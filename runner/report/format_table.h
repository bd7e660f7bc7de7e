// The report formats, one entry each: the one place in the runner that names a format. The parser
// reads the names and which formats need -Z unstable-options, the help the names and their lines,
// and the factory what makes each format's report and its listing.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runner/report/report.h"
#include "runner/report/tally.h"
#include "runner/settings.h"

namespace runner {

class ByteSink;
struct ConsoleSettings;
struct MachineSettings;
namespace term {
class ColourChannel;
}

// A console format writes through the colour channel; a machine format writes plain bytes.
using MakeConsoleReport = std::unique_ptr<Report> (*)(std::unique_ptr<term::ColourChannel> channel,
                                                      ConsoleSettings settings, ReportClock clock);
using MakeMachineReport = std::unique_ptr<Report> (*)(std::unique_ptr<ByteSink> out,
                                                      MachineSettings settings, ReportClock clock);
using MakeListing = std::unique_ptr<ListingReport> (*)(std::unique_ptr<ByteSink> out);

struct ReportFormat {
    OutputFormat format;
    std::string_view name;  // what --format takes
    std::string_view help;  // what the help of --format says of it
    bool unstable = false;  // accepted only with -Z unstable-options
    // How the format lists the tests: with a listing of its own, or with another format's.
    MakeListing make_listing = nullptr;
    // What makes the report of a run: exactly one of the two.
    MakeConsoleReport make_console_report = nullptr;
    MakeMachineReport make_machine_report = nullptr;

    // Whether the format's words can be coloured: the console formats' can.
    bool colours() const { return make_console_report != nullptr; }
};

// Every format, in the order of OutputFormat, which is the order the help and the messages name
// them in.
std::span<const ReportFormat> report_formats();
const ReportFormat& report_format(OutputFormat format);
// The format with this name, if any.
const ReportFormat* find_report_format(std::string_view name);

// The names in table order, joined by `separator`, the last two by `last_separator`:
// ("pretty, terse, json or junit").
std::string format_names(std::string_view separator, std::string_view last_separator);

}  // namespace runner
