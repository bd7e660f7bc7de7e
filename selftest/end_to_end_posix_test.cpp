// The built suite run as a user runs it: where it finds the tool, an unusable temporary directory,
// and the runner variable.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "selftest/standin_faults.h"
#include "selftest/suite_runs.h"
#include "selftest/term_test_support.h"

namespace selftest {
namespace {

// Every scenario failing at the same check.
std::vector<ExpectedFailure> all_at(const CheckText& check, const std::string& message,
                                    bool whole) {
    std::vector<ExpectedFailure> failures;
    for (const std::string& test : suite_scenarios()) {
        failures.push_back({test, check, message, whole});
    }
    return failures;
}

// The lookup of the tool, which every scenario reaches through run_hook_check.
const CheckText TOOL_LOOKUP = {"std::vector<std::string> tool_command()",
                               "PFR_VALUE_OR_FAIL(platform::regular_file(tool_location())"};
// The creation of each scenario's home, at the Scenario its body declares.
const CheckText HOME_CREATION = {"", "const Scenario scenario;", "scenario;"};

TEST(EndToEnd, AToolPathWithoutARegularFileFailsEveryScenarioWithThePath) {
    const ScratchDir tmp;
    const std::string missing = tmp / "nowhere/vorn";
    verify_failures(
        run_suite(SUITE, {{"TEST_BIN_EXE_vorn", missing}, {"TMPDIR", tmp.path()}}),
        all_at(TOOL_LOOKUP,
               "vorn binary must be built: Custom { kind: NotFound, error: PathError { path: \"" +
                   missing +
                   "\", err: Os { code: 2, kind: NotFound, message: \"No such file or directory\" "
                   "} } }",
               true));
    verify_failures(
        run_suite(SUITE, {{"TEST_BIN_EXE_vorn", tmp.path()}, {"TMPDIR", tmp.path()}}),
        all_at(
            TOOL_LOOKUP,
            "vorn binary must be built: Custom { kind: IsADirectory, error: PathError { path: \"" +
                tmp.path() + "\", err: Kind(IsADirectory) } }",
            true));
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
}

// The suite's backtraces name the frames of its own functions, internal ones included, and
// start at the call that raised the failure.
TEST(EndToEnd, ABacktraceNamesTheSuitesOwnFunctions) {
    const ScratchDir tmp;
    const SuiteRun run = run_suite(SUITE,
                                   {{"TEST_BIN_EXE_vorn", tmp / "nowhere/vorn"},
                                    {"TMPDIR", tmp.path()},
                                    {"TESTRUN_BACKTRACE", "1"}},
                                   {"--exact", PRIMED});
    const std::string section = failure_section(run.out, PRIMED);
    EXPECT_NE(section.find("stack backtrace:\n   0: runner::panic("), std::string::npos) << section;
    for (const std::string& frame : {std::string(": (anonymous namespace)::run_hook_check("),
                                     ": (anonymous namespace)::" + PRIMED + "()\n"}) {
        EXPECT_NE(section.find(frame), std::string::npos) << frame << "\n" << section;
    }
}

TEST(EndToEnd, AnUnusableTemporaryDirectoryFailsEveryScenarioWhereItsHomeIsMade) {
    const ScratchDir tmp;
    const std::string missing = tmp / "gone";
    verify_failures(run_suite(SUITE, {{"TMPDIR", missing}}),
                    all_at(HOME_CREATION,
                           "called `value()` on an error result: Custom { kind: NotFound, error: "
                           "PathError { path: \"" +
                               missing + "/.tmp",
                           false));
}

// A copy of the suite in a folder of its own, without the tool beside it.
class LonelySuite : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() + "/build/deps");
        std::filesystem::copy_file(SUITE, dir / "build/deps/primer_first_run");
        std::filesystem::permissions(dir / "build/deps/primer_first_run",
                                     std::filesystem::perms::owner_all);
    }
    const std::string& suite_path() const { return suite; }
    ScratchDir dir;
    std::string suite = dir / "build/deps/primer_first_run";
};

TEST_F(LonelySuite, WithoutTheToolEveryScenarioNamesTheVariableToSet) {
    const std::string unset = "`TEST_BIN_EXE_vorn` is unset\nhelp: ";
    for (const auto& [extra, help] :
         std::vector<std::pair<std::vector<platform::EnvChange>, std::string>>{
             {{},
              "if this is running within a unit test, move it to an integration test to gain "
              "access to `TEST_BIN_EXE_vorn`"},
             {{{"TEST_BIN_EXE_helper", "/x"}, {"TEST_BIN_EXE_other", "/y"}},
              "available binary names are \"helper\", \"other\""},
         }) {
        SCOPED_TRACE(help);
        const SuiteRun run = run_suite(suite_path(), extra);
        EXPECT_EQ(failed_tests(run.out), every_scenario()) << run.out;
        for (const std::string& test : suite_scenarios()) {
            EXPECT_NE(failure_section(run.out, test).find(":\n" + unset + help + "\n"),
                      std::string::npos)
                << failure_section(run.out, test);
        }
    }
}

