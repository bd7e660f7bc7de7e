// The selftests' one cleared environment: every variable that steers the runner's programs or the
// suite, set in this process, reaches no child started in it. A new setting's variable is cleared
// with no edit here, and no test passes or fails on what the developer's shell holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runner/setting_variables.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

TEST(ClearedEnvironment, NoVariableOfASettingOrOfTheSuiteReachesAChild) {
    std::vector<std::string> cleared = runner_variables();
    cleared.insert(cleared.end(), SUITE_VARIABLES.begin(), SUITE_VARIABLES.end());
    for (const std::string_view variable : runner::setting_variables()) {
        EXPECT_NE(std::find(cleared.begin(), cleared.end(), variable), cleared.end()) << variable;
    }
    std::vector<std::unique_ptr<ScopedEnv>> steering;
    for (const std::string& name : cleared) {
        steering.push_back(std::make_unique<ScopedEnv>(name, "steered"));
    }
    const ChildResult child = run_child({"/usr/bin/env"}, suite_environment({}));
    ASSERT_TRUE(child.status.success()) << child.err;
    const std::string listed = "\n" + child.out;
    for (const std::string& name : cleared) {
        EXPECT_EQ(listed.find("\n" + name + "="), std::string::npos)
            << name << " reached the child";
    }
    // What a test gives still arrives.
    const ChildResult given =
        run_child({"/usr/bin/env"}, suite_environment({{"TESTRUN_THREADS", "3"}}));
    EXPECT_NE(("\n" + given.out).find("\nTESTRUN_THREADS=3\n"), std::string::npos) << given.out;
}

}  // namespace
}  // namespace selftest
