// The built suite run as a user runs it: where it finds the tool, an unusable temporary directory,
// and the runner variable.
#include <gtest/gtest.h>

#include <filesystem>

#include "selftest/suite_runs.h"

namespace selftest {
namespace {

std::vector<ExpectedFailure> all_at(const std::vector<std::uint32_t>& lines, std::uint32_t column,
                                    const std::string& message, bool whole) {
    std::vector<ExpectedFailure> failures;
    for (std::size_t k = 0; k < ALL_TESTS.size(); ++k) {
        failures.push_back({ALL_TESTS[k], lines[k], column, message, whole});
    }
    return failures;
}

TEST(EndToEnd, AToolPathWithoutARegularFileFailsEveryScenarioWithThePath) {
    const ScratchDir tmp;
    const std::string missing = tmp / "nowhere/vorn";
    const std::vector<std::uint32_t> line(7, 132);
    expect_failures(
        run_suite(SUITE, {{"TEST_BIN_EXE_vorn", missing}, {"TMPDIR", tmp.path()}}),
        all_at(line, 57,
               "vorn binary must be built: Custom { kind: NotFound, error: PathError { path: \"" +
                   missing +
                   "\", err: Os { code: 2, kind: NotFound, message: \"No such file or directory\" "
                   "} } }",
               true));
    expect_failures(
        run_suite(SUITE, {{"TEST_BIN_EXE_vorn", tmp.path()}, {"TMPDIR", tmp.path()}}),
        all_at(
            line, 57,
            "vorn binary must be built: Custom { kind: IsADirectory, error: PathError { path: \"" +
                tmp.path() + "\", err: Kind(IsADirectory) } }",
            true));
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
}

TEST(EndToEnd, AnUnusableTemporaryDirectoryFailsEveryScenarioWhereItsHomeIsMade) {
    const ScratchDir tmp;
    const std::string missing = tmp / "gone";
    // In registry order: the line two below each declaration.
    const std::vector<std::uint32_t> lines = {158, 452, 378, 260, 223, 343, 306};
    expect_failures(run_suite(SUITE, {{"TMPDIR", missing}}),
                    all_at(lines, 35,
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
        EXPECT_EQ(failed_tests(run.out).size(), 7u) << run.out;
        for (const std::string& test : ALL_TESTS) {
            EXPECT_NE(failure_section(run.out, test).find(":\n" + unset + help + "\n"),
                      std::string::npos)
                << failure_section(run.out, test);
        }
    }
}

TEST_F(LonelySuite, FromADepsFolderTheToolIsFoundInItsParent) {
    std::filesystem::copy_file(BINARY_DIR + "/vorn", dir / "build/vorn");
    std::filesystem::permissions(dir / "build/vorn", std::filesystem::perms::owner_all);
    const SuiteRun run = run_suite(suite_path(), {});
    expect_failures(run, {});
}

// The runner variable wraps every launch; the wrapper also shows what the tool would see of the
// echo guard and the session variables, which the suite's own environment sets here.
TEST(EndToEnd, TheRunnerVariableWrapsEveryLaunchAndTheToolSeesTheGuardOnlyWhenMeant) {
    const ScratchDir tmp;
    const std::string wrapper = write_script(
        tmp / "wrapper",
        "echo \"$* echo=${VORN_ECHO_COMMUNE-unset} session=${VORN_SESSION_ID-unset}\" >> \"" +
            tmp.path() + "/launches\"\nshift\nexec \"$@\"");
    const SuiteRun run = run_suite(SUITE, {{PFR_RUNNER_VARIABLE, wrapper + " --through-wrapper"},
                                           {"VORN_SESSION_ID", "outer-session"},
                                           {"VORN_ECHO_COMMUNE", "1"}});
    expect_failures(run, {});
    const std::string launch = "--through-wrapper " + BINARY_DIR + "/vorn hook-check echo=";
    std::string expected;
    // In registry order; the guard scenario comes last.
    for (int k = 0; k < 7; ++k) expected += launch + "unset session=unset\n";
    expected += launch + "1 session=unset\n";
    EXPECT_EQ(platform::read_file(tmp / "launches").value(), expected);
}

}  // namespace
}  // namespace selftest