// A `vorn` that stands beside the suite but cannot be looked at (a link to itself) is the tool
// all the same: every scenario names it by its path and says what is wrong with it, rather than
// blaming an unset variable.
TEST_F(LonelySuite, AToolBesideTheSuiteThatCannotBeLookedAtIsReportedByItsPath) {
    std::filesystem::create_symlink("vorn", dir / "build/vorn");
    const SuiteRun run = run_suite(suite_path(), {});
    EXPECT_EQ(failed_tests(run.out), every_scenario()) << run.out;
    for (const std::string& test : suite_scenarios()) {
        EXPECT_NE(failure_section(run.out, test)
                      .find(":\nvorn binary must be built: Custom { kind: Uncategorized, error: "
                            "PathError { path: \"" +
                            dir / "build/vorn" +
                            "\", err: Os { code: 40, kind: Uncategorized, message: \"Too many "
                            "levels of symbolic links\" } } }\n"),
                  std::string::npos)
            << failure_section(run.out, test);
    }
}

TEST_F(LonelySuite, FromADepsFolderTheToolIsFoundInItsParent) {
    std::filesystem::copy_file(BINARY_DIR + "/vorn", dir / "build/vorn");
    std::filesystem::permissions(dir / "build/vorn", std::filesystem::perms::owner_all);
    const SuiteRun run = run_suite(suite_path(), {});
    verify_failures(run, {});
}

// The runner variable wraps every launch; the tool shows what it sees of the wrapper, of the echo
// guard and of the session variables, which the suite's own environment sets here.
TEST(EndToEnd, TheRunnerVariableWrapsEveryLaunchAndTheToolSeesTheGuardOnlyWhenMeant) {
    const ScratchDir tmp;
    // The tool notes every launch it gets, wrapped or not, with its home, and runs the stand-in;
    // the wrapper hands it the arguments it was given.
    const std::string tool =
        write_script(tmp / "vorn",
                     "echo \"${WRAPPED-unwrapped} echo=${VORN_ECHO_COMMUNE-unset} "
                     "session=${VORN_SESSION_ID-unset} home=$QRB_HOME\" >> \"" +
                         tmp.path() + "/launches\"\nexec '" + BINARY_DIR + "/vorn' \"$@\"");
    const std::string wrapper =
        write_script(tmp / "wrapper", "WRAPPED=\"$*\"\nexport WRAPPED\nshift\nexec \"$@\"");
    // One test thread, so that the launches come in registry order, a scenario's launches
    // together in its home.
    const SuiteRun run = run_suite(SUITE,
                                   {{PFR_RUNNER_VARIABLE, wrapper + " --through-wrapper"},
                                    {"TEST_BIN_EXE_vorn", tool},
                                    {"VORN_SESSION_ID", "outer-session"},
                                    {"VORN_ECHO_COMMUNE", "1"}},
                                   {"--test-threads", "1"});
    verify_failures(run, {});
    std::vector<std::vector<std::string>> seen_by_scenario;
    std::string last_home;
    std::istringstream launches(platform::read_file(tmp / "launches").value());
    for (std::string line; std::getline(launches, line);) {
        const std::size_t home = line.rfind(" home=");
        ASSERT_NE(home, std::string::npos) << line;
        if (line.substr(home) != last_home) seen_by_scenario.emplace_back();
        last_home = line.substr(home);
        seen_by_scenario.back().push_back(line.substr(0, home));
    }
    ASSERT_EQ(seen_by_scenario.size(), suite_scenarios().size());
    for (std::size_t k = 0; k < seen_by_scenario.size(); ++k) {
        const std::string& scenario = suite_scenarios()[k];
        SCOPED_TRACE(scenario);
        for (const std::string& seen : seen_by_scenario[k]) {
            EXPECT_EQ(seen, "--through-wrapper " + tool + " hook-check echo=" +
                                (scenario == GUARD ? "1" : "unset") + " session=unset");
        }
    }
}

// A tool location without a folder names a file in the current directory: that file is the one
// started, not a program of that name found on PATH.
TEST(EndToEnd, ABareToolNameStartsTheFileInTheCurrentDirectory) {
    const ScratchDir tmp;
    std::filesystem::create_directories(tmp / "work");
    std::filesystem::create_directories(tmp / "on-path");
    write_script(tmp / "work/vorn", "exit 7");
    std::filesystem::copy_file(BINARY_DIR + "/vorn", tmp / "on-path/vorn");
    const std::string in_work =
        "cd '" + tmp.path() + "/work' && exec '" + SUITE + "' --test-threads 1";
    const ChildResult output =
        run_child({"/bin/sh", "-c", in_work},
                  suite_environment({{"TEST_BIN_EXE_vorn", "vorn"},
                                     {"PATH", tmp.path() + "/on-path:/usr/bin:/bin"}}));
    EXPECT_EQ(failed_tests(output.out), every_scenario()) << output.out;
    EXPECT_NE(output.out.find("exit non-zero: ExitStatus(ExitStatus(7))"), std::string::npos)
        << output.out;
}

