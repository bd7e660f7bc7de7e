// The protocol of the test engines that run the suite, through the real binary: shards, the
// status file, the JUnit file, the engine's filter and the premature-exit file. With none of
// their variables set, nothing changes (the baselines show that).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "selftest/child_run.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// The names of the tests a pretty run reported, in order.
std::vector<std::string> reported_tests(const std::string& out) {
    std::vector<std::string> names;
    const std::regex line("^test (\\S+) \\.\\.\\. ", std::regex::multiline);
    for (std::sregex_iterator m(out.begin(), out.end(), line), end; m != end; ++m) {
        names.push_back((*m)[1]);
    }
    return names;
}

SuiteRun run_with(std::vector<platform::EnvChange> env, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--test-threads", "1"});
    return run_suite(SUITE, std::move(env), args);
}

// Each shard runs the k-th selected test when k leaves its index: together the shards run every
// selected test once, and the others count as filtered out.
TEST(EngineProtocol, ShardsSplitTheSelectedTestsDisjointlyAndCompletely) {
    const struct {
        std::string filter;  // empty: no filter
        std::uint64_t total;
    } cases[] = {{"", 3}, {"sentinel", 2}, {"blurb", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        std::vector<std::string> selected;
        for (const std::string& name : suite_scenarios()) {
            if (name.find(c.filter) != std::string::npos) selected.push_back(name);
        }
        ASSERT_FALSE(selected.empty());
        for (std::uint64_t index = 0; index < c.total; ++index) {
            SCOPED_TRACE(std::to_string(index) + " of " + std::to_string(c.total));
            std::vector<std::string> share;
            for (std::size_t k = index; k < selected.size(); k += c.total) {
                share.push_back(selected[k]);
            }
            const SuiteRun run = run_with(
                {{"TEST_TOTAL_SHARDS", std::to_string(c.total)},
                 {"TEST_SHARD_INDEX", std::to_string(index)}},
                c.filter.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.filter});
            EXPECT_EQ(run.status.code, 0u) << run.out;
            EXPECT_EQ(reported_tests(run.out), share);
            EXPECT_NE(run.out.find(std::to_string(share.size()) +
                                   " passed; 0 failed; 0 ignored; 0 measured; " +
                                   std::to_string(suite_scenarios().size() - share.size()) +
                                   " filtered out"),
                      std::string::npos)
                << run.out;
        }
    }
}

TEST(EngineProtocol, InvalidShardsAreAnErrorBeforeAnyTestRuns) {
    const struct {
        std::optional<std::string> total, index;
        std::string error;
    } cases[] = {
        {"3", "3", "TEST_SHARD_INDEX must be less than TEST_TOTAL_SHARDS (was 3 of 3)"},
        {"0", "0", "TEST_TOTAL_SHARDS must be a number greater than 0 (was `0`)"},
        {"three", "0", "TEST_TOTAL_SHARDS must be a number greater than 0 (was `three`)"},
        {"3", "-1", "TEST_SHARD_INDEX must be a number (was `-1`)"},
        {"3", std::nullopt, "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not"},
        {std::nullopt, "1", "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const ChildResult output =
            run_child({SUITE}, {{"TEST_TOTAL_SHARDS", c.total}, {"TEST_SHARD_INDEX", c.index}});
        EXPECT_EQ(output.status.code, 101u);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, "error: " + c.error + "\n");
    }
}

// A listing shows every selected test whatever the shard: discovery must see them all.
TEST(EngineProtocol, AListingIgnoresTheShard) {
    const SuiteRun listing =
        run_suite(SUITE, {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}}, {"--list"});
    EXPECT_EQ(listing.status.code, 0u);
    EXPECT_NE(listing.out.find("\n" + std::to_string(suite_scenarios().size()) +
                               " tests, 0 benchmarks\n"),
              std::string::npos)
        << listing.out;
}

