// The built primer_first_run in each report format: its JSON lines and JUnit documents read by
// their consumers, and write failures on standard output ending the run with the I/O error line
// and exit status 101 rather than a signal.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "selftest/child_run.h"
#include "selftest/report_consumers.h"
#include "selftest/suite_runs.h"

namespace {

using selftest::ChildResult;
using selftest::ChildStdout;

// The folder is fixed at compile time by PFR_BINARY_DIR, which the build has to define as a
// string. If nothing stands at this path, the fixture below skips its tests instead of failing
// them.
const std::string binary = std::string(PFR_BINARY_DIR) + "/primer_first_run";

// Runs the binary with the unstable options allowed, none of the runner's other settings and no
// stand-in fault but those in `env`. The child starts with SIGPIPE at its default action, as a
// shell would start it, so that the binary itself must choose to survive a closed pipe.
ChildResult run_binary(const std::vector<std::string>& args, ChildStdout stdout_to,
                       const std::vector<platform::EnvChange>& env = {}) {
    std::vector<std::string> command = {binary};
    command.insert(command.end(), args.begin(), args.end());
    // The bootstrap setting goes into each run, and the caller's changes are added after it, so a
    // test that passes its own environment still has the unstable options allowed.
    std::vector<platform::EnvChange> changes = {{"TESTRUN_BOOTSTRAP", "1"}};
    changes.insert(changes.end(), env.begin(), env.end());
    return selftest::run_child(std::move(command), selftest::suite_environment(changes),
                               {.stdout_to = stdout_to});
}

// Skips each test in this group when the binary has not been built. A skip raised in SetUp keeps
// the test body from running, so the bodies can start the child without checking for it.
class PrimerBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(binary)) GTEST_SKIP() << "primer_first_run is not built here";
    }
};

// Argument lists for the write failure test. The empty one runs with no arguments at all. The json
// and junit formats are asked for together with -Z unstable-options, and the listings stand here
// because they write through standard output as well.
const std::vector<std::vector<std::string>> every_format = {
    {},
    {"-q"},
    {"-Z", "unstable-options", "--format", "json"},
    {"-Z", "unstable-options", "--format", "junit"},
    {"--list"},
    {"--list", "-Z", "unstable-options", "--format", "json"},
};

