// The transcripts that failed scenarios leave in TEST_UNDECLARED_OUTPUTS_DIR, from the built suite
// run against faulty stand-ins: what each holds, the line that names it, and that a transcript
// changes nothing else of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "platform/file_tree.h"
#include "platform/fs.h"
#include "platform/rerun_script.h"
#include "platform/self.h"
#include "runner/render.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

const std::string SCRIPT = platform::rerun_script({}).file_name;

// A run of the suite with its temporary homes in `tmp` and its transcripts in `outputs`.
SuiteRun run_with_transcripts(const ScratchDir& tmp, const std::string& outputs,
                              std::vector<platform::EnvChange> changes) {
    std::vector<platform::EnvChange> env = temp_dir_at(tmp.path());
    env.push_back({"TEST_UNDECLARED_OUTPUTS_DIR", outputs});
    env.insert(env.end(), changes.begin(), changes.end());
    return run_suite(SUITE, env, {"--test-threads", "1"});
}

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

std::string file(const std::string& folder, const std::string& name) {
    return read_file(platform::join_path(folder, name));
}

// The output a failed test captured: its failure section without the blank line that the report
// puts after the last one.
std::string captured(const std::string& out, const std::string& test) {
    std::string section = failure_section(out, test);
    if (section.ends_with("\n\n")) section.pop_back();
    return section;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// `text` as a C++ string literal writes it.
std::string as_literal(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

// The environment changes of a launch in `home`, as environment.txt lists them.
std::string environment_lines(const std::string& home, const std::string& extra = "") {
    std::string lines;
    for (const char* name : {"QRB_HOME", "DEVADI_PLUGIN_ROOT", "HOME", "USERPROFILE"}) {
        lines += "set " + std::string(name) + "=" + home + "\n";
    }
    lines +=
        "set QRB_OVERRIDE_PKG_VERSION=9.9.9\nset QRB_TRAMPOLINE_GUARD=1\nunset "
        "VORN_ECHO_COMMUNE\nunset VORN_SESSION_ID\nunset VORN_HANDOFF_CHILD\nunset "
        "VORN_SKIP_RESUME\n";
    return lines + extra;
}

// The home a launch ran in, from the first line of its environment changes.
std::string home_of(const std::string& launch) {
    const std::string environment = file(launch, "environment.txt");
    const std::string prefix = "set QRB_HOME=";
    if (environment.rfind(prefix, 0) != 0) return "";
    return environment.substr(prefix.size(), environment.find('\n') - prefix.size());
}

// The crash of a tool that leaves its message on standard error, in every scenario: each one's
// folder holds that message, and the report of each ends with the line that names its folder.
TEST(Transcript, EachFailedScenarioLeavesItsLaunchAndItsReportNamesTheFolder) {
    const ScratchDir tmp;
    const ScratchDir work;
    // A folder that is not there yet is made, with the folders above it.
    const std::string outputs = platform::join_path(work.path(), "outputs/of/the/run");
    const SuiteRun run =
        run_with_transcripts(tmp, outputs, {{"VORN_STANDIN_FAULT", "crash-message"}});
    verify_failures(run, every_status_check("ExitStatus(ExitStatus(1))", CRASH_MESSAGE));
    // The suite started in this process's folder.
    const std::string here = platform::current_directory().value();
    EXPECT_EQ(entries(outputs), every_scenario());
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a temporary home was left behind";

    for (const std::string& test : suite_scenarios()) {
        SCOPED_TRACE(test);
        const std::string folder = platform::join_path(outputs, test);
        const std::string section = captured(run.out, test);
        const std::string line = "transcript: " + folder + "\n";
        ASSERT_GE(section.size(), line.size());
        EXPECT_EQ(section.substr(section.size() - line.size()), line) << section;

        EXPECT_EQ(entries(folder), (std::set<std::string>{"README.txt", "launch-1"}));
        EXPECT_EQ(first_line(file(folder, "README.txt")),
                  "The scenario " + test + " failed after 1 launch of the tool.\n");
        const std::string launch = platform::join_path(folder, "launch-1");
        EXPECT_EQ(entries(launch),
                  (std::set<std::string>{"command.txt", "environment.txt", "payload.json",
                                         "stdout.txt", "stderr.txt", "status.txt", "home-before",
                                         "home-after", SCRIPT}));
        EXPECT_EQ(file(launch, "stderr.txt"), CRASH_MESSAGE);
        EXPECT_EQ(file(launch, "stdout.txt"), "");
        EXPECT_EQ(file(launch, "status.txt"), "ExitStatus(ExitStatus(1))\n");
        // The payload the scenario's own source writes.
        const std::string payload = file(launch, "payload.json");
        EXPECT_FALSE(payload.empty());
        EXPECT_TRUE(suite_source().in_test(test, as_literal(payload))) << payload;
        const std::string home = home_of(launch);
        EXPECT_EQ(platform::parent_path(home), tmp.path());
        EXPECT_EQ(file(launch, "environment.txt"),
                  environment_lines(home, test == GUARD ? "set VORN_ECHO_COMMUNE=1\n" : ""));
        // The folder it started in, then the stand-in beside the suite and the one argument.
        const std::string command = file(launch, "command.txt");
        EXPECT_EQ(first_line(command), "cd " + platform::command_line_text({here}) + "\n");
        const std::string tool = std::string("vorn") + platform::executable_suffix();
        EXPECT_TRUE(command.ends_with(tool + " hook-check\n") ||
                    command.ends_with(tool + "\" hook-check\n"))
            << command;
        // The primed scenario seeded the sentinel before its launch; every other home was empty.
        const std::set<std::string> seeded = test == PRIMED
                                                 ? std::set<std::string>{"last-seen-version.json"}
                                                 : std::set<std::string>{};
        EXPECT_EQ(entries(platform::join_path(launch, "home-before")), seeded);
        EXPECT_EQ(entries(platform::join_path(launch, "home-after")), seeded);
        if (test == PRIMED) {
            EXPECT_EQ(file(launch, "home-before/last-seen-version.json"), SEEDED);
        }
    }
}

// Two launches in one home: the second starts from what the first left, both are kept, and the
// home's files are copied as they were after each. Passing scenarios leave nothing; a later run
// replaces the folder it wrote before.
TEST(Transcript, EveryLaunchIsKeptWithTheHomeAsItWasAndALaterRunReplacesTheFolder) {
    const ScratchDir tmp;
    const ScratchDir outputs;
    const SuiteRun first =
        run_with_transcripts(tmp, outputs.path(), {{"VORN_STANDIN_FAULT", "fail-second-run"}});
    EXPECT_EQ(failed_tests(first.out), std::set<std::string>{SECOND_RUN}) << first.out;
    EXPECT_EQ(entries(outputs.path()), std::set<std::string>{SECOND_RUN});
    const std::string folder = outputs / SECOND_RUN;
    EXPECT_EQ(entries(folder), (std::set<std::string>{"README.txt", "launch-1", "launch-2"}));
    EXPECT_EQ(first_line(file(folder, "README.txt")),
              "The scenario " + SECOND_RUN + " failed after 2 launches of the tool.\n");
    const std::string one = platform::join_path(folder, "launch-1");
    const std::string two = platform::join_path(folder, "launch-2");
    EXPECT_EQ(file(one, "status.txt"), "ExitStatus(ExitStatus(0))\n");
    EXPECT_EQ(file(two, "status.txt"), "ExitStatus(ExitStatus(1))\n");
    EXPECT_EQ(file(one, "stdout.txt").substr(0, ENVELOPE_START.size()), ENVELOPE_START);
    EXPECT_EQ(home_of(one), home_of(two));
    const std::set<std::string> left = {".standin-runs", "last-seen-version.json"};
    EXPECT_EQ(entries(platform::join_path(one, "home-before")), std::set<std::string>{});
    EXPECT_EQ(entries(platform::join_path(one, "home-after")), left);
    EXPECT_EQ(entries(platform::join_path(two, "home-before")), left);
    EXPECT_EQ(file(two, "home-before/last-seen-version.json"), SEEDED);

    const SuiteRun second =
        run_with_transcripts(tmp, outputs.path(), {{"VORN_STANDIN_FAULT", "exit-1"}});
    EXPECT_EQ(entries(outputs.path()), every_scenario());
    EXPECT_EQ(entries(folder), (std::set<std::string>{"README.txt", "launch-1"}));
    EXPECT_EQ(file(one, "status.txt"), "ExitStatus(ExitStatus(1))\n");
}

// With transcripts asked for, a passing run prints exactly what it prints without, and writes
// nothing.
TEST(Transcript, APassingRunWritesNothingAndPrintsWhatItPrintsWithout) {
    const ScratchDir tmp;
    const ScratchDir outputs;
    const std::regex time(R"(finished in [0-9.]+s)");
    const auto report = [&time](const SuiteRun& run) {
        return std::regex_replace(run.out, time, "finished in {SECONDS}s");
    };
    const SuiteRun with = run_with_transcripts(tmp, outputs.path(), {});
    const SuiteRun without = run_suite(SUITE, temp_dir_at(tmp.path()), {"--test-threads", "1"});
    EXPECT_EQ(with.status.code, 0u) << with.out;
    EXPECT_EQ(report(with), report(without));
    EXPECT_EQ(entries(outputs.path()), std::set<std::string>{});
}

// A transcript that cannot be written is said in its line; each scenario's result stands, and
// so does every other byte of its report.
TEST(Transcript, OneThatCannotBeWrittenIsSaidAndTheResultsStand) {
    const ScratchDir tmp;
    const ScratchDir work;
    const std::string blocked = work / "a-file";
    write_file(work.fs_path() / "a-file", "not a folder");
    const FaultCase& fault = fault_case("exit-1");
    const SuiteRun run = run_with_transcripts(tmp, blocked, {{"VORN_STANDIN_FAULT", "exit-1"}});
    verify_failures(run, fault.failures);
    std::vector<platform::EnvChange> plain_env = temp_dir_at(tmp.path());
    plain_env.push_back({"VORN_STANDIN_FAULT", "exit-1"});
    const SuiteRun without = run_suite(SUITE, plain_env, {"--test-threads", "1"});
    for (const std::string& test : suite_scenarios()) {
        SCOPED_TRACE(test);
        const std::string section = captured(run.out, test);
        // Its reason: the folder cannot be made where a file stands.
        const std::string folder = platform::join_path(blocked, test);
        const std::string line = "transcript not written to " + folder + ": " +
                                 runner::plain(platform::create_folders(folder).error()) + "\n";
        const std::size_t at = section.rfind(line);
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_EQ(at + line.size(), section.size()) << "more than one line";
        // Without the line, the report is the report of a run without transcripts (the thread
        // ids aside).
        const std::regex thread_id(R"(\(\d+\) panicked)");
        EXPECT_EQ(std::regex_replace(section.substr(0, at), thread_id, "(id) panicked"),
                  std::regex_replace(captured(without.out, test), thread_id, "(id) panicked"));
    }
    EXPECT_EQ(read_file(work.fs_path() / "a-file"), "not a folder");
}

// A scenario that fails before its launch (here for want of a tool) still leaves its folder, which
// says so.
TEST(Transcript, AScenarioThatFailsBeforeItsLaunchSaysSo) {
    const ScratchDir tmp;
    const ScratchDir outputs;
    const SuiteRun run =
        run_with_transcripts(tmp, outputs.path(), {{"TEST_BIN_EXE_vorn", tmp / "no-such-vorn"}});
    EXPECT_EQ(failed_tests(run.out), every_scenario());
    for (const std::string& test : suite_scenarios()) {
        const std::string folder = outputs / test;
        EXPECT_EQ(entries(folder), std::set<std::string>{"README.txt"}) << test;
        EXPECT_EQ(file(folder, "README.txt"),
                  "The scenario " + test + " failed before it launched the tool.\n");
    }
}

}  // namespace
}  // namespace selftest
