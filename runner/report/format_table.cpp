/*
 * Holds the table of report formats and the lookups on it. Lookup by enum value indexes the table
 * directly, which a compile-time check of the order makes possible, while lookup by name searches
 * it. The table has static storage, so the spans, references and pointers handed out stay valid.
 */
#include "runner/report/format_table.h"

#include <array>

#include "runner/report/formats.h"

namespace runner {

namespace {

constexpr std::array REPORT_FORMATS{
    ReportFormat{OutputFormat::pretty, "pretty", "Print verbose output", false,
                 &make_pretty_listing, &make_pretty_report, nullptr},
    ReportFormat{OutputFormat::terse, "terse", "Display one character per test", false,
                 &make_terse_listing, &make_terse_report, nullptr},
    ReportFormat{OutputFormat::json, "json", "Output a json document", true, &make_json_listing,
                 nullptr, &make_json_report},
    // A JUnit document has no listing form: the tests are listed as the pretty format lists them.
    ReportFormat{OutputFormat::junit, "junit", "Output a JUnit document", true,
                 &make_pretty_listing, nullptr, &make_junit_report},
};

// Runs at compile time: an entry moved out of its enum position stops the build instead of making
// report_format return another format.
constexpr bool in_format_order() {
    for (std::size_t i = 0; i < REPORT_FORMATS.size(); ++i) {
        if (static_cast<std::size_t>(REPORT_FORMATS[i].format) != i) return false;
    }
    return true;
}
static_assert(in_format_order(), "report_format looks a format up by its position");

}  // namespace

std::span<const ReportFormat> report_formats() { return REPORT_FORMATS; }

const ReportFormat& report_format(OutputFormat format) {
    return REPORT_FORMATS[static_cast<std::size_t>(format)];
}

const ReportFormat* find_report_format(std::string_view name) {
    for (const ReportFormat& entry : REPORT_FORMATS) {
        // The match is exact, so "JSON" does not find "json".
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::string format_names(std::string_view separator, std::string_view last_separator) {
    std::string names;
    for (std::size_t i = 0; i < REPORT_FORMATS.size(); ++i) {
        // The separator goes before each name but the first. With ", " and " or " and four
        // entries, positions 1 and 2 get the comma, and position 3, where i + 1 is 4, gets " or ".
        if (i > 0) names += i + 1 == REPORT_FORMATS.size() ? last_separator : separator;
        names += REPORT_FORMATS[i].name;
    }
    return names;
}

}  // namespace runner
