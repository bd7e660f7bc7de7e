// The suite's registry, layout, fixtures and helpers, tested in this process: the suite's source
// is compiled in here without its entry point.
#define PFR_SUITE_WITHOUT_MAIN
#include "tests/primer_first_run.cpp"
#undef PFR_SUITE_WITHOUT_MAIN

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "runner/capture.h"
#include "selftest/suite_runs.h"
#include "selftest/test_support.h"

namespace selftest {
namespace {

// The tests this process registered from the suite's source, which is compiled in here.
std::vector<runner::TestDescriptor> suite_tests() {
    std::vector<runner::TestDescriptor> tests;
    for (const runner::TestDescriptor& d : runner::registered_tests()) {
        // Filtering keeps the registry's order, which the Registry test then compares with a
        // sorted list; sorting here would hide a registry that is out of order.
        if (d.source_path == SOURCE) tests.push_back(d);
    }
    return tests;
}

// Every test the suite's source declares, and no other, sorted by name.
TEST(Registry, HoldsTheDeclaredTestsSortedByNameAtTheirDeclarations) {
    const std::vector<runner::TestDescriptor> tests = suite_tests();
    std::vector<std::string> declared = suite_source().declared_tests();
    // Without this, a source scan that finds nothing would agree with an empty registry and the
    // test would pass having checked nothing.
    ASSERT_FALSE(declared.empty());
    std::sort(declared.begin(), declared.end());
    std::vector<std::string> names;
    for (const runner::TestDescriptor& d : tests) {
        SCOPED_TRACE(std::string(d.name));
        names.emplace_back(d.name);
        // The name's first character, and the column just past its last, on the declaration's
        // line.
        const SourcePoint name = suite_source().declaration(std::string(d.name));
        EXPECT_EQ(d.start_line, name.line);
        EXPECT_EQ(d.end_line, name.line);
        EXPECT_EQ(d.start_col, name.column);
        // The end column is exclusive: a name of 5 characters starting at column 22 ends at column
        // 27.
        EXPECT_EQ(d.end_col, name.column + d.name.size());
        EXPECT_FALSE(d.ignore);
        EXPECT_FALSE(d.ignore_message.has_value());
        EXPECT_EQ(d.should_panic.kind, runner::ShouldPanicKind::no);
        EXPECT_FALSE(d.compile_fail);
        EXPECT_FALSE(d.no_run);
        EXPECT_EQ(d.test_type, runner::TestType::integration);
        EXPECT_EQ(d.test_fn.kind, runner::TestEntryKind::static_test);
        EXPECT_TRUE(static_cast<bool>(d.test_fn.test));
    }
    // Comparing whole vectors catches a missing, extra or doubled test as well as a wrong order,
    // which the checks made one descriptor at a time cannot see.
    EXPECT_EQ(names, declared);
}

// Runs a scenario body as the runner does, with its panic report captured; the failure, if any.
std::optional<runner::TestFailure> run_body(const std::function<void()>& body) {
    // The capture that was active before is kept and put back below, both after a body that passes
    // and after one that raises a TestFailure, so later output goes where it went before.
    auto previous = runner::set_output_capture(std::make_shared<runner::CaptureBuffer>());
    std::optional<runner::TestFailure> failure;
    try {
        body();
    } catch (const runner::TestFailure& f) {
        // Copied out of the handler, because the exception object is gone once the handler ends.
        failure = f;
    }
    runner::set_output_capture(previous);
    return failure;
}

// The three variables a scenario changes in this process, as they stand.
std::vector<std::optional<std::string>> guarded_values() {
    // An absent variable is nullopt and an empty one is an empty string, so comparing two
    // snapshots tells a variable that was unset from one set to nothing.
    return {platform::env_bytes("QRB_HOME"), platform::env_bytes("DEVADI_PLUGIN_ROOT"),
            platform::env_bytes("QRB_OVERRIDE_PKG_VERSION")};
}

// Each scenario against each fault, in this process: the failure it raises (or none), and after
// it, passed or failed, the three variables as they were and no temporary home left.
TEST(Scenarios, FailExactlyAsExpectedAndRestoreTheProcessEachTime) {
    // Declared before TMPDIR is pointed at it, so it is created in the usual place and, as locals
    // are destroyed in reverse, removed only after TMPDIR is restored. With homes created under
    // it, a leftover shows up as an entry.
    const ScratchDir tmp;
    const ScopedEnv tmpdir("TMPDIR", tmp.path());
    const ScopedEnv tool("TEST_BIN_EXE_vorn", std::nullopt);
    const ScopedEnv wrapper(PFR_RUNNER_VARIABLE, std::nullopt);
    // The three guarded variables start as a mix of set and absent, so both ways of restoring are
    // exercised: putting a value back and removing the variable again.
    const ScopedEnv home("QRB_HOME", "/outer/home");
    const ScopedEnv root("DEVADI_PLUGIN_ROOT", std::nullopt);
    const ScopedEnv version("QRB_OVERRIDE_PKG_VERSION", "1.2.3");
    const auto before = guarded_values();
    const std::vector<runner::TestDescriptor> tests = suite_tests();
    ASSERT_FALSE(tests.empty());
    for (const FaultCase& c : FAULT_CASES) {
        // Lives for one round of the outer loop, so each fault is undone before the next is set.
        const ScopedEnv fault("VORN_STANDIN_FAULT", c.fault);
        for (const runner::TestDescriptor& test : tests) {
            const std::string name(test.name);
            SCOPED_TRACE("VORN_STANDIN_FAULT=" + c.fault + " " + name);
            const std::optional<runner::TestFailure> failure = run_body(test.test_fn.test);
            // A fault lists only the scenarios it breaks. One that is not found in the list must
            // pass under that fault, and one that is found must fail at the listed check.
            const auto expected =
                std::find_if(c.failures.begin(), c.failures.end(),
                             [&](const ExpectedFailure& f) { return f.test == name; });
            if (expected == c.failures.end()) {
                // The message is streamed only when the expectation fails, which happens only when
                // failure holds a value, so the dereference is never reached on an empty optional.
                EXPECT_FALSE(failure.has_value()) << failure->message;
            } else if (!failure) {
                ADD_FAILURE() << "the scenario passed";
            } else {
                const SourcePoint at = suite_source().check(name, expected->check);
                EXPECT_STREQ(failure->position.file, "tests/primer_first_run.cpp");
                EXPECT_EQ(failure->position.line, at.line);
                EXPECT_EQ(failure->position.column, at.column);
                if (expected->whole_message) {
                    EXPECT_EQ(failure->message, expected->message);
                } else {
                    // Here the expected text is only a beginning. substr stops at the end of a
                    // shorter message, so a truncated message gives an ordinary mismatch.
                    EXPECT_EQ(failure->message.substr(0, expected->message.size()),
                              expected->message);
                }
            }
            // Checked after each scenario rather than once at the end, so a leak is reported under
            // the scenario and fault named in the trace and not blamed on a later one.
            EXPECT_EQ(guarded_values(), before);
            EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
        }
    }
}

// A scenario waiting for ENV_LOCK behind a failed one takes it and runs normally.
TEST(Scenarios, AFailedScenarioReleasesTheLockForTheNext) {
    const ScopedEnv fault("VORN_STANDIN_FAULT", "exit-1");
    // The first run has to fail, or the second would say nothing about a lock released by a
    // failure.
    ASSERT_TRUE(run_body(sentinel_present_no_emit).has_value());
    const ScopedEnv sound("VORN_STANDIN_FAULT", std::nullopt);
    // Starts out holding a failure, so the final check passes only if the thread has really
    // replaced it with an empty result.
    std::optional<runner::TestFailure> failure = runner::TestFailure{};
    // Runs on another thread, which can take ENV_LOCK only if the failed scenario gave it up. Were
    // it still held, the thread would wait and join would not return.
    std::thread other([&] { failure = run_body(sentinel_present_no_emit); });
    other.join();
    EXPECT_FALSE(failure.has_value());
}

// A home that cannot be made fails the scenario where its Scenario is declared, with the error
// and the path it concerns; the lock is released for the next scenario.
TEST(Scenarios, AHomeThatCannotBeMadeFailsWhereTheScenarioIsDeclared) {
    const ScratchDir tmp;
    // The directory named here is never created, so making a home inside it fails with NotFound.
    const ScopedEnv tmpdir("TMPDIR", tmp / "missing");
    const std::optional<runner::TestFailure> failure = run_body(subagent_invocation_skips_primer);
    ASSERT_TRUE(failure.has_value());
    // The expected position is looked up in the suite's text, starting from this test's
    // declaration, so edits that move the line need no new numbers here.
    const SourcePoint at = suite_source().find_after("PFR_INTEGRATION_TEST(" + SUBAGENT + ")",
                                                     "const Scenario scenario;", "scenario;");
    EXPECT_EQ(failure->position.line, at.line);
    EXPECT_EQ(failure->position.column, at.column);
    // A pattern is needed because the last six characters of the directory name differ from run to
    // run. The braces and parentheses of the message are escaped to stand for themselves, and `/`
    // binds tighter than `+`, so the missing path is built before the pieces are joined.
    const std::regex message(
        "called `value\\(\\)` on an error result: Custom \\{ kind: NotFound, error: PathError "
        "\\{ path: \"" +
        tmp / "missing" +
        "/\\.tmp[A-Za-z0-9]{6}\", err: Os \\{ code: 2, kind: NotFound, message: \"No such file "
        "or directory\" \\} \\} \\}");
    EXPECT_TRUE(std::regex_match(failure->message, message)) << failure->message;
    // try_to_lock returns at once, so a lock left held shows as a failed check and not as a hang.
    // The temporary lock is released at the end of the statement.
    EXPECT_TRUE(std::unique_lock(ENV_LOCK, std::try_to_lock).owns_lock());
}

TEST(EnvGuardTest, SetsTheThreeVariablesAndRestoresThemIncludingAbsentOnes) {
    struct Case {
        std::optional<std::string> home, root, version;  // before the guard
        std::optional<std::string> override_version;
    };
    // The starting states are all absent, all set, a mix, and all set but empty. The empty ones
    // must come back as empty, not as removed. The third case passes no override version, so while
    // the guard lives that variable must be absent although it was 1.0 before.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, "9.9.9"},
        {"/a", "/b", "1.0", "9.9.9"},
        {"/a", std::nullopt, "1.0", std::nullopt},
        {"", "", "", "9.9.9"},
    };
    for (const Case& c : cases) {
        // These set the state the guard will find, and they undo it at the end of each round, so
        // no case inherits from the one before.
        const ScopedEnv home("QRB_HOME", c.home);
        const ScopedEnv root("DEVADI_PLUGIN_ROOT", c.root);
        const ScopedEnv version("QRB_OVERRIDE_PKG_VERSION", c.version);
        const auto before = guarded_values();
        {
            // The inner block ends the guard's life before the second comparison, which therefore
            // sees what its destructor restored.
            const EnvGuard guard("/h", "/p", c.override_version);
            EXPECT_EQ(guarded_values(),
                      (std::vector<std::optional<std::string>>{"/h", "/p", c.override_version}));
        }
        EXPECT_EQ(guarded_values(), before);
    }
    // A value that is not Unicode text cannot be kept, so the variable ends up removed.
    const ScopedEnv home("QRB_HOME", "\xFF\xFE");
    { const EnvGuard guard("/h", "/p", "9.9.9"); }
    EXPECT_FALSE(platform::env_present("QRB_HOME"));
}

TEST(TempHomeTest, IsAFreshlyNamedDirectoryInTheTemporaryDirectoryAndGoesWithItsContents) {
    const ScratchDir tmp;
    const ScopedEnv tmpdir("TMPDIR", tmp.path());
    std::set<std::string> names;
    for (int k = 0; k < 20; ++k) {
        std::string path;
        {
            const TempHome home = TempHome(platform::create_temp_dir().value());
            path = home.path();
            ASSERT_EQ(platform::parent_path(path), tmp.path());
            const std::string name = platform::file_name(path);
            EXPECT_TRUE(std::regex_match(name, std::regex("\\.tmp[A-Za-z0-9]{6}"))) << name;
            // Collected over all rounds, because uniqueness can be judged only after the loop.
            names.insert(name);
            std::filesystem::create_directories(path + "/vornery/deep");
            write_sentinel_file(path, "9.9.9");
            // Takes write permission away from the innermost directory. That directory is empty,
            // and deleting it needs write permission on its parent, vornery, which still has it,
            // so the home can be removed whole.
            std::filesystem::permissions(
                path + "/vornery/deep",
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Each directory was gone before the next was made, so twenty different names show that the
    // names themselves vary and do not merely avoid existing ones. With 62 characters in six
    // places, a chance repeat is negligible.
    EXPECT_EQ(names.size(), 20u);
    // A directory already gone is no error.
    { const TempHome gone = TempHome(tmp / "never-made"); }
}

TEST(SentinelFile, ReadsBackTheSeededRecordAndNothingFromWhatIsNotText) {
    const ScratchDir home;
    // Nothing has been written yet: a missing file reads as no value, not as a failure.
    EXPECT_FALSE(read_sentinel_file(home.path()).has_value());
    write_sentinel_file(home.path(), "9.9.9");
    EXPECT_EQ(platform::read_file(home / SENTINEL_FILE_NAME).value(), "{\"version\":\"9.9.9\"}");
    EXPECT_EQ(read_sentinel_file(home.path()), Text("{\"version\":\"9.9.9\"}"));
    // Inserted as it is, and the file truncated first.
    write_sentinel_file(home.path(), "1\"2");
    // The version is now 3 characters long where it was 5, so without truncation the tail of the
    // old record would still follow. The result is not valid JSON and is returned all the same,
    // since reading does not parse it.
    EXPECT_EQ(read_sentinel_file(home.path()), Text("{\"version\":\"1\"2\"}"));
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so the file is not
    // valid text.
    ASSERT_TRUE(
        platform::write_file(home / SENTINEL_FILE_NAME, "{\"v\":\"\xC3\x28\"}").has_value());
    EXPECT_FALSE(read_sentinel_file(home.path()).has_value());
    std::filesystem::remove(home / SENTINEL_FILE_NAME);
    std::filesystem::create_directory(home / SENTINEL_FILE_NAME);
    EXPECT_FALSE(read_sentinel_file(home.path()).has_value());
    // A FIFO or a device in its place is unreadable, and reading never waits for a writer.
    std::filesystem::remove(home / SENTINEL_FILE_NAME);
    // A plain open of a FIFO for reading blocks until a writer appears, and there is none here, so
    // a reader that waited would hang this test.
    ASSERT_EQ(::mkfifo((home / SENTINEL_FILE_NAME).c_str(), 0600), 0);
    EXPECT_FALSE(read_sentinel_file(home.path()).has_value());
    std::filesystem::remove(home / SENTINEL_FILE_NAME);
    // Reading /dev/zero never reaches an end, so a reader that followed the link and read to the
    // end would not return.
    std::filesystem::create_symlink("/dev/zero", home / SENTINEL_FILE_NAME);
    EXPECT_FALSE(read_sentinel_file(home.path()).has_value());
}

TEST(SentinelFile, AFailedWriteIsReportedWithTheOsErrorAtItsOwnPosition) {
    const ScratchDir home;
    // A directory under the record's name makes the write fail with error 21 without depending on
    // permissions, which would not stop root.
    std::filesystem::create_directory(home / SENTINEL_FILE_NAME);
    const ScopedEnv path("PFR_SELFTEST_HOME", home.path());
    const std::optional<runner::TestFailure> written =
        run_body([] { write_sentinel_file(std::getenv("PFR_SELFTEST_HOME"), "9.9.9"); });
    ASSERT_TRUE(written.has_value());
    // The position must be that of the check inside write_sentinel_file, not that of the call in
    // the lambda above.
    const SourcePoint at = suite_source().find_after(
        "void write_sentinel_file(", "PFR_VALUE_OR_FAIL(platform::write_file", "PFR_");
    EXPECT_EQ(written->position.line, at.line);
    EXPECT_EQ(written->position.column, at.column);
    EXPECT_EQ(written->message,
              "called `value()` on an error result: Os { code: 21, kind: IsADirectory, "
              "message: \"Is a directory\" }");
}

TEST(AdditionalContext, FindsTheFirstPreToolUseEnvelopeLine) {
    const std::string envelope =
        "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":\"ctx\"}}";
    struct Case {
        std::string output;
        std::optional<std::string> context;
    };
    // Lines are tried in order, and the first PreToolUse envelope decides: if its context is
    // missing or is a number, the result is empty even when a good envelope follows. Spaces, tabs
    // and carriage returns around a line are ignored, but trailing text, a NUL followed by text or
    // a leading byte order mark spoils it. Lines that are not such an envelope are passed over,
    // including one of 100000 open brackets, which must not exhaust the stack. Of two equal keys
    // the last wins, giving "b".
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {envelope, "ctx"},
        {envelope + "\n", "ctx"},
        {envelope + "\r\n", "ctx"},
        {"  \t" + envelope + " \r", "ctx"},
        {"plain "
         "text\n{\"hookSpecificOutput\":{\"hookEventName\":\"PostToolUse\",\"additionalContext\":"
         "\"other\"}}\n" +
             envelope + "\n",
         "ctx"},
        {"\n\n \xC2\xA0\n" + envelope, "ctx"},
        {envelope + " trailing\n", std::nullopt},
        {envelope + std::string(1, '\0') + " trailing\n", std::nullopt},
        {envelope + std::string(1, '\0') + "\n" + envelope, "ctx"},
        {envelope + "\n" + envelope + "x\n", "ctx"},
        {"\xEF\xBB\xBF" + envelope, std::nullopt},
        {"{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\"}}\n" + envelope, std::nullopt},
        {"{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":7}}\n" +
             envelope,
         std::nullopt},
        {"{\"hookSpecificOutput\":{\"hookEventName\":\"pretooluse\",\"additionalContext\":\"no\"}}",
         std::nullopt},
        {"{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":"
         "\"a\\nb\\u0041\\\"\"}}",
         "a\nbA\""},
        {"[1,2]\n\"PreToolUse\"\n{\"hookSpecificOutput\":[\"PreToolUse\"]}\n" + envelope, "ctx"},
        {"{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":\"a\","
         "\"additionalContext\":\"b\"}}",
         "b"},
        {std::string(100000, '[') + "\n" + envelope, "ctx"},
    };
    for (const Case& c : cases) {
        // The text shown on failure is cut to 200 bytes because one case is over 100000 bytes
        // long.
        EXPECT_EQ(additional_context(c.output), Text(c.context)) << debug(c.output.substr(0, 200));
    }
}

// run_hook_check with scripts standing in for the tool.
class HookCheck : public ::testing::Test {
  protected:
    HookCheckOutput run_tool(const std::string& script, std::string_view payload = "{}",
                             const ExtraEnv& extra = {}) {
        // The script takes the tool's place only while this call lasts: both variables are
        // restored on return, after run_hook_check has finished with them.
        const ScopedEnv tool("TEST_BIN_EXE_vorn", write_script(dir / "tool", script));
        const ScopedEnv wrapper(PFR_RUNNER_VARIABLE, std::nullopt);
        return run_hook_check(home.path(), payload, extra);
    }
    // The script lives in a directory apart from the home, so it is not among the files the tool
    // finds there. Google Test builds a new fixture for each test, so both directories start
    // empty.
    ScratchDir dir;
    ScratchDir home;
};

TEST_F(HookCheck, ASilentNonZeroExitIsReturnedNotRaised) {
    const HookCheckOutput out = run_tool("exit 3");
    EXPECT_FALSE(out.status.success());
    EXPECT_EQ(out.status.code, 3u);
    EXPECT_EQ(debug(out.status), "ExitStatus(ExitStatus(3))");
    EXPECT_EQ(out.stdout_bytes, "");
    EXPECT_EQ(out.stderr_bytes, "");
}

TEST_F(HookCheck, ToolThatNeverReadsItsInputStillGivesStatusAndOutput) {
    // 4 MiB is far more than a pipe holds, so the payload cannot be fully written before the
    // script closes its input.
    const std::string payload(4 << 20, 'p');
    // `exec 0<&-` closes standard input, so writing the rest of the payload fails. That must not
    // hide the exit code or the output, which are still collected.
    const HookCheckOutput out = run_tool("exec 0<&-\necho out\necho err >&2\nexit 4", payload);
    EXPECT_EQ(out.status.code, 4u);
    EXPECT_EQ(out.stdout_bytes, "out\n");
    EXPECT_EQ(out.stderr_bytes, "err\n");
}

TEST_F(HookCheck, ManyMegabytesOfOutputBeforeReadingInputDoNotDeadlock) {
    const std::string payload(2 << 20, 'q');
    // The script fills standard output, then standard error, and only then reads. A parent that
    // sent the whole 2 MiB payload first, or drained one stream before the other, would block
    // while the script blocks too, so all three pipes have to be served together.
    const HookCheckOutput out = run_tool(
        "head -c 9000000 /dev/zero\nhead -c 5000000 /dev/zero >&2\ncat > \"$QRB_HOME/payload\"",
        payload);
    EXPECT_TRUE(out.status.success());
    EXPECT_EQ(out.stdout_bytes.size(), 9000000u);
    EXPECT_EQ(out.stderr_bytes.size(), 5000000u);
    EXPECT_EQ(platform::read_file(home / "payload").value(), payload);
}

TEST_F(HookCheck, TheToolSeesTheFixedEnvironmentAndThePayloadAsGiven) {
    // The first four are set here so that their absence in the child proves removal.
    // PFR_SELFTEST_INHERITED is the counterpart: it shows that the rest of the environment is
    // passed on.
    const ScopedEnv session("VORN_SESSION_ID", "from-the-runner");
    const ScopedEnv echo("VORN_ECHO_COMMUNE", "1");
    const ScopedEnv handoff("VORN_HANDOFF_CHILD", "1");
    const ScopedEnv resume("VORN_SKIP_RESUME", "1");
    const ScopedEnv inherited("PFR_SELFTEST_INHERITED", "yes");
    const std::string script = "cat > \"$QRB_HOME/payload\"\nenv";
    const std::string payload = "{\"session_id\":\"sess-x\"}";
    std::map<std::string, std::string> seen;
    const HookCheckOutput out = run_tool(script, payload);
    std::istringstream lines(out.stdout_bytes.str());
    for (std::string line; std::getline(lines, line);) {
        // Split at the first equals sign, so a value may contain more of them: A=b=c is stored as
        // A with b=c. Output lines without one are skipped.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
    }
    for (const char* name : {"QRB_HOME", "DEVADI_PLUGIN_ROOT", "HOME", "USERPROFILE"}) {
        EXPECT_EQ(seen[name], home.path()) << name;
    }
    EXPECT_EQ(seen["QRB_OVERRIDE_PKG_VERSION"], "9.9.9");
    EXPECT_EQ(seen["QRB_TRAMPOLINE_GUARD"], "1");
    EXPECT_EQ(seen["PFR_SELFTEST_INHERITED"], "yes");
    for (const char* name :
         {"VORN_ECHO_COMMUNE", "VORN_SESSION_ID", "VORN_HANDOFF_CHILD", "VORN_SKIP_RESUME"}) {
        // count is used because indexing would insert an empty entry, and because a variable that
        // is present but empty must fail here too.
        EXPECT_EQ(seen.count(name), 0u) << name;
    }
    EXPECT_EQ(platform::read_file(home / "payload").value(), payload);
}

TEST_F(HookCheck, ExtraVariablesComeLastAndCanSetARemovedOne) {
    const HookCheckOutput out = run_tool(
        "printf '%s|%s|%s' \"$VORN_ECHO_COMMUNE\" \"$QRB_TRAMPOLINE_GUARD\" \"$PFR_SELFTEST_X\"",
        "{}",
        {{"VORN_ECHO_COMMUNE", "1"},
         {"QRB_TRAMPOLINE_GUARD", "0"},
         {"PFR_SELFTEST_X", "a"},
         {"PFR_SELFTEST_X", "b"}});
    // The guard's usual 1 gives way to 0, the variable normally removed arrives as 1, and of the
    // two values for PFR_SELFTEST_X the later one, b, wins.
    EXPECT_EQ(out.stdout_bytes, "1|0|b");
}

TEST_F(HookCheck, TheRunnerVariableIsSplitAtEverySingleSpace) {
    // The wrapper prints each argument in brackets and never starts the tool, so the output is
    // exactly the argument list it was given.
    const std::string wrapper =
        write_script(dir / "wrapper", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    const ScopedEnv tool("TEST_BIN_EXE_vorn", write_script(dir / "tool", "exit 0"));
    // The double space yields an empty argument between a and b, printed as []. Since the split is
    // at spaces, the wrapper's own path must not contain one.
    const ScopedEnv runner_variable(PFR_RUNNER_VARIABLE, wrapper + " a  b");
    const HookCheckOutput out = run_hook_check(home.path(), "{}", {});
    EXPECT_EQ(out.stdout_bytes, "[a][][b][" + dir / "tool" + "][hook-check]");
}

TEST_F(HookCheck, AToolThatCannotBeStartedFailsWithTheOsError) {
    const ScopedEnv tool("TEST_BIN_EXE_vorn", write_script(dir / "tool", "exit 0"));
    // Without an execute bit the file cannot be started, even by root, so the error is 13 whoever
    // runs the test.
    std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_read);
    const std::optional<runner::TestFailure> failure =
        run_body([] { (void)run_hook_check(std::getenv("TEST_BIN_EXE_vorn"), "{}", {}); });
    ASSERT_TRUE(failure.has_value());
    // The failure is expected at the check on the spawn result inside run_hook_check, with the
    // check's own text placed before the system error.
    const SourcePoint at = suite_source().find_after("HookCheckOutput run_hook_check(",
                                                     "PFR_VALUE_OR_FAIL(std::move(output)", "PFR_");
    EXPECT_EQ(failure->position.line, at.line);
    EXPECT_EQ(failure->position.column, at.column);
    EXPECT_EQ(failure->message,
              "vorn hook-check subprocess failed to spawn: Os { code: 13, kind: PermissionDenied, "
              "message: \"Permission denied\" }");
}

}  // namespace
}  // namespace selftest
