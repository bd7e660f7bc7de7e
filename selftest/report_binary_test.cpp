// The built primer_first_run in each report format: its JSON lines and JUnit documents read by
// their consumers, and write failures on standard output ending the run with the I/O error line
// and exit status 101 rather than a signal.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "report_consumers.h"

extern char** environ;

namespace {

const std::string binary = std::string(PFR_BINARY_DIR) + "/primer_first_run";

enum class StdoutTarget { file, closed_pipe, full_device };

struct BinaryRun {
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string out;
    std::string err;
};

// Runs the binary with SIGPIPE at its default action, as a shell would start it, so that the
// binary itself must choose to survive a closed pipe.
BinaryRun run_binary(const std::vector<std::string>& args, StdoutTarget target,
                     const std::vector<std::string>& extra_env = {}) {
    const auto out_path = selftest::scratch_path("stdout");
    const auto err_path = selftest::scratch_path("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_ends[2] = {-1, -1};
    switch (target) {
        case StdoutTarget::file:
            posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case StdoutTarget::closed_pipe:
            EXPECT_EQ(::pipe(pipe_ends), 0);
            ::close(pipe_ends[0]);  // nobody will ever read
            posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
            break;
        case StdoutTarget::full_device:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> env_storage = extra_env;
    env_storage.emplace_back("TESTRUN_BOOTSTRAP=1");
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view entry_text(*entry);
        if (entry_text.rfind("TESTRUN_", 0) != 0 && entry_text.rfind("VORN_STANDIN_", 0) != 0)
            env_storage.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : env_storage) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_storage = {binary};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    BinaryRun run;
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), envp.data());
    if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(spawned, 0);
    if (spawned == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    run.out = selftest::read_file(out_path);
    run.err = selftest::read_file(err_path);
    std::error_code ignored;
    std::filesystem::remove(out_path, ignored);
    std::filesystem::remove(err_path, ignored);
    return run;
}

class PrimerBinary : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(binary)) GTEST_SKIP() << "primer_first_run is not built here";
    }
};

const std::vector<std::vector<std::string>> every_format = {
    {},
    {"-q"},
    {"-Z", "unstable-options", "--format", "json"},
    {"-Z", "unstable-options", "--format", "junit"},
    {"--list"},
    {"--list", "-Z", "unstable-options", "--format", "json"},
};

