// The guide for the people who ship `vorn` (docs/vorn-developers.md) is run, so that it cannot
// rot. A comment `<!-- guide-test: KIND -->` before a block or a table says what is done with it:
//   define         shell code put before every block that is run
//   run            a shell block run with bash, which must end with status 0 ("run, exit N": N)
//   output         what the block run just before prints, standard error included; {N},
//                  {OTHERS} and {DOTS} stand for the number of scenarios the suite lists, one
//                  fewer, and a dot for each; any other word in braces stands for any text on its
//                  line, and a line "..." for any lines
//   scenarios      the table of scenarios, which must list what the suite lists, in its order
//   messages       a table of failure messages, each of which the suite's checks must be able to
//                  print
//   ci             a CI recipe: a whole file for its service, whose commands the consumers'
//                  script (.ci/consumers/run) runs on a fresh clone
// The blocks run in a scratch folder, where `build` leads to the folder the tests were built in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "runner/setting_variables.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

const std::string GUIDE = SOURCE_DIR + "/docs/vorn-developers.md";

struct Block {
    std::string kind;  // the marker's text after "guide-test: "; empty for an unmarked block
    std::string info;  // a fenced block's info string ("sh", "text", "yaml"); empty for a table
    std::string text;  // the block's lines, each ending in a line feed
    std::size_t line;  // where it starts in the guide
};

std::vector<Block> guide_blocks() {
    std::istringstream in(read_file(GUIDE));
    std::vector<Block> blocks;
    std::string marker;
    std::string line;
    std::size_t number = 0;
    const std::regex marker_line(R"(^<!-- guide-test: (.*) -->$)");
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (std::regex_match(line, m, marker_line)) {
            marker = m[1];
        } else if (line.starts_with("```")) {
            Block block{marker, line.substr(3), "", number};
            while (std::getline(in, line) && !line.starts_with("```")) {
                ++number;
                block.text += line + "\n";
            }
            ++number;
            blocks.push_back(std::move(block));
            marker.clear();
        } else if (line.starts_with("|")) {
            Block table{marker, "", line + "\n", number};
            while (in.peek() == '|' && std::getline(in, line)) {
                ++number;
                table.text += line + "\n";
            }
            blocks.push_back(std::move(table));
            marker.clear();
        }
    }
    return blocks;
}

// The code spans of a piece of text, with the one space that pads a span on both sides removed.
std::vector<std::string> code_spans(const std::string& text) {
    std::vector<std::string> spans;
    for (std::size_t at = text.find('`'); at != std::string::npos;) {
        std::size_t ticks = text.find_first_not_of('`', at) - at;
        const std::string fence(ticks, '`');
        std::size_t end = text.find(fence, at + ticks);
        while (end != std::string::npos && end + ticks < text.size() && text[end + ticks] == '`') {
            end = text.find(fence, text.find_first_not_of('`', end));
        }
        if (end == std::string::npos) break;
        std::string span = text.substr(at + ticks, end - at - ticks);
        if (span.size() >= 2 && span.front() == ' ' && span.back() == ' ') {
            span = span.substr(1, span.size() - 2);
        }
        spans.push_back(span);
        at = text.find('`', end + ticks);
    }
    return spans;
}

