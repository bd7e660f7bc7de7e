// A test that ends the process by a fault names itself: the runner writes one line per running
// test to standard error, and the process still dies of the fault, as its status shows.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "selftest/child_run.h"

namespace {

struct FaultCase {
    const char* test;
#ifdef _WIN32
    std::uint32_t exit_code;
#else
    int signal;
#endif
    const char* fault;
};

const FaultCase FAULT_CASES[] = {
#ifdef _WIN32
    // No stack overflow here: under wine, which runs these tests, a thread whose stack overflows
    // hangs before any exception handler is reached.
    {"fault_bad_access", 0xC0000005u, "exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)"},
    {"fault_abort", 3u, "SIGABRT (abort)"},
#else
    {"fault_bad_access", SIGSEGV, "SIGSEGV (signal 11)"},
    {"fault_abort", SIGABRT, "SIGABRT (signal 6)"},
    {"fault_stack_overflow", SIGSEGV, "SIGSEGV (signal 11)"},
#endif
};

TEST(FaultReport, EachRunningTestIsNamedAndTheProcessDiesOfTheFault) {
    for (const FaultCase& c : FAULT_CASES) {
        SCOPED_TRACE(c.test);
        const auto child =
            selftest::run_probe({"--exact", "--test-threads", "2", c.test, "bystander"}, {});
#ifdef _WIN32
        EXPECT_EQ(child.status.code, c.exit_code);
#else
        EXPECT_EQ(child.status.signal, c.signal) << runner::debug(child.status);
#endif
        const std::string died = " was running when the process died of " + std::string(c.fault);
        EXPECT_NE(child.err.find("test " + std::string(c.test) + died + " on its own thread\n"),
                  std::string::npos)
            << child.err;
        EXPECT_NE(child.err.find("test bystander" + died + "\n"), std::string::npos) << child.err;
    }
}

// An abort the runner decides on itself, after its own report, adds no such lines.
TEST(FaultReport, TheRunnersOwnAbortAddsNothing) {
    const auto child = selftest::run_probe({"--exact", "abort_in_writer"}, {});
    EXPECT_TRUE(selftest::ended_by_abort(child));
    EXPECT_NE(child.err.find("thread panicked while processing panic. aborting.\n"),
              std::string::npos)
        << child.err;
    EXPECT_EQ(child.err.find("was running when the process died"), std::string::npos) << child.err;
}

}  // namespace
