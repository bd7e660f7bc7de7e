// What the running process knows about itself on Windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>

#include "platform/self.h"

namespace {

TEST(SelfWindows, ExecutablePathAndSuffix) {
    const auto path = platform::current_executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
    EXPECT_EQ(path->substr(path->size() - 17), "\\pfr_selftest.exe") << *path;
    EXPECT_STREQ(platform::executable_suffix(), ".exe");

    const auto args = platform::process_arguments(0, nullptr);
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("pfr_selftest"), std::string::npos) << args[0];
}

TEST(SelfWindows, StandardStreamsAreBinary) {
    // Text mode would turn every "\n" written into "\r\n" and back on reading.
    for (std::FILE* stream : {stdin, stdout, stderr}) {
        EXPECT_EQ(_setmode(_fileno(stream), _O_BINARY), _O_BINARY);
    }
}

}  // namespace
