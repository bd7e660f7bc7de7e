// The built suite run as a user runs it, against the stand-in tool and each of its faults.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace selftest