// The cells of a table's rows, the header and its rule left out.
std::vector<std::vector<std::string>> table_rows(const Block& table) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(table.text);
    std::string line;
    for (int k = 0; std::getline(in, line); ++k) {
        if (k < 2) continue;
        std::vector<std::string> cells;
        std::size_t start = 1;
        for (std::size_t bar = line.find('|', start); bar != std::string::npos;
             start = bar + 1, bar = line.find('|', start)) {
            cells.push_back(line.substr(start, bar - start));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// The pattern of an output block: the text as it is, with the counts of the scenarios in place of
// their words, but any other word in braces stands for any text on its line and a line "..." for
// any lines.
std::regex output_pattern(std::string expected) {
    const std::size_t scenarios = suite_scenarios().size();
    for (const auto& [word, count] :
         {std::pair<std::string, std::string>{"{N}", std::to_string(scenarios)},
          {"{OTHERS}", std::to_string(scenarios - 1)},
          {"{DOTS}", std::string(scenarios, '.')}}) {
        for (std::size_t at = expected.find(word); at != std::string::npos;
             at = expected.find(word, at + count.size())) {
            expected.replace(at, word.size(), count);
        }
    }
    std::string pattern;
    std::istringstream in(expected);
    std::string line;
    const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    const std::regex placeholder(R"(\\\{[A-Z]+\\\})");
    while (std::getline(in, line)) {
        if (line == "...") {
            pattern += "(?:[^\\n]*\\n)*?";
            continue;
        }
        const std::string escaped = std::regex_replace(line, special, "\\$&");
        pattern += std::regex_replace(escaped, placeholder, "[^\\n]*") + "\\n";
    }
    return std::regex(pattern);
}

// Settings that would steer the suite or the tool elsewhere, cleared for every block.
std::vector<platform::EnvChange> clean_env(const std::string& tmp) {
    return suite_environment({{"TMPDIR", tmp}});
}

// The README names every variable the runner reads, and every variable of the runner's kind that
// it names is one: the list of the Settings section and the engine's table are kept by hand.
TEST(Guide, TheReadmeNamesEveryVariableTheRunnerReads) {
    const std::string readme = read_file(SOURCE_DIR + "/README.md");
    std::set<std::string> read;
    for (const std::string_view name : runner::setting_variables()) {
        read.emplace(name);
        EXPECT_NE(readme.find("`" + std::string(name) + "`"), std::string::npos) << name;
    }
    const std::regex named("`(TESTRUN_[A-Z_]+)`");
    for (auto at = std::sregex_iterator(readme.begin(), readme.end(), named);
         at != std::sregex_iterator(); ++at) {
        EXPECT_TRUE(read.contains((*at)[1].str())) << (*at)[1].str() << " is read by no setting";
    }
}

TEST(Guide, EachCommandDoesWhatTheGuideShows) {
    EXPECT_NE(read_file(SOURCE_DIR + "/README.md").find("(docs/vorn-developers.md)"),
              std::string::npos)
        << "the README links to the guide";
    const ScratchDir work;
    std::filesystem::create_directory_symlink(BINARY_DIR, work.fs_path() / "build");
    std::filesystem::create_directory(work.fs_path() / "tmp");
    const std::string tmp = work / "tmp";
    const std::vector<Block> blocks = guide_blocks();
    std::string defines;
    std::size_t runs = 0;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const Block& block = blocks[k];
        SCOPED_TRACE("the block at docs/vorn-developers.md:" + std::to_string(block.line));
        if (block.info == "sh") {
            EXPECT_TRUE(block.kind == "define" || block.kind.starts_with("run"))
                << "a shell block that nothing runs";
        }
        if (block.kind == "define") defines += block.text;
        if (!block.kind.starts_with("run")) continue;
        ++runs;
        unsigned expected_status = 0;
        std::smatch status;
        if (std::regex_match(block.kind, status, std::regex(R"(run, exit (\d+))"))) {
            expected_status = static_cast<unsigned>(std::stoul(status[1]));
        } else {
            ASSERT_EQ(block.kind, "run");
        }
        const std::string script =
            "cd '" + work.path() + "' || exit 1\nexec 2>&1\n" + defines + block.text;
        const ChildResult result = run_child({"/bin/bash", "-c", script}, clean_env(tmp));
        EXPECT_EQ(result.status.code, expected_status) << result.out;
        if (k + 1 < blocks.size() && blocks[k + 1].kind == "output") {
            EXPECT_TRUE(std::regex_match(result.out, output_pattern(blocks[k + 1].text)))
                << "printed:\n"
                << result.out << "\nwhere the guide shows:\n"
                << blocks[k + 1].text;
        }
        const std::vector<std::string> left = work.entries();
        EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
                  (std::set<std::string>{"build", "tmp"}))
            << "the block left files behind";
    }
    EXPECT_GE(runs, 8u);
    EXPECT_TRUE(std::filesystem::is_empty(work.fs_path() / "tmp"))
        << "a block left files in the temporary folder";
}

TEST(Guide, TheTableOfScenariosIsWhatTheSuiteLists) {
    const std::vector<Block> blocks = guide_blocks();
    const auto table = std::find_if(blocks.begin(), blocks.end(),
                                    [](const Block& b) { return b.kind == "scenarios"; });
    ASSERT_NE(table, blocks.end());
    std::vector<std::string> in_guide;
    const std::string source = read_file(SOURCE_DIR + "/tests/primer_first_run.cpp");
    for (const std::vector<std::string>& row : table_rows(*table)) {
        ASSERT_EQ(row.size(), 4u);
        const std::vector<std::string> name = code_spans(row[0]);
        ASSERT_EQ(name.size(), 1u) << row[0];
        in_guide.push_back(name[0]);
        // The payload, as the suite's source writes it.
        const std::vector<std::string> payload = code_spans(row[2]);
        ASSERT_FALSE(payload.empty()) << row[2];
        const std::string quoted = std::regex_replace(payload[0], std::regex("\""), "\\\"");
        EXPECT_NE(source.find("\"" + quoted + "\""), std::string::npos) << payload[0];
    }
    EXPECT_EQ(in_guide, suite_scenarios());
}

// Text as the C++ string literals of `source` hold it: the escapes of quotes and backslashes read.
std::string literal_text(std::string source) {
    source = std::regex_replace(source, std::regex(R"(\\")"), "\"");
    return std::regex_replace(source, std::regex(R"(\\\\)"), "\\");
}

