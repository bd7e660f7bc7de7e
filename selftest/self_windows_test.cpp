// What the running process knows about itself on Windows.
#include <gtest/gtest.h>

#include "platform/self.h"

namespace {

TEST(SelfWindows, ExecutablePathAndSuffix) {
    const auto path = platform::current_executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
    EXPECT_EQ(path->substr(path->size() - 17), "\\pfr_selftest.exe") << *path;
    EXPECT_STREQ(platform::executable_suffix(), ".exe");

    const auto args = platform::process_arguments();
    ASSERT_FALSE(args.empty());
    ASSERT_TRUE(args[0].has_value());
    EXPECT_NE(args[0]->find("pfr_selftest"), std::string::npos) << *args[0];
}

}  // namespace