// Output that cannot be kept for want of memory fails the scenario with a clear message; it is
// never taken for an empty output, and the run does not wait for a tool blocked on its pipe.
TEST(EndToEnd, OutputThatCannotBeKeptFailsTheScenarioInsteadOfPassingOrHanging) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations do not fit under a memory limit";
#endif
    const ScratchDir tmp;
    write_script(tmp / "flood", "cat >/dev/null\nhead -c 67108864 /dev/zero\nexit 0");
    const std::string limited =
        "ulimit -v 110000 && exec '" + SUITE + "' --test-threads 1 --exact " + PRIMED;
    const ChildResult output = run_child({"/bin/sh", "-c", limited},
                                         suite_environment({{"TEST_BIN_EXE_vorn", tmp / "flood"}}));
    const std::string out = output.out;
    EXPECT_EQ(output.status.code, 101u) << out;
    EXPECT_EQ(failed_tests(out), std::set<std::string>{PRIMED}) << out;
    EXPECT_NE(out.find("vorn hook-check subprocess failed to spawn: Custom { kind: OutOfMemory, "
                       "error: \"the std"),
              std::string::npos)
        << out;
}

// Whatever stack size is asked for, a run with failures and full backtraces ends as a run does:
// a size too small is raised to the floor, and one the system refuses is a thread that cannot be
// started, never a crash.
TEST(EndToEnd, AnyStackSizeEndsTheRunWithItsStatusNeverACrash) {
    // The run ends with its summary, whatever the stack: the fault fails what its entry says.
    const std::size_t failed = fault_case("rewrite-sentinel").failures.size();
    const std::string ended = "test result: FAILED. " +
                              std::to_string(suite_scenarios().size() - failed) + " passed; " +
                              std::to_string(failed) + " failed;";
    const struct {
        const char* size;
        std::string says;
    } cases[] = {
        {"0", ended},
        {"1", ended},
        {"16384", ended},
        {"65536", ended},
        {"18446744073709551615", "failed to spawn thread to run test: "},
        {"18446744073709551000", "failed to spawn thread to run test: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const ChildResult output =
            run_child({SUITE, "--test-threads", "1"},
                      suite_environment({{"TESTRUN_MIN_STACK", c.size},
                                         {"TESTRUN_BACKTRACE", "full"},
                                         {"VORN_STANDIN_FAULT", "rewrite-sentinel"}}));
        EXPECT_EQ(output.status.code, 101u) << "signal " << output.status.signal.value_or(0);
        EXPECT_NE((output.out + output.err).find(c.says), std::string::npos)
            << output.out << output.err;
    }
}

// The arguments are the ones main was given, the program's name among them as its bytes: a name
// that is not UTF-8 still names the program in the usage line.
TEST(EndToEnd, TheHelpNamesTheProgramByTheBytesItWasStartedWith) {
    const ChildResult output =
        run_child({"/bin/bash", "-c", "exec -a $'\\xffsuite\\xfe' '" + SUITE + "' -h"});
    EXPECT_EQ(output.status.code, 0u);
    EXPECT_EQ(output.out.substr(0, 47), "Usage: \xFFsuite\xFE [OPTIONS] [FILTERS...]\n\nOptions:");
}

// A reset the terminal's description cannot expand ends the run as a failed write does, after
// the word, in order, and with the terminal back in its default colours.
TEST(EndToEnd, AnUnexpandableResetEndsTheRunInOrderAndInTheDefaultColours) {
    const ScratchDir terminfo;
    term_test::Layout layout;
    layout.numbers.assign(14, -1);
    layout.numbers[13] = 8;  // colors
    layout.strings.assign(361, std::nullopt);
    layout.strings[39] = "%+";         // sgr0: a stack that runs dry
    layout.strings[297] = "\x1b[39m";  // op
    layout.strings[359] = "\x1b[3%p1%dm";
    layout.strings[360] = "x";
    term_test::write_file(terminfo.fs_path() / "b" / "broken-reset", term_test::build(layout));
    const ChildResult output = run_child(
        {"/bin/sh", "-c", "exec '" + SUITE + "' --color always --exact " + PRIMED + " 2>&1"},
        suite_environment({{"TERM", "broken-reset"}, {"TERMINFO", terminfo.path()}}));
    EXPECT_EQ(output.status.code, 101u);
    const std::string out = output.out;
    EXPECT_NE(out.find("test " + PRIMED +
                       " ... \x1b[32mok\x1b[39merror: io error when listing tests: Custom { kind: "
                       "Other, error: "),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace selftest