TEST_F(PrimerBinary, AFailedWriteOnStandardOutputEndsWithTheIoErrorLine) {
    for (const auto target : {StdoutTarget::closed_pipe, StdoutTarget::full_device}) {
        for (const auto& args : every_format) {
            const BinaryRun run = run_binary(args, target);
            std::string shown;
            for (const auto& arg : args) shown += arg + " ";
            SCOPED_TRACE(shown +
                         (target == StdoutTarget::closed_pipe ? "| closed pipe" : "> /dev/full"));
            EXPECT_FALSE(run.signal) << "ended by signal " << run.signal.value_or(0);
            EXPECT_EQ(run.exit_code, 101);
            EXPECT_EQ(run.err.rfind("error: io error when listing tests: ", 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

TEST_F(PrimerBinary, ALogFileThatCannotBeCreatedStopsBeforeAnyOutput) {
    const BinaryRun run =
        run_binary({"--logfile", "/nonexistent-folder/for/log.txt"}, StdoutTarget::file);
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("error: io error when listing tests: "), std::string::npos) << run.err;
}

TEST_F(PrimerBinary, JsonLinesOfARunAndAListingParseInOrder) {
    const BinaryRun run =
        run_binary({"-Z", "unstable-options", "--format", "json"}, StdoutTarget::file);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto lines = selftest::split_lines(run.out);
    ASSERT_EQ(lines.size(), 16u) << run.out;
    EXPECT_EQ(lines.front(), R"({ "type": "suite", "event": "started", "test_count": 7 })");
    std::size_t started = 0, ok = 0;
    for (const auto& line : lines) {
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        const auto object = nlohmann::json::parse(line);
        const auto names = selftest::member_names(line);
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[0], "type");
        if (object["type"] == "test" && object["event"] == "started") ++started;
        if (object["type"] == "test" && object["event"] == "ok") {
            ++ok;
            EXPECT_EQ(names, (std::vector<std::string>{"type", "name", "event"})) << line;
        }
    }
    EXPECT_EQ(started, 7u);
    EXPECT_EQ(ok, 7u);
    EXPECT_EQ(selftest::member_names(lines.back()),
              (std::vector<std::string>{"type", "event", "passed", "failed", "ignored", "measured",
                                        "filtered_out", "exec_time"}));
    EXPECT_EQ(lines.back().rfind(R"({ "type": "suite", "event": "ok", "passed": 7, "failed": 0, )"
                                 R"("ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": )",
                                 0),
              0u)
        << lines.back();

    const BinaryRun listing =
        run_binary({"--list", "-Z", "unstable-options", "--format", "json"}, StdoutTarget::file);
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    const auto listed = selftest::split_lines(listing.out);
    ASSERT_EQ(listed.size(), 9u) << listing.out;
    EXPECT_EQ(listed.front(), R"({ "type": "suite", "event": "discovery" })");
    EXPECT_EQ(listed.back(), R"({ "type": "suite", "event": "completed", "tests": 7, )"
                             R"("benchmarks": 0, "total": 7, "ignored": 0 })");
    for (std::size_t i = 1; i + 1 < listed.size(); ++i) {
        const auto object = nlohmann::json::parse(listed[i]);
        EXPECT_EQ(object["event"], "discovered");
        EXPECT_EQ(object["ignore"], false);
        EXPECT_EQ(object["ignore_message"], "");
        EXPECT_EQ(object["source_path"], "tests/primer_first_run.cpp");
    }
}

TEST_F(PrimerBinary, JunitDocumentsValidate) {
    if (!selftest::xmllint_available()) GTEST_SKIP() << "xmllint is not installed";
    const std::vector<std::vector<std::string>> runs = {
        {"-Z", "unstable-options", "--format", "junit"},
        {"-Z", "unstable-options", "--format", "junit", "--show-output", "--report-time"},
        {"-Z", "unstable-options", "--format", "junit", "no_test_has_this_name"},
    };
    for (const auto& args : runs) {
        const BinaryRun run = run_binary(args, StdoutTarget::file);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
        EXPECT_EQ(run.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>", 0), 0u);
        selftest::verify_valid_junit(run.out);
    }
    // A stand-in that always emits the primer fails the suppression scenarios, whose panic
    // reports (quotes, line feeds, markup) travel in the document.
    const BinaryRun failing = run_binary({"-Z", "unstable-options", "--format", "junit"},
                                         StdoutTarget::file, {"VORN_STANDIN_FAULT=always-emit"});
    EXPECT_EQ(failing.exit_code, 101) << failing.err;
    EXPECT_NE(failing.out.find("<failure type=\"assert\"/><system-out><![CDATA["),
              std::string::npos)
        << failing.out;
    EXPECT_EQ(failing.out.find('\n'), failing.out.size() - 1);
    selftest::verify_valid_junit(failing.out);
}

TEST_F(PrimerBinary, FailingJsonLinesCarryThePanicReport) {
    const BinaryRun run = run_binary({"-Z", "unstable-options", "--format", "json"},
                                     StdoutTarget::file, {"VORN_STANDIN_FAULT=always-emit"});
    EXPECT_EQ(run.exit_code, 101) << run.err;
    std::size_t failed = 0;
    for (const auto& line : selftest::split_lines(run.out)) {
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        const auto object = nlohmann::json::parse(line);
        if (object["type"] != "test" || object["event"] != "failed") continue;
        ++failed;
        EXPECT_EQ(selftest::member_names(line),
                  (std::vector<std::string>{"type", "name", "event", "stdout"}));
        EXPECT_NE(object["stdout"].get<std::string>().find("panicked at"), std::string::npos);
    }
    EXPECT_GT(failed, 0u) << run.out;
    EXPECT_EQ(nlohmann::json::parse(selftest::split_lines(run.out).back())["event"], "failed");
}

TEST_F(PrimerBinary, ConsoleFormatsEndWithTheSummary) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "\nrunning 7 tests\ntest "},
        {{"-q"}, "\nrunning 7 tests\n.......\ntest result: ok."},
        {{"--list"}, ""},
    };
    for (const auto& [args, beginning] : cases) {
        const BinaryRun run = run_binary(args, StdoutTarget::file);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out.rfind(beginning, 0), 0u) << run.out;
    }
    const BinaryRun listing = run_binary({"--list"}, StdoutTarget::file);
    const auto lines = selftest::split_lines(listing.out);
    ASSERT_EQ(lines.size(), 9u) << listing.out;
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i].substr(lines[i].size() - 6), ": test");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "7 tests, 0 benchmarks");
}

}  // namespace

#endif
