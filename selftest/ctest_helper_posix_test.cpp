// The CMake helper that registers each test of a suite executable as its own CTest test, tried on
// throwaway projects whose executable lists four entries and reports how it was run. The helper
// belongs to the host's build: the Windows cross build's own test run, under CTest, covers it there.
#include <gtest/gtest.h>

#include <filesystem>

#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace {

// `--list` lists four entries (slowly when built with SLOW_LIST); `--exact NAME ARG...` says what
// it was given: its arguments after the name, and the variables the helper sets.
constexpr const char* fake_suite = R"cpp(#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
#ifdef SLOW_LIST
        std::this_thread::sleep_for(std::chrono::seconds(4));
#endif
        std::printf("alpha_one: test\nbeta_sentinel: test\ngamma_bench: benchmark\n"
                    "delta_hangs: test\n\n3 tests, 1 benchmark\n");
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--exact") == 0) {
        std::printf("ran %s\n", argv[2]);
        for (int k = 3; k < argc; ++k) std::printf("arg [%s]\n", argv[k]);
        for (const char* name : {"TESTRUN_THREADS", "PFR_LAUNCH_TIMEOUT",
                                 "TEST_UNDECLARED_OUTPUTS_DIR", "TEST_BIN_EXE_vorn", "CALLER"}) {
            const char* value = std::getenv(name);
            std::printf("env %s=%s\n", name, value != nullptr ? value : "(unset)");
        }
        if (std::strcmp(argv[2], "delta_hangs") == 0) std::this_thread::sleep_for(std::chrono::hours(1));
        return std::strcmp(argv[2], "gamma_bench") == 0 ? 101 : 0;
    }
    return 2;
}
)cpp";

// What ctest itself gives a test, so that the caller's own settings cannot show through.
std::vector<platform::EnvChange> plain_env() {
    std::vector<platform::EnvChange> env;
    for (const char* name : {"TESTRUN_THREADS", "PFR_LAUNCH_TIMEOUT", "TEST_UNDECLARED_OUTPUTS_DIR",
                             "TEST_BIN_EXE_vorn", "CALLER", "CTEST_OUTPUT_ON_FAILURE"}) {
        env.push_back({name, std::nullopt});
    }
    return env;
}

// Runs a shell command with its standard error joined to its standard output, `out`.
selftest::ChildResult shell(const std::string& command) {
    return selftest::run_child({"/bin/sh", "-c", command + " 2>&1"}, plain_env());
}

// The text with every run of white space as one space: CMake wraps the lines of its messages.
std::string words(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (!space) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    return out;
}

bool have_cmake_and_ninja() {
    return shell("cmake --version").status.success() && shell("ninja --version").status.success();
}

// A project of the suite above and a `vorn` beside it (tool.sh), with `calls` after the suite
// target's definition; configured in `build`.
class FakeProject {
  public:
    explicit FakeProject(const std::string& calls) {
        std::filesystem::create_directories(src());
        selftest::write_file(src() / "main.cpp", fake_suite);
        selftest::write_file(src() / "tool.sh", "#!/bin/sh\n");
        selftest::write_file(src() / "CMakeLists.txt",
                             "cmake_minimum_required(VERSION 3.25)\n"
                             "project(fake LANGUAGES CXX)\n"
                             "enable_testing()\n"
                             "list(APPEND CMAKE_MODULE_PATH \"" PFR_SOURCE_DIR
                             "/cmake\")\n"
                             "include(PrimerFirstRunTests)\n"
                             "add_executable(fake_suite main.cpp)\n" +
                                 calls);
        configured_ = shell("cmake -S '" + src().string() + "' -B " + build() +
                            " -G Ninja -DCMAKE_BUILD_TYPE=Debug");
    }
    std::filesystem::path src() const { return scratch_.fs_path() / "src"; }
    std::string build() const { return "'" + build_dir() + "'"; }
    std::string build_dir() const { return (scratch_.fs_path() / "build").string(); }
    const selftest::ChildResult& configured() const { return configured_; }
    // Builds the project, as its listing needs.
    selftest::ChildResult built() const { return shell("cmake --build " + build()); }
    selftest::ChildResult ctest(const std::string& args) const {
        return shell("ctest --test-dir " + build() + " " + args);
    }

  private:
    selftest::ScratchDir scratch_;
    selftest::ChildResult configured_;
};

