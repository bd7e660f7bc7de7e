/*
 * Builds the help text as one string: a usage line, the options section and a fixed epilogue. The
 * options section is laid out from the same settings rows that drive the command-line parser, so
 * an option's names, value hint and help come from its row, while the epilogue is plain text to be
 * kept in step by hand. For each shown row the names are put in a left column and the row's help
 * is broken into lines that are joined beside them. Nothing is printed here and no state is kept
 * between calls.
 */
#include "runner/help.h"

#include <vector>

namespace runner {

namespace {

constexpr std::size_t DESCRIPTION_COLUMN = 24;
// Counted in bytes from the description column, so a line ends by byte 24 + 54 = 78 unless a
// single word is longer. Text outside ASCII wraps earlier than its visible width would need.
constexpr std::size_t DESCRIPTION_WIDTH = 54;

// Follows the options section; it opens with the two empty lines that set it apart.
constexpr std::string_view HELP_EPILOGUE =
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    TestEntryKind::static_test - Declares the row's test_fn a test function:\n"
    "        it takes no arguments and returns a TestResult.\n"
    "    TestEntryKind::static_bench - Declares the row's test_fn a benchmark\n"
    "        function: it takes one argument, the Bencher& that times it.\n"
    "    should_panic = {ShouldPanicKind::yes} - The test passes only if it\n"
    "        panics. With {ShouldPanicKind::yes_with_text, \"text\"} the failure\n"
    "        message must also contain that text.\n"
    "    ignore = true - Such tests are skipped in normal runs; ignore_message\n"
    "        may say why.\n"
    "        Running with --ignored or --include-ignored will run\n"
    "        these tests.\n";

// A fixed ASCII set, independent of the locale; unlike std::isspace it is also well defined for
// negative char values, which UTF-8 bytes can be.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into the caller's text, so it must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The output lines of one description: each of its lines re-flowed on its own, greedily.
std::vector<std::string> description_lines(std::string_view description) {
    std::vector<std::string> lines;
    std::string_view rest = trimmed(description);
    while (true) {
        const std::size_t feed = rest.find('\n');
        std::string_view source = rest.substr(0, feed);
        std::string line;
        // Runs of spaces collapse to one, since words are cut out and joined again.
        while (true) {
            while (!source.empty() && is_space(source.front())) source.remove_prefix(1);
            if (source.empty()) break;
            std::size_t end = 0;
            while (end < source.size() && !is_space(source[end])) ++end;
            const std::string_view word = source.substr(0, end);
            source.remove_prefix(end);
            if (line.empty()) {
                // Taken without a width check, so a word over the limit gets a line to itself
                // instead of being split.
                line = word;
            } else if (line.size() + 1 + word.size() <= DESCRIPTION_WIDTH) {
                // The joining space counts too: after 50 bytes a 3-byte word still fits (54), a
                // 4-byte word starts a new line.
                line += ' ';
                line += word;
            } else {
                lines.push_back(std::move(line));
                line = word;
            }
        }
        // A blank source line leaves nothing here, so it gives no empty line in the help.
        if (!line.empty()) lines.push_back(std::move(line));
        if (feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
    }
    return lines;
}

std::string entry_text(const SettingRow& opt) {
    std::string entry = "    ";
    if (opt.short_name != '\0') {
        entry += '-';
        entry += opt.short_name;
        entry += opt.long_name.empty() ? " " : ", ";
    } else {
        // As wide as "-x, ", so long names start at column 8 with or without a letter.
        entry += "    ";
    }
    if (!opt.long_name.empty()) {
        entry += "--";
        entry += opt.long_name;
        entry += ' ';
    }
    if (opt.takes_value()) entry += opt.value_hint.text();

    const std::string indent(DESCRIPTION_COLUMN, ' ');
    // Strictly less, so at least one space precedes the help. The space after a long name counts:
    // a 13-byte name without a hint reaches 8 + 2 + 13 + 1 = 24 and sends its help to the next
    // line.
    if (entry.size() < DESCRIPTION_COLUMN) {
        entry.resize(DESCRIPTION_COLUMN, ' ');
    } else {
        entry += '\n';
        entry += indent;
    }
    const std::vector<std::string> lines = description_lines(opt.help.text());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) entry += '\n' + indent;
        entry += lines[k];
    }
    return entry;
}

}  // namespace

std::string option_entries_text(std::span<const SettingRow> rows) {
    std::string text;
    for (const SettingRow& opt : rows) {
        if (!opt.has_option() || opt.hidden) continue;
        text += entry_text(opt);
        text += '\n';
    }
    return text;
}

std::string help_text(std::optional<std::string_view> program) {
    std::string text = "Usage: ";
    // The dots stand in only when there is no program name at all; an empty one is kept as it is.
    text += program.value_or("...");
    text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    text += option_entries_text(SETTING_ROWS);
    text += HELP_EPILOGUE;
    return text;
}

}  // namespace runner
