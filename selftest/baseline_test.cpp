// Whole outputs of the built suite, compared with the approved baselines in selftest/baselines:
// every report format, listings, help, a command-line error, a passing run and runs against a
// faulty stand-in. Times, thread ids, source positions and paths that change from run to run or
// with the suite's layout are blanked first; every other byte must match.
//
// PFR_UPDATE_BASELINES=1 writes the current outputs as the new baselines instead of comparing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// One run of the suite and the file its output is held against. The name doubles as the file's
// name, so two cases with the same name would overwrite and compare against a single baseline.
struct BaselineCase {
    std::string name;  // the baseline file is selftest/baselines/<name>.approved.txt
    std::vector<std::string> args;
    std::vector<platform::EnvChange> env;
    bool posix_only = false;  // colour bytes come from a terminal description only on POSIX
};

// Must stay defined above CASES: objects in one source file are initialised in order of
// definition, and the table copies this one.
const platform::EnvChange UNSTABLE = {"TESTRUN_BOOTSTRAP", "1"};
platform::EnvChange fault(const char* name) { return {"VORN_STANDIN_FAULT", name}; }

// Cases that execute tests use a single thread, so the order of results does not hang on
// scheduling. A new case needs its baseline written by an update run before it can pass.
const std::vector<BaselineCase> CASES = {
    {"pretty_pass", {"--test-threads", "1"}, {}},
    {"pretty_exit_1", {"--test-threads", "1"}, {fault("exit-1")}},
    {"pretty_rewrite_sentinel", {"--test-threads", "1"}, {fault("rewrite-sentinel")}},
    {"pretty_no_envelope_show_output",
     {"--test-threads", "1", "--show-output"},
     {fault("no-envelope")}},
    {"pretty_filtered", {"--test-threads", "1", "blurb", "second", "--skip", "re_prompt"}, {}},
    {"pretty_colour_exit_1",
     {"--test-threads", "1", "--color", "always"},
     {fault("exit-1"), {"TERM", "xterm"}},
     true},
    {"terse_pass", {"-q", "--test-threads", "1"}, {}},
    {"terse_exit_1", {"-q", "--test-threads", "1"}, {fault("exit-1")}},
    {"json_pass",
     {"-Z", "unstable-options", "--format", "json", "--test-threads", "1"},
     {UNSTABLE}},
    {"json_rewrite_sentinel",
     {"-Z", "unstable-options", "--format", "json", "--test-threads", "1"},
     {UNSTABLE, fault("rewrite-sentinel")}},
    {"junit_pass",
     {"-Z", "unstable-options", "--format", "junit", "--test-threads", "1"},
     {UNSTABLE}},
    {"junit_exit_1",
     {"-Z", "unstable-options", "--format", "junit", "--test-threads", "1"},
     {UNSTABLE, fault("exit-1")}},
    {"list_pretty", {"--list"}, {}},
    {"list_terse", {"--list", "-q"}, {}},
    {"list_json", {"-Z", "unstable-options", "--format", "json", "--list"}, {UNSTABLE}},
    {"help", {"--help"}, {}},
    {"error_unrecognized_option", {"--bogus"}, {}},
    {"error_unstable_format", {"--format", "json"}, {}},
};

// Replaces every match of `pattern` in `text`.
std::string replace_all(const std::string& text, const std::string& pattern,
                        const std::string& replacement) {
    return std::regex_replace(text, std::regex(pattern), replacement);
}

// Replaces plain text, for paths whose backslashes and dots would mean something else in a regular
// expression.
std::string replace_literal(std::string text, const std::string& from, const std::string& to) {
    // An empty search text is found at every position, so the loop below would keep inserting and
    // not end.
    if (from.empty()) return text;
    // The search resumes after the inserted text, so a replacement that contains or equals the
    // searched text is not matched again.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Blanks what varies between runs, platforms and layouts of the suite's source.
std::string normalise(std::string text, const std::string& scratch) {
    // Literal paths go first. The patterns for source positions further down know only the
    // forward-slash spelling, so the spellings of that path must be unified before they run.
    text = replace_literal(text, scratch, "{TMP}");
    text = replace_literal(text, SUITE, "{SUITE}");
    text = replace_literal(text, platform::native_path("tests/primer_first_run.cpp"),
                           "tests/primer_first_run.cpp");
    // The literal holds two backslashes, the form the path takes where the output escapes a
    // backslash, as in JSON strings.
    text = replace_literal(text, "tests\\\\primer_first_run.cpp", "tests/primer_first_run.cpp");
    text = replace_all(text, R"(finished in [0-9]+\.[0-9]{2}s)", "finished in {SECONDS}s");
    text = replace_all(text, R"("exec_time": [0-9.e+-]+)", R"("exec_time": {SECONDS})");
    // The thread's name is kept through the capture and still compared: "thread 'main' (4711)"
    // becomes "thread 'main' ({TID})".
    text = replace_all(text, R"(thread '([^']*)' \([0-9]+\))", "thread '$1' ({TID})");
    text = replace_all(text, R"(tests/primer_first_run\.cpp:[0-9]+:[0-9]+)",
                       "tests/primer_first_run.cpp:{LINE}:{COLUMN}");
    // The four fields must appear in exactly this order and spacing; otherwise the numbers stay in
    // the text and the comparison sees them.
    text = replace_all(
        text, R"("start_line": [0-9]+, "start_col": [0-9]+, "end_line": [0-9]+, "end_col": [0-9]+)",
        R"("start_line": {LINE}, "start_col": {COLUMN}, "end_line": {LINE}, "end_col": {COLUMN})");
    return text;
}

std::string baseline_path(const BaselineCase& c) {
    return SOURCE_DIR + "/selftest/baselines/" + c.name + ".approved.txt";
}

TEST(Baselines, TheSuiteWritesExactlyTheApprovedOutputs) {
    const bool update = platform::env_text("PFR_UPDATE_BASELINES").value_or("") == "1";
    for (const BaselineCase& c : CASES) {
#ifdef _WIN32
        if (c.posix_only) continue;
#endif
        SCOPED_TRACE(c.name);
        const ScratchDir tmp;
        // Settings that would steer the suite elsewhere are cleared for every case.
        std::vector<platform::EnvChange> changes = temp_dir_at(tmp.path());
        changes.push_back({"HOME", tmp.path()});
        changes.insert(changes.end(), c.env.begin(), c.env.end());
        const std::vector<platform::EnvChange> env = suite_environment(changes);
        std::vector<std::string> command = {SUITE};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const ChildResult output = run_child(command, env);
        const std::string status =
            output.status.code ? std::to_string(*output.status.code) : "killed";
        const std::string actual = normalise("exit status: " + status + "\n---- stdout ----\n" +
                                                 output.out + "---- stderr ----\n" + output.err,
                                             tmp.path());
        if (update) {
            std::filesystem::create_directories(SOURCE_DIR + "/selftest/baselines");
            std::ofstream(baseline_path(c), std::ios::binary) << actual;
            continue;
        }
        const std::string approved = read_file(baseline_path(c));
        EXPECT_EQ(actual, approved)
            << "the output differs from " << baseline_path(c)
            << "; if the change is intended, run with PFR_UPDATE_BASELINES=1 and review the diff";
    }
}

}  // namespace
}  // namespace selftest