TEST(CtestHelper, RegistersEveryListedTestToRunAlone) {
    if (!have_cmake_and_ninja()) GTEST_SKIP() << "cmake and ninja are needed";
    const FakeProject project(
        "primer_first_run_add_tests(TARGET fake_suite TOOL tool.sh)\n"
        "primer_first_run_add_tests(TARGET fake_suite TOOL tool.sh TEST_PREFIX short. "
        "TIMEOUT 2 LAUNCH_TIMEOUT 1)\n");
    ASSERT_EQ(project.configured().status.code, 0u) << project.configured().out;
    const auto built = project.built();
    ASSERT_EQ(built.status.code, 0u) << built.out;
    const auto listed = project.ctest("-N");
    EXPECT_NE(listed.out.find("Test #1: fake_suite.alpha_one\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Test #2: fake_suite.beta_sentinel\n"), std::string::npos);
    EXPECT_NE(listed.out.find("Test #3: fake_suite.gamma_bench\n"), std::string::npos);
    EXPECT_NE(listed.out.find("Test #4: fake_suite.delta_hangs\n"), std::string::npos);
    EXPECT_NE(listed.out.find("Total Tests: 8"), std::string::npos);

    const auto one = project.ctest("-R fake_suite.beta_sentinel -V");
    EXPECT_EQ(one.status.code, 0u) << one.out;
    EXPECT_NE(one.out.find("\"--exact\" \"beta_sentinel\""), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("ran beta_sentinel"), std::string::npos);
    EXPECT_NE(one.out.find("100% tests passed, 0 tests failed out of 1"), std::string::npos);
    // Every test has a time limit, 120 seconds unless the project gives another.
    EXPECT_NE(one.out.find("Test timeout computed to be: 120"), std::string::npos);

    // A test whose run exits with 101 fails in CTest.
    const auto failing = project.ctest("-R fake_suite.gamma");
    EXPECT_FALSE(failing.status.success()) << failing.out;
    // A test that hangs is ended at its limit and fails.
    const auto hung = project.ctest("-R short.delta_hangs");
    EXPECT_FALSE(hung.status.success()) << hung.out;
    EXPECT_NE(hung.out.find("Timeout"), std::string::npos) << hung.out;
}

// Before the suite is built, one test says what to build; once the suite's target alone is built,
// ctest lists it and runs its tests, without the target that lists it after a whole build.
TEST(CtestHelper, TheSuiteBuiltAloneIsListedWhenCtestReadsTheTests) {
    if (!have_cmake_and_ninja()) GTEST_SKIP() << "cmake and ninja are needed";
    const FakeProject project("primer_first_run_add_tests(TARGET fake_suite TOOL tool.sh)\n");
    ASSERT_EQ(project.configured().status.code, 0u) << project.configured().out;
    const auto before = project.ctest("--output-on-failure");
    EXPECT_FALSE(before.status.success()) << before.out;
    EXPECT_NE(before.out.find("fake_suite.NOT_BUILT"), std::string::npos) << before.out;
    EXPECT_NE(words(before.out).find("fake_suite is not built yet, so its tests are not known: "
                                     "build it (cmake --build " +
                                     project.build_dir() + ", or only --target fake_suite)"),
              std::string::npos)
        << before.out;

    const auto built = shell("cmake --build " + project.build() + " --target fake_suite");
    ASSERT_EQ(built.status.code, 0u) << built.out;
    const auto after = project.ctest("-R alpha_one");
    EXPECT_EQ(after.status.code, 0u) << after.out;
    EXPECT_NE(after.out.find("fake_suite.alpha_one ...."), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("100% tests passed, 0 tests failed out of 1"), std::string::npos);
}