// Runs six argument lists against two broken outputs, so twelve children. Each must report the
// failed write itself, whatever the format was writing at the time.
TEST_F(PrimerBinary, AFailedWriteOnStandardOutputEndsWithTheIoErrorLine) {
    for (const auto target : {ChildStdout::closed, ChildStdout::full_device}) {
        for (const auto& args : every_format) {
            const ChildResult run = run_binary(args, target);
            // The trace names the combination that failed, for example "-q | closed pipe", as the
            // assertions below are the same for all twelve.
            std::string shown;
            for (const auto& arg : args) shown += arg + " ";
            SCOPED_TRACE(shown + (target == ChildStdout::closed ? "| closed pipe" : "> /dev/full"));
            // Death by SIGPIPE would show up here as a signal, which is why it is checked apart
            // from the exit status.
            EXPECT_FALSE(run.status.signal) << "ended by signal " << run.status.signal.value_or(0);
            EXPECT_EQ(run.status.code, 101u);
            EXPECT_EQ(run.err.rfind("error: io error when listing tests: ", 0), 0u) << run.err;
            // The first line feed must be the last byte, so the error is exactly one line. On
            // empty text both sides would be npos and agree, so the prefix check before this one
            // is needed too.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

// The parent folder does not exist, so creating the log fails. Empty standard output shows that
// the log is opened before the report writes its first byte.
TEST_F(PrimerBinary, ALogFileThatCannotBeCreatedStopsBeforeAnyOutput) {
    const ChildResult run =
        run_binary({"--logfile", "/nonexistent-folder/for/log.txt"}, ChildStdout::read);
    EXPECT_EQ(run.status.code, 101u);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("error: io error when listing tests: "), std::string::npos) << run.err;
}

TEST_F(PrimerBinary, JsonLinesOfARunAndAListingParseInOrder) {
    const std::size_t scenarios = selftest::suite_scenarios().size();
    const std::string count = std::to_string(scenarios);
    const ChildResult run =
        run_binary({"-Z", "unstable-options", "--format", "json"}, ChildStdout::read);
    ASSERT_EQ(run.status.code, 0u) << run.out << run.err;
    // With 5 scenarios, for example, the run must give 12 lines. The later checks rely on this
    // size, since front() and back() need a line to exist.
    const auto lines = selftest::split_lines(run.out);
    // The run's start and end, and each test's start and result.
    ASSERT_EQ(lines.size(), 2 * scenarios + 2) << run.out;
    EXPECT_EQ(lines.front(),
              R"({ "type": "suite", "event": "started", "test_count": )" + count + " }");
    std::size_t started = 0, ok = 0;
    for (const auto& line : lines) {
        // A line that is not JSON would make parse throw, so accept comes first and the failure
        // shows the line.
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        const auto object = nlohmann::json::parse(line);
        // The names are taken from the text of the line because a default nlohmann::json object
        // keeps its keys sorted and would lose the order in which they were written.
        const auto names = selftest::member_names(line);
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[0], "type");
        if (object["type"] == "test" && object["event"] == "started") ++started;
        if (object["type"] == "test" && object["event"] == "ok") {
            ++ok;
            // The whole list is compared, so a passing test must carry neither captured output nor
            // an execution time when the options did not ask for them.
            EXPECT_EQ(names, (std::vector<std::string>{"type", "name", "event"})) << line;
        }
    }
    EXPECT_EQ(started, scenarios);
    EXPECT_EQ(ok, scenarios);
    EXPECT_EQ(selftest::member_names(lines.back()),
              (std::vector<std::string>{"type", "event", "passed", "failed", "ignored", "measured",
                                        "filtered_out", "exec_time"}));
    // Calling rfind with position 0 and comparing with 0 tests for a prefix. The prefix stops
    // before the execution time, whose value differs between runs.
    EXPECT_EQ(lines.back().rfind(R"({ "type": "suite", "event": "ok", "passed": )" + count +
                                     R"(, "failed": 0, "ignored": 0, "measured": 0, )"
                                     R"("filtered_out": 0, "exec_time": )",
                                 0),
              0u)
        << lines.back();

    const ChildResult listing =
        run_binary({"--list", "-Z", "unstable-options", "--format", "json"}, ChildStdout::read);
    ASSERT_EQ(listing.status.code, 0u) << listing.err;
    const auto listed = selftest::split_lines(listing.out);
    ASSERT_EQ(listed.size(), scenarios + 2) << listing.out;
    EXPECT_EQ(listed.front(), R"({ "type": "suite", "event": "discovery" })");
    EXPECT_EQ(listed.back(), R"({ "type": "suite", "event": "completed", "tests": )" + count +
                                 R"(, "benchmarks": 0, "total": )" + count + R"(, "ignored": 0 })");
    // The first and last lines are the discovery and completed events, so line i belongs to
    // scenario i - 1. The listing must therefore keep the order of suite_scenarios().
    for (std::size_t i = 1; i + 1 < listed.size(); ++i) {
        const auto object = nlohmann::json::parse(listed[i]);
        EXPECT_EQ(object["event"], "discovered");
        EXPECT_EQ(object["name"], selftest::suite_scenarios()[i - 1]);
        EXPECT_EQ(object["ignore"], false);
        EXPECT_EQ(object["ignore_message"], "");
        EXPECT_EQ(object["source_path"], "tests/primer_first_run.cpp");
    }
}

TEST_F(PrimerBinary, JunitDocumentsValidate) {
    if (!selftest::xmllint_available()) GTEST_SKIP() << "xmllint is not installed";
    // The last run filters by a name that should match no test, so a document without results has
    // to validate and the run still has to succeed.
    const std::vector<std::vector<std::string>> runs = {
        {"-Z", "unstable-options", "--format", "junit"},
        {"-Z", "unstable-options", "--format", "junit", "--show-output", "--report-time"},
        {"-Z", "unstable-options", "--format", "junit", "no_test_has_this_name"},
    };
    for (const auto& args : runs) {
        const ChildResult run = run_binary(args, ChildStdout::read);
        EXPECT_EQ(run.status.code, 0u) << run.err;
        // The only line feed ends the document. Any line feed inside captured output must
        // therefore be written in another form.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
        EXPECT_EQ(run.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>", 0), 0u);
        selftest::verify_valid_junit(run.out);
    }
    // A stand-in that always emits the primer fails the suppression scenarios, whose panic
    // reports (quotes, line feeds, markup) travel in the document.
    const ChildResult failing =
        run_binary({"-Z", "unstable-options", "--format", "junit"}, ChildStdout::read,
                   {{"VORN_STANDIN_FAULT", "always-emit"}});
    // A run with failed tests ends with 101, the same status as an I/O error, so the checks of the
    // document below are what tell the two apart.
    EXPECT_EQ(failing.status.code, 101u) << failing.err;
    EXPECT_NE(failing.out.find("<failure type=\"assert\"/><system-out><![CDATA["),
              std::string::npos)
        << failing.out;
    EXPECT_EQ(failing.out.find('\n'), failing.out.size() - 1);
    selftest::verify_valid_junit(failing.out);
}

TEST_F(PrimerBinary, FailingJsonLinesCarryThePanicReport) {
    const ChildResult run = run_binary({"-Z", "unstable-options", "--format", "json"},
                                       ChildStdout::read, {{"VORN_STANDIN_FAULT", "always-emit"}});
    EXPECT_EQ(run.status.code, 101u) << run.err;
    std::size_t failed = 0;
    for (const auto& line : selftest::split_lines(run.out)) {
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        const auto object = nlohmann::json::parse(line);
        // The type is tested as well as the event because the closing suite line also says
        // "failed" and has other members.
        if (object["type"] != "test" || object["event"] != "failed") continue;
        ++failed;
        EXPECT_EQ(selftest::member_names(line),
                  (std::vector<std::string>{"type", "name", "event", "stdout"}));
        EXPECT_NE(object["stdout"].get<std::string>().find("panicked at"), std::string::npos);
    }
    // Without this check the loop would pass even if it had met no failed test.
    EXPECT_GT(failed, 0u) << run.out;
    EXPECT_EQ(nlohmann::json::parse(selftest::split_lines(run.out).back())["event"], "failed");
}

TEST_F(PrimerBinary, ConsoleFormatsEndWithTheSummary) {
    const std::size_t scenarios = selftest::suite_scenarios().size();
    // The plural is written out, so this expects a suite with any number of scenarios but one.
    const std::string running = "\nrunning " + std::to_string(scenarios) + " tests\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, running + "test "},
        {{"-q"}, running + std::string(scenarios, '.') + "\ntest result: ok."},
        {{"--list"}, ""},
    };
    for (const auto& [args, beginning] : cases) {
        const ChildResult run = run_binary(args, ChildStdout::read);
        EXPECT_EQ(run.status.code, 0u) << run.err;
        EXPECT_EQ(run.out.rfind(beginning, 0), 0u) << run.out;
    }
    const ChildResult listing = run_binary({"--list"}, ChildStdout::read);
    const auto lines = selftest::split_lines(listing.out);
    // One line per test, then an empty line and the totals. The size is asserted first because the
    // lines below are reached by index.
    ASSERT_EQ(lines.size(), scenarios + 2) << listing.out;
    for (std::size_t i = 0; i < scenarios; ++i) {
        EXPECT_EQ(lines[i].substr(lines[i].size() - 6), ": test");
    }
    EXPECT_EQ(lines[scenarios], "");
    EXPECT_EQ(lines[scenarios + 1], std::to_string(scenarios) + " tests, 0 benchmarks");
}

}  // namespace

#endif
