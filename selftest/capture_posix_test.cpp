// Output with capture off, through the runner's probe program with both of its outputs on one
// pipe, where the C library buffers standard output in full.
#include <gtest/gtest.h>

#include "selftest/child_run.h"

namespace selftest {
namespace {

// What a test printed with capture off comes before its failure report on standard error, and is
// not lost when the failure ends the process by an abort: each print is flushed at once.
TEST(CaptureOff, ATestsOutputComesBeforeItsFailureReportAndOutlivesAnAbort) {
    const struct {
        const char* test;
        const char* printed;
    } cases[] = {{"fails_first", "output of the first\n"},
                 {"nounwind_in_destructor", "printed before the failure\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        ChildOptions options;
        options.drop_runner_settings = true;
        const ChildResult child = run_child(
            {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
             std::string(PFR_BINARY_DIR) + "/pfr_runner_probe", "--nocapture", "--exact", c.test},
            {}, options);
        const std::size_t printed = child.out.find(c.printed);
        ASSERT_NE(printed, std::string::npos) << child.out;
        EXPECT_LT(printed, child.out.find("panicked at")) << child.out;
    }
}

}  // namespace
}  // namespace selftest
