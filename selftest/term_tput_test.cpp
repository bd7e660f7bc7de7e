// The bytes our description channel writes, compared with what the system's `tput` prints for
// every description on the machine that can colour (colors, setaf and setab).
//
// Where our channel differs from `tput` by design, the expected bytes account for it:
// - a bright colour 8 to 15 on a terminal with fewer colours is written as its plain form
//   (colour - 8), where `tput setaf N` would expand the raw number; we compare with
//   `tput setaf N-8`;
// - a colour at or past the description's colour count writes nothing, where `tput` would still
//   expand it;
// - the reset is the first of sgr0, sgr and op that the description has; we compare with `tput`
//   of that capability. `tput` prints a capability that names no parameter as it stands, while
//   we expand every reset; for those we compare with tput's text expanded (some descriptions
//   keep their reset's attribute state in variables and read them with %g).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runner/term/description_channel.h"
#include "runner/term/description_search.h"
#include "runner/term/parameters.h"
#include "selftest/child_run.h"
#include "term_test_support.h"

using namespace runner::term;
namespace fs = std::filesystem;

namespace {

struct Request {
    std::string line;  // a tput -S line: capability and parameter
    std::string ours;  // what our channel wrote for it
    bool is_unparameterised_reset = false;
};

std::string expanded(const std::string& text) {
    auto result = expand_parameters(text, {});
    return result ? result.value() : "expansion error: " + result.error().message;
}

struct Entry {
    fs::path directory;
    std::string name;
    int colours = 0;
    std::vector<Request> requests;
};

// Runs tput for `name` out of `directory` alone, so that it reads the same file we did; what it
// printed. A request line is the capability and its parameters, split on spaces.
std::string tput(const Entry& entry, const std::string& request, const std::string& input = "") {
    std::vector<std::string> command = {"tput", "-T", entry.name};
    std::istringstream words(request);
    for (std::string word; words >> word;) command.push_back(word);
    return selftest::run_child(
               std::move(command),
               {{"TERMINFO_DIRS", std::nullopt}, {"TERMINFO", entry.directory.string()}},
               {.input = input})
        .out;
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Every colour description in the system directories, one per distinct file, with what our
// channel writes for it; descriptions we fail to read or expand are reported as failures.
std::vector<Entry> colour_descriptions() {
    std::vector<Entry> entries;
    std::set<std::string> seen_names;
    std::set<std::string> seen_files;
    for (const auto& directory_text : SearchSettings::default_system_directories()) {
        const fs::path directory = directory_text;
        std::error_code error;
        if (!fs::is_directory(directory, error)) continue;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error))
            if (it.depth() == 1 && !it->is_directory(error)) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            if (name.find('\'') != std::string::npos || !seen_names.insert(name).second) continue;
            std::string bytes = term_test::read_file(file);
            if (!seen_files.insert(bytes).second) continue;
            auto description = parse_description(bytes);
            EXPECT_TRUE(description.has_value()) << file << " does not parse";
            if (!description || colour_count(*description) == 0) continue;

            const int colours = colour_count(*description);
            Entry entry{directory, name, colours, {}};
            std::string ours;
            DescriptionChannel channel(*description, std::make_unique<term_test::MemorySink>(ours));
            for (int colour = 0; colour < 16; ++colour) {
                ours.clear();
                auto did = channel.set_foreground(colour);
                EXPECT_TRUE(did.has_value())
                    << name << " setaf " << colour << ": " << (did ? "" : did.error().text);
                int shown = colour >= 8 && colour >= colours ? colour - 8 : colour;
                if (shown >= colours) {
                    EXPECT_EQ(ours, "") << name << " colour " << colour;
                    continue;
                }
                entry.requests.push_back({"setaf " + std::to_string(shown), ours, false});
            }
            for (const char* reset : {"sgr0", "sgr", "op"}) {
                if (description->string(reset) == nullptr) continue;
                ours.clear();
                auto did = channel.reset();
                EXPECT_TRUE(did.has_value()) << name << " reset: " << (did ? "" : did.error().text);
                const bool plain = description->string(reset)->find("%p") == std::string::npos;
                entry.requests.push_back({reset, ours, plain});
                break;
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace

TEST(TermTput, ColourBytesMatchTputForEveryInstalledDescription) {
    if (!selftest::program_runs({"tput", "-V"})) GTEST_SKIP() << "tput is not installed";
    const std::vector<Entry> entries = colour_descriptions();
    ASSERT_FALSE(entries.empty()) << "no colour descriptions installed";

    std::size_t compared = 0;
    for (const auto& entry : entries) {
        // One tput per description: each request is followed by the number `colors`, which
        // tput prints on a line of its own and so marks where one answer ends.
        const std::string separator = std::to_string(entry.colours) + "\n";
        std::string lines;
        std::string expected;
        for (const auto& request : entry.requests) {
            lines += request.line + "\ncolors\n";
            expected += request.ours + separator;
        }
        std::string actual = tput(entry, "-S", lines);
        compared += entry.requests.size();
        if (actual == expected) continue;
        // Find the capabilities that differ, asking one at a time.
        for (const auto& request : entry.requests) {
            std::string theirs = tput(entry, request.line);
            if (request.is_unparameterised_reset) theirs = expanded(theirs);
            EXPECT_EQ(printable(request.ours), printable(theirs))
                << entry.directory.string() << " " << entry.name << ": " << request.line;
        }
    }
    std::printf("compared %zu capability expansions of %zu descriptions with tput\n", compared,
                entries.size());
}
