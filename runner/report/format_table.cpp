/*
 * Holds the table of report formats and answers questions about it. Both lookups scan the same
 * constant rows: report_format is built on find_report_format and turns its null into an
 * exception, while format_names joins the row names into one text. Nothing here changes at run
 * time, so no order of calls matters, and the returned span and pointers stay good for the whole
 * run.
 */
#include "runner/report/format_table.h"

#include <array>
#include <stdexcept>

namespace runner {

// The makers the rows name, each defined in its format's own file.
ConsoleReportMaker make_pretty_report, make_terse_report;
MachineReportMaker make_json_report, make_junit_report;
ListingMaker make_pretty_listing, make_terse_listing, make_json_listing;

namespace {

constexpr std::array REPORT_FORMATS{
    ReportFormat{"pretty", "Print verbose output", false, &make_pretty_listing, &make_pretty_report,
                 nullptr},
    ReportFormat{"terse", "Display one character per test", false, &make_terse_listing,
                 &make_terse_report, nullptr},
    ReportFormat{"json", "Output a json document", true, &make_json_listing, nullptr,
                 &make_json_report},
    // A JUnit document has no listing form: the tests are listed as the pretty format lists them.
    ReportFormat{"junit", "Output a JUnit document", true, &make_pretty_listing, nullptr,
                 &make_junit_report},
};

}  // namespace

std::span<const ReportFormat> report_formats() { return REPORT_FORMATS; }

const ReportFormat* find_report_format(std::string_view name) {
    for (const ReportFormat& entry : REPORT_FORMATS) {
        // The match is exact, so "JSON" or "js" finds no row.
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

const ReportFormat& report_format(std::string_view name) {
    if (const ReportFormat* format = find_report_format(name)) return *format;
    throw std::invalid_argument("no report format is named `" + std::string(name) + "`");
}

std::string format_names(std::string_view separator, std::string_view last_separator) {
    std::string names;
    for (std::size_t i = 0; i < REPORT_FORMATS.size(); ++i) {
        // With ", " and " or ", the four rows get ", " at i = 1 and 2 and " or " at i = 3, the
        // only index where i + 1 is the row count.
        if (i > 0) names += i + 1 == REPORT_FORMATS.size() ? last_separator : separator;
        names += REPORT_FORMATS[i].name;
    }
    return names;
}

}  // namespace runner
