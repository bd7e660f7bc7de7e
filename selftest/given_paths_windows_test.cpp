// The paths the suite is told to write, when they name a device (NUL, here): the device is
// written through, as any writer's open would, never taken for a file to replace, touch or
// remove, and the run goes on as without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selftest/suite_runs.h"

namespace selftest {
namespace {

TEST(GivenPaths, ADeviceNamedByAPathIsWrittenThroughAndTheRunIsAsWithoutIt) {
    for (const std::string device : {"NUL", "nul", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        for (const char* variable :
             {"XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE", "TEST_SHARD_STATUS_FILE"}) {
            SCOPED_TRACE(variable);
            const ChildResult run = run_child({SUITE}, suite_environment({{variable, device}}));
            EXPECT_EQ(run.status.code, 0u) << run.out << run.err;
            EXPECT_EQ(run.err, "");
        }
        const ChildResult logged = run_child({SUITE, "--logfile", device}, suite_environment({}));
        EXPECT_EQ(logged.status.code, 0u) << logged.out << logged.err;
    }
}

}  // namespace
}  // namespace selftest