// What each argument says it gives every test, seen from inside the test: the defaults, each
// argument's own value, and the caller's environment changes, which come after the helper's own.
TEST(CtestHelper, EachTestGetsTheArgumentsAndEnvironmentTheHelperSays) {
    if (!have_cmake_and_ninja()) GTEST_SKIP() << "cmake and ninja are needed";
    const FakeProject project(
        "primer_first_run_add_tests(TARGET fake_suite TOOL tool.sh)\n"
        "primer_first_run_add_tests(TARGET fake_suite TOOL tool.sh TEST_PREFIX given.\n"
        "  EXTRA_ARGS --alpha \"b c\" LAUNCH_TIMEOUT 2.5 TRANSCRIPTS_DIR there\n"
        "  PROPERTIES ENVIRONMENT_MODIFICATION \"CALLER=set:yes;TESTRUN_THREADS=set:3\")\n"
        "primer_first_run_add_tests(TARGET fake_suite TOOL tool.sh TEST_PREFIX bare.\n"
        "  TIMEOUT 0 LAUNCH_TIMEOUT 0 NO_TRANSCRIPTS)\n");
    ASSERT_EQ(project.configured().status.code, 0u) << project.configured().out;
    const auto built = project.built();
    ASSERT_EQ(built.status.code, 0u) << built.out;
    const std::string tool = "env TEST_BIN_EXE_vorn=" + (project.src() / "tool.sh").string();
    const std::string build = project.build_dir();
    struct Case {
        std::string test;
        std::vector<std::string> shown;  // lines the test prints
        std::string timeout;             // the limit ctest computes under `--timeout 7`
    };
    const std::vector<Case> cases = {
        {"fake_suite.alpha_one",
         {"env TESTRUN_THREADS=1", "env PFR_LAUNCH_TIMEOUT=10",
          "env TEST_UNDECLARED_OUTPUTS_DIR=" + build + "/fake_suite.transcripts", tool,
          "env CALLER=(unset)"},
         "120"},
        {"given.alpha_one",
         {"arg [--alpha]", "arg [b c]", "env TESTRUN_THREADS=3", "env PFR_LAUNCH_TIMEOUT=2.5",
          "env TEST_UNDECLARED_OUTPUTS_DIR=" + build + "/there", tool, "env CALLER=yes"},
         "120"},
        {"bare.alpha_one",
         {"env PFR_LAUNCH_TIMEOUT=(unset)", "env TEST_UNDECLARED_OUTPUTS_DIR=(unset)", tool},
         "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        const auto run = project.ctest("-R '^" + c.test + "$' --timeout 7 -V");
        EXPECT_EQ(run.status.code, 0u) << run.out;
        for (const std::string& line : c.shown) {
            EXPECT_NE(run.out.find(": " + line + "\n"), std::string::npos) << line << "\n" << run.out;
        }
        EXPECT_NE(run.out.find("Test timeout computed to be: " + c.timeout + "\n"),
                  std::string::npos)
            << run.out;
    }
    const auto args = project.ctest("-R '^fake_suite.alpha_one$' -V");
    EXPECT_EQ(args.out.find(": arg ["), std::string::npos) << "no EXTRA_ARGS, no arguments";
}

// A listing that outlasts DISCOVERY_TIMEOUT is ended, and the one test that stands for the
// suite's tests says why.
TEST(CtestHelper, AListingThatOutlastsItsTimeoutFailsSayingSo) {
    if (!have_cmake_and_ninja()) GTEST_SKIP() << "cmake and ninja are needed";
    const FakeProject project(
        "add_executable(slow_suite main.cpp)\n"
        "target_compile_definitions(slow_suite PRIVATE SLOW_LIST)\n"
        "primer_first_run_add_tests(TARGET slow_suite TOOL tool.sh DISCOVERY_MODE PRE_TEST\n"
        "  DISCOVERY_TIMEOUT 1)\n");
    ASSERT_EQ(project.configured().status.code, 0u) << project.configured().out;
    const auto built = project.built();
    ASSERT_EQ(built.status.code, 0u) << built.out;
    const auto run = project.ctest("--output-on-failure");
    EXPECT_FALSE(run.status.success()) << run.out;
    EXPECT_NE(run.out.find("slow_suite.LISTING_FAILED"), std::string::npos) << run.out;
    EXPECT_NE(words(run.out).find("failed (Process terminated due to timeout)"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("slow_suite.alpha_one"), std::string::npos) << run.out;
}

// Registrations that could only pass without judging anything are refused when the project is
// configured, with what to write instead; a project that turned its tests off gets none.
TEST(CtestHelper, ACallThatWouldJudgeNothingIsAConfigureError) {
    if (!shell("cmake --version").status.success()) GTEST_SKIP() << "cmake is needed";
    struct Case {
        std::string name;
        std::string body;      // after the suite's imported target
        std::string refusal;   // what the configure error says; empty: configures
    };
    const std::vector<Case> cases = {
        {"without TOOL", "enable_testing()\nprimer_first_run_add_tests(TARGET suite)\n",
         "TOOL is required: the vorn these tests judge, an executable target of this project or "
         "a path, for example\n  primer_first_run_add_tests(TARGET suite TOOL vorn)"},
        {"without enable_testing", "primer_first_run_add_tests(TARGET suite TOOL vorn)\n",
         "testing is not enabled in "},
        {"testing enabled only after the call",
         "primer_first_run_add_tests(TARGET suite TOOL vorn)\nenable_testing()\n", ""},
        {"tests turned off", "set(BUILD_TESTING OFF)\nprimer_first_run_add_tests(TARGET suite TOOL vorn)\n",
         ""},
        {"a launch limit as long as the test's",
         "enable_testing()\nprimer_first_run_add_tests(TARGET suite TOOL vorn TIMEOUT 10 "
         "LAUNCH_TIMEOUT 10)\n",
         "LAUNCH_TIMEOUT 10 must be well under TIMEOUT 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const selftest::ScratchDir scratch;
        selftest::write_file(scratch.fs_path() / "vorn", "");
        selftest::write_file(scratch.fs_path() / "CMakeLists.txt",
                             "cmake_minimum_required(VERSION 3.25)\n"
                             "project(consumer LANGUAGES NONE)\n"
                             "include(\"" PFR_SOURCE_DIR "/cmake/PrimerFirstRunTests.cmake\")\n"
                             "add_executable(suite IMPORTED)\n"
                             "set_target_properties(suite PROPERTIES IMPORTED_LOCATION "
                             "/nonexistent/primer_first_run)\n" +
                                 c.body);
        const auto configured =
            shell("cmake -S '" + scratch.path() + "' -B '" + scratch.path() + "/build'");
        if (c.refusal.empty()) {
            EXPECT_EQ(configured.status.code, 0u) << configured.out;
        } else {
            EXPECT_NE(configured.status.code, 0u) << configured.out;
            EXPECT_NE(words(configured.out).find(words(c.refusal)), std::string::npos)
                << configured.out;
        }
    }
}

}  // namespace
