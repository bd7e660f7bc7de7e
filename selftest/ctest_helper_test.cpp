// The CMake helper that registers each test of a suite executable as its own CTest test, tried on
// a throwaway project whose executable lists three entries and reports how it was run.
#include <gtest/gtest.h>

#include <filesystem>

#include "selftest/child_run.h"
#include "selftest/report_consumers.h"
#include "selftest/test_support.h"

namespace {

// Builds a small CMake project in a scratch directory and checks what CTest makes of it before and
// after the build. The program below stands in for a suite: it lists four entries, runs one by
// name with --exact, and exits with 2 for other arguments. Two executables are built from this one
// source, so the default time limit and a short one can be tried side by side. The steps depend on
// each other: configure, list, build, list again, then run single tests.
constexpr const char* fake_suite = R"(#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        std::printf("alpha_one: test\nbeta_sentinel: test\ngamma_bench: benchmark\n"
                    "delta_hangs: test\n\n3 tests, 1 benchmark\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--exact") == 0) {
        std::printf("ran %s\n", argv[2]);
        if (std::strcmp(argv[2], "delta_hangs") == 0) std::this_thread::sleep_for(std::chrono::hours(1));
        return std::strcmp(argv[2], "gamma_bench") == 0 ? 101 : 0;
    }
    return 2;
}
)";

// Runs a shell command with its standard error joined to its standard output, `out`.
selftest::ChildResult shell(const std::string& command) {
    return selftest::run_child({"/bin/sh", "-c", command + " 2>&1"});
}

TEST(CtestHelper, RegistersEveryListedTestToRunAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "the helper belongs to the host's build, whose own test run covers it";
#endif
    // The shell itself reports a command it cannot find as a failure, so a missing tool leads to
    // the skip and not to a failed test.
    if (!shell("cmake --version").status.success() || !shell("ninja --version").status.success())
        GTEST_SKIP() << "cmake and ninja are needed";
    const selftest::ScratchDir scratch;
    const std::filesystem::path root = scratch.fs_path();
    std::filesystem::create_directories(root / "src");
    selftest::write_file(root / "src" / "main.cpp", fake_suite);
    // Only short_suite is given a limit, of 2 seconds; fake_suite shows what applies when none is
    // named.
    selftest::write_file(root / "src" / "CMakeLists.txt",
                         "cmake_minimum_required(VERSION 3.25)\n"
                         "project(fake LANGUAGES CXX)\n"
                         "enable_testing()\n"
                         "list(APPEND CMAKE_MODULE_PATH \"" PFR_SOURCE_DIR
                         "/cmake\")\n"
                         "include(PrimerFirstRunTests)\n"
                         "add_executable(fake_suite main.cpp)\n"
                         "primer_first_run_add_tests(TARGET fake_suite)\n"
                         "add_executable(short_suite main.cpp)\n"
                         "primer_first_run_add_tests(TARGET short_suite TIMEOUT 2)\n");
    // The single quotes keep the path one word for the shell, even with spaces in it.
    const std::string build = "'" + (root / "build").string() + "'";
    const auto configured = shell("cmake -S '" + (root / "src").string() + "' -B " + build +
                                  " -G Ninja -DCMAKE_BUILD_TYPE=Debug");
    ASSERT_EQ(configured.status.code, 0u) << configured.out;
    // With -N CTest lists tests without running them. The executable does not exist yet and cannot
    // be asked for its entries, so a placeholder test stands for the suite.
    const auto before = shell("ctest --test-dir " + build + " -N");
    EXPECT_NE(before.out.find("fake_suite.NOT_BUILT"), std::string::npos) << before.out;

    const auto built = shell("cmake --build " + build);
    ASSERT_EQ(built.status.code, 0u) << built.out;
    const auto listed = shell("ctest --test-dir " + build + " -N");
    // The line break at the end of the searched text rules out a longer name, such as one that
    // kept the kind after the colon. The numbers show that the listed order is preserved.
    EXPECT_NE(listed.out.find("Test #1: fake_suite.alpha_one\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Test #2: fake_suite.beta_sentinel\n"), std::string::npos);
    EXPECT_NE(listed.out.find("Test #3: fake_suite.gamma_bench\n"), std::string::npos);
    EXPECT_NE(listed.out.find("Test #4: fake_suite.delta_hangs\n"), std::string::npos);
    // Two suites with four entries each make 8; registering the blank line or the closing summary
    // of the list as a test would raise the total.
    EXPECT_NE(listed.out.find("Total Tests: 8"), std::string::npos);

    // -V makes CTest print the command line and the test's own output, which the checks below
    // search.
    const auto one = shell("ctest --test-dir " + build + " -R fake_suite.beta_sentinel -V");
    EXPECT_EQ(one.status.code, 0u) << one.out;
    EXPECT_NE(one.out.find("\"--exact\" \"beta_sentinel\""), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("ran beta_sentinel"), std::string::npos);
    EXPECT_NE(one.out.find("100% tests passed, 0 tests failed out of 1"), std::string::npos);
    // Every test has a time limit, 120 seconds unless the project gives another.
    EXPECT_NE(one.out.find("Test timeout computed to be: 120"), std::string::npos);

    // A test whose run exits with 101 fails in CTest.
    const auto failing = shell("ctest --test-dir " + build + " -R fake_suite.gamma");
    EXPECT_FALSE(failing.status.success()) << failing.out;
    // A test that hangs is ended at its limit and fails.
    const auto hung = shell("ctest --test-dir " + build + " -R short_suite.delta_hangs");
    // The entry sleeps for an hour, so only the limit can end it. The short_suite copy is used
    // because fake_suite's would take 120 seconds to be stopped.
    EXPECT_FALSE(hung.status.success()) << hung.out;
    EXPECT_NE(hung.out.find("Timeout"), std::string::npos) << hung.out;
}

}  // namespace