// Each piece of a quoted message between the values in braces is text of the suite or of a check
// form, or of a whole message as the end-to-end tests see the suite print it.
TEST(Guide, EachFailureMessageItQuotesIsOneTheChecksPrint) {
    const std::string source = literal_text(read_file(SOURCE_DIR + "/tests/primer_first_run.cpp") +
                                            read_file(SOURCE_DIR + "/runner/check.h") +
                                            read_file(SOURCE_DIR + "/runner/check.cpp") +
                                            read_file(SOURCE_DIR + "/selftest/standin_faults.h"));
    std::size_t messages = 0;
    for (const Block& block : guide_blocks()) {
        if (block.kind != "messages") continue;
        for (const std::vector<std::string>& row : table_rows(block)) {
            ASSERT_GE(row.size(), 2u);
            const std::vector<std::string> spans = code_spans(row[1]);
            ASSERT_EQ(spans.size(), 1u) << row[1];
            ++messages;
            const std::regex value(R"(\{[a-z]+\})");
            std::sregex_token_iterator piece(spans[0].begin(), spans[0].end(), value, -1);
            for (; piece != std::sregex_token_iterator(); ++piece) {
                // The ": " before a value is the check form's, not part of the suite's text.
                const std::string text =
                    std::regex_replace(piece->str(), std::regex(R"(^\s+|:?\s*$)"), "");
                if (text.empty()) continue;
                EXPECT_NE(source.find(text), std::string::npos)
                    << "`" << text << "` of `" << spans[0] << "`";
            }
        }
    }
    EXPECT_GE(messages, 40u);
}

// The recipes' commands, one list for both dialects: the `run` steps, and the `script` items.
std::vector<std::string> recipe_commands(const Block& recipe) {
    std::vector<std::string> commands;
    std::istringstream in(recipe.text);
    std::string line;
    bool in_script = false;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, std::regex(R"(\s*- run: (.*))"))) {
            commands.push_back(m[1]);
        } else if (std::regex_match(line, std::regex(R"(\s*script:\s*)"))) {
            in_script = true;
        } else if (in_script && std::regex_match(line, m, std::regex(R"(\s{4,}- (.*))"))) {
            commands.push_back(m[1]);
        } else {
            in_script = false;
        }
    }
    return commands;
}

// How often `part` stands in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The recipes are whole files for their services, on a Debian 12 machine as root: the first with
// its trigger, its machine and the checkout before its commands. Both run the same commands (the
// consumers' script runs them on a fresh clone), bound each launch of the tool, and keep the files
// their run writes also when it fails.
TEST(Guide, TheCiRecipesAreWholeFilesThatKeepWhatTheRunWrites) {
    std::vector<Block> recipes;
    for (const Block& block : guide_blocks()) {
        if (block.kind == "ci") recipes.push_back(block);
    }
    ASSERT_EQ(recipes.size(), 2u);
    const std::vector<std::string> commands = recipe_commands(recipes[0]);
    EXPECT_EQ(commands, recipe_commands(recipes[1])) << "the two recipes run different commands";
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands.front(), "bash .ci/setup suite");
    EXPECT_TRUE(commands.back().starts_with("PFR_LAUNCH_TIMEOUT=")) << commands.back();

    const std::string& steps = recipes[0].text;
    EXPECT_TRUE(steps.starts_with("on: ")) << "the first recipe names no trigger";
    EXPECT_NE(steps.find("\n    runs-on: "), std::string::npos) << "no machine";
    EXPECT_NE(steps.find("\n    container: debian:12\n"), std::string::npos) << "not Debian 12";
    EXPECT_NE(steps.find("\n    steps:\n      - uses: actions/checkout@"), std::string::npos)
        << "the first step does not check the repository out";
    EXPECT_NE(steps.find("\n      - if: always()\n        uses: actions/upload-artifact@"),
              std::string::npos)
        << "no step keeps the files when the run fails";
    const std::string& script = recipes[1].text;
    EXPECT_NE(script.find("\n  image: debian:12\n"), std::string::npos) << "not Debian 12";
    EXPECT_NE(script.find("\n  artifacts:\n    when: always\n"), std::string::npos)
        << "the files are not kept when the run fails";

    // What the run writes, each kept by both.
    std::smatch written;
    for (const char* variable : {"XML_OUTPUT_FILE", "TEST_UNDECLARED_OUTPUTS_DIR"}) {
        ASSERT_TRUE(std::regex_search(commands.back(), written,
                                      std::regex(std::string(variable) + R"(=\$PWD/(\S+))")))
            << variable;
        for (const Block& recipe : recipes) {
            EXPECT_GE(occurrences(recipe.text, written[1].str()), 2u)
                << written[1] << " is not kept:\n"
                << recipe.text;
        }
    }
}

}  // namespace
}  // namespace selftest
