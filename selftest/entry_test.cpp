// What the runner's entry makes of the options that choose and shape a run, through the runner's
// probe: --bench, --exclude-should-panic and --format reach the run.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "selftest/child_run.h"

namespace selftest {
namespace {

// The probe through its entry, with one thread, so that the report's lines come in order.
ChildResult run_entry(std::vector<std::string> args,
                      const std::vector<platform::EnvChange>& env = {}) {
    args.insert(args.begin(), {"--test-threads", "1"});
    return run_probe(args, env);
}

// --bench measures the benchmarks, after the tests, which it reports as ignored unless --test
// asks for them too; without it a benchmark runs once, as a test.
TEST(Entry, BenchMeasuresTheBenchmarksAndIgnoresTheTestsUnlessAskedForThem) {
    const std::string measured =
        "test bench_sums ... bench: +[0-9.,]+ ns/iter \\(\\+/- [0-9.,]+\\)\n";
    const struct {
        std::vector<std::string> options;
        std::string lines;  // a pattern
        std::string counts;
    } cases[] = {
        {{"--bench"},
         "test passes ... ignored\n" + measured,
         "0 passed; 0 failed; 1 ignored; 1 measured;"},
        {{"--bench", "--test"},
         "test passes ... ok\n" + measured,
         "1 passed; 0 failed; 0 ignored; 1 measured;"},
        {{},
         "test bench_sums ... ok\ntest passes ... ok\n",
         "2 passed; 0 failed; 0 ignored; 0 measured;"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--exact", "bench_sums", "passes"});
        const ChildResult run = run_entry(args);
        SCOPED_TRACE(run.out);
        EXPECT_EQ(run.status.code, 0u) << run.err;
        EXPECT_TRUE(std::regex_search(run.out, std::regex("\nrunning 2 tests\n" + c.lines + "\n")));
        EXPECT_NE(run.out.find("test result: ok. " + c.counts), std::string::npos);
    }
}

// --exclude-should-panic leaves a test that expects a panic out of the run, as a filter would.
TEST(Entry, ExcludeShouldPanicLeavesOutTheTestsThatExpectAPanic) {
    const ChildResult with_it = run_entry({"--exact", "expects_a_panic", "passes"});
    EXPECT_NE(with_it.out.find("\nrunning 2 tests\ntest expects_a_panic - should panic ... ok\n"
                               "test passes ... ok\n"),
              std::string::npos)
        << with_it.out;
    const ChildResult without = run_entry({"-Z", "unstable-options", "--exclude-should-panic",
                                           "--exact", "expects_a_panic", "passes"},
                                          {{"TESTRUN_BOOTSTRAP", "1"}});
    EXPECT_EQ(without.status.code, 0u) << without.err;
    EXPECT_NE(without.out.find("\nrunning 1 test\ntest passes ... ok\n"), std::string::npos)
        << without.out;
    EXPECT_EQ(without.out.find("expects_a_panic"), std::string::npos) << without.out;
}

// --format takes a format's whole name: a part of one, or one with more after it, is an error
// before anything runs.
TEST(Entry, AFormatIsNamedWholeNeverByAPartOfItsName) {
    for (const std::string name : {"pretty", "terse", "json", "junit"}) {
        SCOPED_TRACE(name);
        const ChildResult run =
            run_entry({"-Z", "unstable-options", "--format", name, "--exact", "passes"},
                      {{"TESTRUN_BOOTSTRAP", "1"}});
        EXPECT_EQ(run.status.code, 0u) << run.err;
        EXPECT_EQ(run.err, "");
    }
    for (const std::string name : {"p", "pre", "prett", "prettyy", "t", "terse2", "js", "jso",
                                   "jsonl", "j", "junit ", " junit"}) {
        SCOPED_TRACE(name);
        const ChildResult run =
            run_entry({"-Z", "unstable-options", "--format", name, "--exact", "passes"},
                      {{"TESTRUN_BOOTSTRAP", "1"}});
        EXPECT_EQ(run.status.code, 101u);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "error: argument for --format must be pretty, terse, json or junit (was " + name +
                      ")\n");
    }
}

}  // namespace
}  // namespace selftest
