// The report formats, one row each: the one place in the runner that names a format. The parser
// reads the names and which formats need -Z unstable-options, the help the names and their lines,
// and the factory what makes each format's report and its listing. A format's own file defines
// the makers its row names.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runner/report/report.h"
#include "runner/report/tally.h"

namespace runner {

class ByteSink;
struct ConsoleSettings;
namespace term {
class ColourChannel;
}

// What a machine format's report takes besides its sink.
struct MachineSettings {
    bool show_output = false;
};

// A console format writes through the colour channel; a machine format writes plain bytes, and
// never colours. These are the types of the functions a row names.
using ConsoleReportMaker = std::unique_ptr<Report>(std::unique_ptr<term::ColourChannel> channel,
                                                   ConsoleSettings settings, ReportClock clock);
using MachineReportMaker = std::unique_ptr<Report>(std::unique_ptr<ByteSink> out,
                                                   MachineSettings settings, ReportClock clock);
using ListingMaker = std::unique_ptr<ListingReport>(std::unique_ptr<ByteSink> out);

struct ReportFormat {
    std::string_view name;  // what --format takes, and what the settings name the format by
    std::string_view help;  // what the help of --format says of it
    bool unstable = false;  // accepted only with -Z unstable-options
    // How the format lists the tests: with a listing of its own, or with another format's.
    ListingMaker* make_listing = nullptr;
    // What makes the report of a run: exactly one of the two.
    ConsoleReportMaker* make_console_report = nullptr;
    MachineReportMaker* make_machine_report = nullptr;

    // Whether the format's words can be coloured: the console formats' can.
    bool colours() const { return make_console_report != nullptr; }
};

// Every format, in the order the help and the messages name them; the first is the one shown when
// none is asked for.
std::span<const ReportFormat> report_formats();
// The format with this name, if any.
const ReportFormat* find_report_format(std::string_view name);
// The format of settings that name one (ReportSettings::format); a name that no row has is a
// fault of the caller, and throws std::invalid_argument.
const ReportFormat& report_format(std::string_view name);

// The names in table order, joined by `separator`, the last two by `last_separator`:
// ("pretty, terse, json or junit").
std::string format_names(std::string_view separator, std::string_view last_separator);

}  // namespace runner
