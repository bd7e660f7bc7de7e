// Writes the dictionary of the command-line parser's fuzz target, made from the settings' rows and
// the format table: every option's names, the pieces of every value hint, a record start for
// every setting's variable, and the bytes the parser's syntax and numbers turn on.
// Usage: pfr_options_dictionary PATH
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runner/report/format_table.h"
#include "runner/setting_variables.h"
#include "runner/settings_table.h"

namespace {

// One entry as libFuzzer reads it: in quotes, with quotes, backslashes and the bytes that are not
// printable written as \xNN.
std::string entry(std::string_view bytes) {
    std::string line = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || byte < 0x20 || byte >= 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line + "\"\n";
}

// "a|b|c" as its pieces.
std::vector<std::string> pieces(std::string_view hint) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= hint.size();) {
        const std::size_t bar = std::min(hint.find('|', start), hint.size());
        if (bar > start) parts.emplace_back(hint.substr(start, bar - start));
        start = bar + 1;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pfr_options_dictionary PATH\n", stderr);
        return 2;
    }
    std::vector<std::string> entries;
    for (const runner::SettingRow& row : runner::SETTING_ROWS) {
        if (!row.long_name.empty()) entries.push_back("--" + std::string(row.long_name));
        if (row.short_name != '\0') entries.push_back(std::string("-") + row.short_name);
        if (!row.takes_value()) continue;
        for (const std::string& piece : pieces(row.value_hint.text())) {
            entries.push_back(piece);
            if (row.short_name != '\0')
                entries.push_back(std::string("-") + row.short_name + piece);
        }
    }
    for (const runner::ReportFormat& format : runner::report_formats()) {
        entries.emplace_back(format.name);
    }
    // A record of the fuzz target's input that sets a variable starts with 0x01.
    for (const std::string_view variable : runner::setting_variables()) {
        entries.push_back("\x01" + std::string(variable) + "=");
    }
    for (const char* syntax : {"--", "=", "-", "0", "+", ",", "500,2000", "18446744073709551616"}) {
        entries.emplace_back(syntax);
    }
    entries.emplace_back(1, '\0');

    std::ofstream out(argv[1], std::ios::binary);
    out << "# Made by fuzz/options_dictionary.cpp from the settings' rows and the format table.\n";
    std::set<std::string> written;
    for (const std::string& each : entries) {
        if (written.insert(each).second) out << entry(each);
    }
    return out ? 0 : 1;
}
