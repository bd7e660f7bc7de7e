// The built suite run as a user runs it, against the stand-in tool and each of its faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/self.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

std::vector<platform::EnvChange> with(std::vector<platform::EnvChange> changes,
                                      platform::EnvChange change) {
    changes.push_back(std::move(change));
    return changes;
}

TEST(EndToEnd, EachToolFaultFailsExactlyTheScenariosMeantToCatchIt) {
    for (const FaultCase& c : FAULT_CASES) {
        SCOPED_TRACE("VORN_STANDIN_FAULT=" + c.fault);
        const ScratchDir tmp;
        const SuiteRun run =
            run_suite(SUITE, with(temp_dir_at(tmp.path()), {"VORN_STANDIN_FAULT", c.fault}));
        verify_failures(run, c.failures);
        EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a temporary home was left behind";
    }
}

// A copy of the suite whose scenarios and checks stand elsewhere (made from the suite by
// cmake/shift_suite.cmake and built like it) reports where they stand now: its registry and its
// failure reports follow the moved source with no other edit.
TEST(EndToEnd, MovedScenariosAndChecksReportTheirNewPositions) {
    const std::string shifted = BINARY_DIR + "/primer_first_run_shifted";
    const SourceText moved(BINARY_DIR + "/shifted/tests/primer_first_run.cpp");
    const SuiteRun listing = run_suite(shifted, {{"TESTRUN_BOOTSTRAP", "1"}},
                                       {"-Z", "unstable-options", "--format", "json", "--list"});
    for (const std::string& test : suite_scenarios()) {
        const SourcePoint at = moved.declaration(test);
        EXPECT_NE(at, suite_source().declaration(test)) << test << " was not moved";
        const std::string line = std::to_string(at.line);
        const std::string positions =
            "\"start_line\": " + line + ", \"start_col\": " + std::to_string(at.column) +
            ", \"end_line\": " + line +
            ", \"end_col\": " + std::to_string(at.column + test.size()) + " }";
        EXPECT_NE(listing.out.find("\"name\": \"" + test + "\""), std::string::npos);
        EXPECT_NE(listing.out.find(positions), std::string::npos) << test << "\n" << listing.out;
    }
    for (const FaultCase& c : FAULT_CASES) {
        if (c.fault != "exit-1" && c.fault != "delete-sentinel" && c.fault != "no-sentinel") {
            continue;
        }
        SCOPED_TRACE("VORN_STANDIN_FAULT=" + c.fault);
        const ScratchDir tmp;
        verify_failures(
            run_suite(shifted, with(temp_dir_at(tmp.path()), {"VORN_STANDIN_FAULT", c.fault})),
            c.failures, moved);
    }
}

// A name in Cyrillic, CJK and an emoji.
const std::string IN_SCRIPTS = "Пример 例子 🎉";

std::filesystem::path fs_path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// A folder below `base` whose path is past 260 characters, made with its parents; its names are
// long and in several scripts.
std::string folder_past_max_path(const std::string& base) {
    std::string folder = base;
    while (folder.size() <= 300) folder = platform::join_path(folder, IN_SCRIPTS + " folder");
    std::filesystem::create_directories(fs_path(folder));
    return folder;
}

// Copies the program `from` of the build to `to`; `to`.
std::string copy_program(const std::string& from, const std::string& to) {
    const std::string suffix = platform::executable_suffix();
    std::filesystem::create_directories(fs_path(platform::parent_path(to + suffix)));
    std::filesystem::copy_file(fs_path(from + suffix), fs_path(to + suffix));
    std::filesystem::permissions(fs_path(to + suffix), std::filesystem::perms::owner_all);
    return to + suffix;
}

// The current directory for one scope.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::string& path) {
        std::filesystem::current_path(fs_path(path));
    }
    CurrentDirectory(CurrentDirectory&&) = delete;
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }

  private:
    std::filesystem::path saved_ = std::filesystem::current_path();
};

// The suite in a folder named in several scripts, with the tool beside it, passes with a
// temporary directory named in several scripts or past 260 characters, and with a tool named in
// several scripts: by a path past 260 characters, and by a bare name in the current directory.
// Each run leaves its temporary directory empty.
TEST(EndToEnd, TheSuitePassesWithItsFolderTheTemporaryDirectoryAndTheToolInAnyScript) {
    const ScratchDir tmp;
    const std::string folder = platform::join_path(tmp.path(), IN_SCRIPTS);
    const std::string suite = copy_program(SUITE, platform::join_path(folder, "primer_first_run"));
    copy_program(BINARY_DIR + "/vorn", platform::join_path(folder, "vorn"));
    const std::string tool_name = "vörn 工具 🔧";
    const std::string far_tool =
        copy_program(BINARY_DIR + "/vorn",
                     platform::join_path(
                         folder_past_max_path(platform::join_path(tmp.path(), "tool")), tool_name));
    const std::string near_tool =
        copy_program(BINARY_DIR + "/vorn", platform::join_path(tmp.path(), tool_name));
    const std::string temp = platform::join_path(tmp.path(), "Темп 一時 📁");
    std::filesystem::create_directories(fs_path(temp));
    const std::string far_temp = folder_past_max_path(platform::join_path(tmp.path(), "temp"));
    struct Case {
        std::string what, temp;
        std::optional<std::string> tool;
    };
    const Case cases[] = {
        {"the tool beside the suite", temp, std::nullopt},
        {"a temporary directory past 260 characters", far_temp, std::nullopt},
        {"a tool path past 260 characters", temp, far_tool},
        {"a bare tool name", temp, platform::file_name(near_tool)},
    };
    const CurrentDirectory current(tmp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::EnvChange> env = temp_dir_at(c.temp);
        if (c.tool) env.push_back({"TEST_BIN_EXE_vorn", *c.tool});
        const SuiteRun run = run_suite(suite, env);
        EXPECT_TRUE(std::filesystem::is_empty(fs_path(c.temp)));
        // Where the system refuses to start a program by so long a path (wine does), every
        // scenario says so, with the path.
        if (c.tool == far_tool && run.status.code != 0u) {
            EXPECT_EQ(failed_tests(run.out), every_scenario()) << run.out;
            for (const std::string& test : suite_scenarios()) {
                EXPECT_NE(failure_section(run.out, test)
                              .find("vorn hook-check subprocess failed to spawn: Custom { kind: "
                                    "InvalidFilename, error: PathError { path: " +
                                    runner::debug(far_tool)),
                          std::string::npos)
                    << failure_section(run.out, test);
            }
            continue;
        }
        verify_failures(run, {});
    }
}

}  // namespace
}  // namespace selftest
