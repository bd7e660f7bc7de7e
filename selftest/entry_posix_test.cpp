// What the runner's entry shows while a run goes on, through the runner's probe: with one thread,
// the report names each test as it starts, before the test ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

// The probe's test waits until this test has seen its name in the report, written to a file as
// it comes, and only then lets it end.
TEST(Entry, AOneThreadRunNamesTheRunningTestBeforeItEnds) {
    const ScratchDir dir;
    const std::string out = dir / "out", go = dir / "go";
    const std::string started = "\nrunning 1 test\ntest waits_for_go ... ";
    bool named_before_the_end = false;
    ChildOptions options;
    options.drop_runner_settings = true;
    options.while_running = [&](platform::ChildProcess&) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!named_before_the_end && std::chrono::steady_clock::now() < deadline) {
            named_before_the_end = read_file(out) == started;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        write_file(go, "");
    };
    const ChildResult run = run_child(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$OUT\"", BINARY_DIR + "/pfr_runner_probe",
         "--test-threads", "1", "--exact", "waits_for_go"},
        {{"OUT", out}, {"PROBE_GO", go}}, options);
    EXPECT_EQ(run.status.code, 0u) << run.err;
    EXPECT_TRUE(named_before_the_end) << read_file(out);
    EXPECT_EQ(read_file(out).rfind(started + "ok\n", 0), 0u) << read_file(out);
}

}  // namespace
}  // namespace selftest
