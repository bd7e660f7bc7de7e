// Running the built suite as a user runs it, and reading its pretty report.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "selftest/child_run.h"
#include "selftest/source_text.h"
#include "selftest/standin_faults.h"
#include "selftest/test_support.h"

namespace selftest {

inline const std::string SUITE = BINARY_DIR + "/primer_first_run";
// The stand-in tool beside it.
inline const std::string STANDIN = BINARY_DIR + "/vorn";

// The command that runs what follows it as user 65534 (as root only): a run of its own, with a
// process limit of its own.
inline const std::vector<std::string> AS_ANOTHER_USER = {"setpriv", "--reuid=65534",
                                                         "--regid=65534", "--clear-groups", "--"};

// Copies of the suite and the stand-in in `folder`, for a run as another user, who may not be
// able to enter the build's folder (a clone in a folder only its owner may enter); none when
// that user cannot run them even there.
struct CopiesForAnotherUser {
    std::string suite;
    std::string tool;
};
inline std::optional<CopiesForAnotherUser> copies_for_another_user(const ScratchDir& folder) {
    std::filesystem::permissions(folder.fs_path(), std::filesystem::perms::all);
    std::filesystem::create_directory(folder.fs_path() / "copies");
    const CopiesForAnotherUser copies{folder / "copies/primer_first_run", folder / "copies/vorn"};
    std::filesystem::copy_file(SUITE, copies.suite);
    std::filesystem::copy_file(STANDIN, copies.tool);
    std::vector<std::string> probe = AS_ANOTHER_USER;
    probe.insert(probe.end(), {"test", "-x", copies.suite});
    if (!run_child(probe).status.success()) return std::nullopt;
    return copies;
}

// The suite's source file as its reports name it.
inline const std::string SOURCE = platform::native_path("tests/primer_first_run.cpp");

struct SuiteRun {
    platform::ExitStatus status;
    std::string out;
};

// The suite's own variables, cleared for every run of it beside the runner's (runner_variables,
// selftest/child_run.h): those that would steer the suite elsewhere (another tool, a wrapper, a
// fault of the stand-in, a folder for transcripts, a time limit for its launches). A new
// variable of the suite goes here.
inline const std::vector<std::string> SUITE_VARIABLES = {
    "TEST_BIN_EXE_vorn",
    PFR_RUNNER_VARIABLE,
    "VORN_STANDIN_FAULT",
    "TEST_UNDECLARED_OUTPUTS_DIR",
    "PFR_LAUNCH_TIMEOUT",
};

// The selftests' one cleared environment for the suite: `changes` on top of this process's
// environment cleared of the runner's variables and the suite's own.
inline std::vector<platform::EnvChange> suite_environment(
    const std::vector<platform::EnvChange>& changes) {
    std::vector<platform::EnvChange> env = runner_settings_removed();
    for (const std::string& name : SUITE_VARIABLES) env.push_back({name, std::nullopt});
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

// Runs the suite in suite_environment(changes).
inline SuiteRun run_suite(const std::string& suite, std::vector<platform::EnvChange> changes,
                          const std::vector<std::string>& args = {}) {
    const std::vector<platform::EnvChange> env = suite_environment(changes);
    std::vector<std::string> command = {suite};
    command.insert(command.end(), args.begin(), args.end());
    const ChildResult output = run_child(std::move(command), env);
    return {output.status, output.out};
}

// The suite's scenarios in registry order, as the built suite's listing names them: the tests
// take the names and the number of the scenarios from here, so that a new scenario needs no
// edit in them.
inline const std::vector<std::string>& suite_scenarios() {
    static const std::vector<std::string> names = [] {
        const SuiteRun listing = run_suite(SUITE, {}, {"--list"});
        std::vector<std::string> listed;
        const std::regex test_line("^(\\S+): test$", std::regex::multiline);
        for (std::sregex_iterator m(listing.out.begin(), listing.out.end(), test_line), end;
             m != end; ++m) {
            listed.push_back((*m)[1]);
        }
        if (!listing.status.success() || listed.empty()) {
            throw std::runtime_error("the suite listed no scenarios:\n" + listing.out);
        }
        return listed;
    }();
    return names;
}

// The same names as a set, to compare with the tests a run failed.
inline std::set<std::string> every_scenario() {
    return {suite_scenarios().begin(), suite_scenarios().end()};
}

inline std::set<std::string> failed_tests(const std::string& out) {
    std::set<std::string> names;
    const std::regex failed_line("^test (\\S+) \\.\\.\\. FAILED$", std::regex::multiline);
    for (std::sregex_iterator m(out.begin(), out.end(), failed_line), end; m != end; ++m) {
        names.insert((*m)[1]);
    }
    return names;
}

// The captured output the report shows for a failed test.
inline std::string failure_section(const std::string& out, const std::string& test) {
    const std::string header = "---- " + test + " stdout ----\n";
    const std::size_t start = out.find(header);
    if (start == std::string::npos) return "";
    std::size_t end = out.find("\n---- ", start + header.size());
    end = std::min(end, out.find("\nfailures:\n", start + header.size()));
    return out.substr(start + header.size(), end - start - header.size());
}

// The suite's source, where the tests find the positions its reports name.
inline const SourceText& suite_source() {
    static const SourceText source(SOURCE_DIR + "/tests/primer_first_run.cpp");
    return source;
}

// Checks that exactly the `expected` tests failed, each with its report at the position of its
// check in `source`, and the summary.
inline void verify_failures(const SuiteRun& run, const std::vector<ExpectedFailure>& expected,
                            const SourceText& source = suite_source()) {
    std::set<std::string> names;
    for (const ExpectedFailure& f : expected) names.insert(f.test);
    EXPECT_EQ(failed_tests(run.out), names) << run.out;
    ASSERT_TRUE(run.status.code.has_value());
    EXPECT_EQ(*run.status.code, expected.empty() ? 0u : 101u);
    for (const ExpectedFailure& f : expected) {
        const std::string section = failure_section(run.out, f.test);
        const std::regex report_start("^\nthread '" + f.test + "' \\(\\d+\\) panicked at ");
        EXPECT_TRUE(std::regex_search(section, report_start)) << section;
        const SourcePoint at = source.check(f.test, f.check);
        const std::string report = "panicked at " + SOURCE + ":" + std::to_string(at.line) + ":" +
                                   std::to_string(at.column) + ":\n" + f.message +
                                   (f.whole_message ? "\n" : "");
        EXPECT_NE(section.find(report), std::string::npos) << f.test << " should report:\n"
                                                           << report << "\nbut reported:\n"
                                                           << section;
    }
    const std::size_t failed = names.size();
    const std::string summary = std::string("test result: ") + (failed == 0 ? "ok" : "FAILED") +
                                ". " + std::to_string(suite_scenarios().size() - failed) +
                                " passed; " + std::to_string(failed) +
                                " failed; 0 ignored; 0 measured; 0 filtered out; finished in ";
    EXPECT_NE(run.out.find("\n" + summary), std::string::npos) << run.out;
}

// Points the temporary directory of a child at `path`.
inline std::vector<platform::EnvChange> temp_dir_at(const std::string& path) {
#ifdef _WIN32
    return {{"TMP", path}, {"TEMP", path}};
#else
    return {{"TMPDIR", path}};
#endif
}

}  // namespace selftest