TEST(EngineProtocol, TheStatusFileIsCreatedOrTouched) {
    const ScratchDir dir;
    const std::string status = dir / "status";
    EXPECT_EQ(run_with({{"TEST_SHARD_STATUS_FILE", status}}).status.code, 0u);
    EXPECT_TRUE(std::filesystem::exists(status));
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(status, old_time);
    EXPECT_EQ(run_with({{"TEST_SHARD_STATUS_FILE", status},
                        {"TEST_TOTAL_SHARDS", "2"},
                        {"TEST_SHARD_INDEX", "0"}})
                  .status.code,
              0u);
    EXPECT_GT(std::filesystem::last_write_time(status), old_time);
}

// The text without what differs from run to run: times and thread ids.
std::string without_times(const std::string& text) {
    return std::regex_replace(
        std::regex_replace(text, std::regex("finished in [0-9.]+s"), "finished in Xs"),
        std::regex("' \\(\\d+\\) panicked"), "' (N) panicked");
}

// The JUnit document goes to the file whatever the console's format, which is unchanged; it is
// the document --format junit writes, also for a run with failures.
TEST(EngineProtocol, TheJunitDocumentGoesToTheFileBesideAnUnchangedReport) {
    for (const char* fault : {"", "exit-1"}) {
        SCOPED_TRACE(fault);
        const ScratchDir dir;
        const std::string xml = dir / "test.xml";
        std::vector<platform::EnvChange> env = {{"TESTRUN_BOOTSTRAP", "1"}};
        if (*fault != '\0') env.push_back({"VORN_STANDIN_FAULT", fault});
        const SuiteRun plain = run_with(env);
        const SuiteRun junit = run_with(env, {"-Z", "unstable-options", "--format", "junit"});
        env.push_back({"XML_OUTPUT_FILE", xml});
        const SuiteRun both = run_with(env);
        EXPECT_EQ(both.status.code, plain.status.code);
        EXPECT_EQ(without_times(both.out), without_times(plain.out));
        EXPECT_EQ(without_times(platform::read_file(xml).value_or("missing")),
                  without_times(junit.out));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"test.xml"}) << "a part was left";
    }
}

TEST(EngineProtocol, AJunitFileThatCannotBeWrittenIsAnError) {
    const ScratchDir dir;
    const std::string xml = dir / "missing/test.xml";
    const ChildResult output = run_child({SUITE}, {{"XML_OUTPUT_FILE", xml}});
    EXPECT_EQ(output.status.code, 101u);
    EXPECT_EQ(output.err.rfind("error: cannot write the JUnit document to `" + xml + "`: ", 0), 0u)
        << output.err;
}

// The engine's filter acts as a filter on the command line, unless the command line has one.
TEST(EngineProtocol, TheEnginesFilterStandsInForACommandLineFilter) {
    EXPECT_EQ(reported_tests(run_with({{"TESTBRIDGE_TEST_ONLY", "blurb"}}).out),
              std::vector<std::string>{VERBATIM});
    EXPECT_EQ(reported_tests(run_with({{"TESTBRIDGE_TEST_ONLY", "blurb"}}, {"second"}).out),
              std::vector<std::string>{SECOND_RUN});
    EXPECT_EQ(reported_tests(run_with({{"TESTBRIDGE_TEST_ONLY", ""}}).out), suite_scenarios());
}

// The premature-exit file is there while the run goes on and is removed when the runner ends it,
// passed or failed; a process that dies leaves it behind.
TEST(EngineProtocol, ThePrematureExitFileStaysOnlyWhenTheProcessDies) {
    for (const char* fault : {"", "exit-1"}) {
        const ScratchDir dir;
        const SuiteRun run = run_with(
            {{"TEST_PREMATURE_EXIT_FILE", dir / "premature"}, {"VORN_STANDIN_FAULT", fault}});
        EXPECT_EQ(run.status.code, *fault == '\0' ? 0u : 101u);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << fault;
    }
    const ScratchDir dir;
    const auto child =
        run_probe({"--exact", "--test-threads", "2", "fault_bad_access", "bystander"},
                  {{"TEST_PREMATURE_EXIT_FILE", dir / "premature"}});
    EXPECT_FALSE(child.status.success());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"premature"});
}

}  // namespace
}  // namespace selftest
