// The primer suite: the scenarios that run `vorn hook-check` in a fresh home and judge the
// primer it emits and the sentinel file it keeps, with the fixtures they share. Each scenario
// registers itself where it is declared; failure reports name the line and column of the check.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/early_end.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/stdio.h"
#include "platform/tempdir.h"
#include "runner/capture.h"
#include "runner/check.h"
#include "runner/entry.h"
#include "runner/exit_status.h"
#include "runner/registration.h"
#include "runner/render.h"
#include "tests/transcript.h"

namespace {

using runner::debug;
using runner::decode_utf8_lossy;
using Text = std::optional<std::string>;
using HookCheckOutput = platform::ChildOutput;
// Variables set for the tool after the fixed ones, in order; a later pair wins.
using ExtraEnv = std::vector<std::pair<std::string, std::string>>;

constexpr const char* SENTINEL_FILE_NAME = "last-seen-version.json";
constexpr const char* OVERRIDE_VERSION = "9.9.9";
constexpr const char* PRIMER_MARKER = "<qrb-primer>";
constexpr std::string_view TOOL_VARIABLE_PREFIX = "TEST_BIN_EXE_";
constexpr const char* TOOL_VARIABLE = "TEST_BIN_EXE_vorn";
constexpr const char* RUNNER_VARIABLE = PFR_RUNNER_VARIABLE;  // named after the build target
constexpr const char* GUARDED_VARIABLES[] = {"QRB_HOME", "DEVADI_PLUGIN_ROOT",
                                             "QRB_OVERRIDE_PKG_VERSION"};
// The suite's own setting: the longest one launch of the tool may take.
constexpr const char* LAUNCH_TIMEOUT_VARIABLE = "PFR_LAUNCH_TIMEOUT";
// The message of a check that no sentinel is there yet; reports have always named this check by
// this text, so it stays as it is.
constexpr const char* SENTINEL_ABSENT =
    "assertion failed: read_sentinel_file(tmp.path()).is_none()";

// Every scenario changes the process environment, so each holds this lock from start to end.
std::mutex ENV_LOCK;

// The longest one launch of the tool may take (PFR_LAUNCH_TIMEOUT); none when the variable is
// unset. Settled by main before any scenario runs.
std::optional<std::chrono::nanoseconds> launch_time_limit;

// A duration as the messages show it, in seconds: "2", "2.5", "0.001".
std::string seconds_text(std::chrono::nanoseconds duration) {
    constexpr std::int64_t per_second = 1'000'000'000;
    std::string text = std::to_string(duration.count() / per_second);
    if (const std::int64_t part = duration.count() % per_second; part != 0) {
        std::string fraction = std::to_string(part);
        fraction.insert(0, 9 - fraction.size(), '0');
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text;
}

// Owns a fresh temporary directory, or the error that kept it from being made, and removes the
// directory, with everything in it, when it ends. It holds the directory open from the start, so
// that its removal needs no descriptor of its own, whatever the tool or the run spent meanwhile.
// What cannot be removed (another file system mounted inside it, a folder it cannot enter) stays,
// and is said on the process's standard error, beside the report, whether the scenario passes or
// fails; a home removed whole prints nothing.
class TempHome {
  public:
    explicit TempHome(platform::Expected<std::string> made)
        : made_(std::move(made)),
          held_(made_ ? platform::hold_directory(made_.value()) : platform::Handle()) {}
    TempHome(TempHome&&) = delete;
    ~TempHome() {
        if (!made_) return;
        const platform::Expected<void> removed =
            platform::remove_dir_all(made_.value(), std::move(held_));
        if (removed) return;
        try {
            const platform::IoError& left = removed.error();
            const std::string what =
                left.inner ? left.text + ": " + runner::plain(*left.inner) : runner::plain(left);
            const platform::OutputTurn turn;
            platform::write_stderr_unbuffered("warning: the home " + made_.value() +
                                              " was not removed whole: " + what + "\n");
        } catch (...) {
            // No memory for the warning: what is left stays unsaid.
        }
    }
    const platform::Expected<std::string>& made() const { return made_; }
    const std::string& path() const { return made_.value(); }

  private:
    platform::Expected<std::string> made_;
    platform::Handle held_;
};

// Points QRB_HOME, DEVADI_PLUGIN_ROOT and QRB_OVERRIDE_PKG_VERSION of this process at a scenario
// and puts back what they held (removing those that were absent) when it ends.
class EnvGuard {
  public:
    EnvGuard(const std::string& home, const std::string& plugin_root,
             std::optional<std::string> override_version) {
        for (std::size_t k = 0; k < 3; ++k) saved_[k] = platform::env_text(GUARDED_VARIABLES[k]);
        platform::set_env("QRB_HOME", home);
        platform::set_env("DEVADI_PLUGIN_ROOT", plugin_root);
        if (override_version) {
            platform::set_env("QRB_OVERRIDE_PKG_VERSION", *override_version);
        } else {
            platform::remove_env("QRB_OVERRIDE_PKG_VERSION");
        }
    }
    EnvGuard(EnvGuard&&) = delete;
    ~EnvGuard() {
        for (std::size_t k = 0; k < 3; ++k) {
            if (saved_[k]) {
                platform::set_env(GUARDED_VARIABLES[k], *saved_[k]);
            } else {
                platform::remove_env(GUARDED_VARIABLES[k]);
            }
        }
    }

  private:
    std::optional<std::string> saved_[3];
};

// The record of a scenario's launches of the tool, and its end: a scenario that a failed check
// unwinds, also while its home is being made, leaves the transcript of its launches, and its
// output ends with the line that names it. A scenario that passes leaves nothing.
class FailureTranscript {
  public:
    explicit FailureTranscript(std::string scenario)
        : launches_(std::move(scenario),
                    platform::env_bytes(transcript::OUTPUTS_VARIABLE).value_or("")),
          exceptions_at_start_(std::uncaught_exceptions()) {}
    FailureTranscript(FailureTranscript&&) = delete;
    ~FailureTranscript() {
        if (std::uncaught_exceptions() <= exceptions_at_start_) return;
        const std::optional<std::string> line = launches_.write_after_failure();
        try {
            if (line) runner::print_err(*line);
        } catch (...) {
            // No room for the line in the capture: the failure's own report stands without it.
        }
    }
    transcript::ScenarioTranscript& launches() { return launches_; }

  private:
    transcript::ScenarioTranscript launches_;
    int exceptions_at_start_;
};

// What every scenario holds from its first step to its last: ENV_LOCK, a fresh TempHome, the
// record of its launches, and the EnvGuard that points the process at the home (home and plugin
// root, override version 9.9.9). They are released in the reverse order, also when a failed
// check unwinds the scenario: the transcript is written while the home is still there, and the
// home goes after it. A home that cannot be made fails the scenario where the Scenario is
// declared, once the record exists, so that this failure leaves its transcript too. The
// transcript is named after the function that declares the Scenario.
class Scenario {
  public:
    explicit Scenario(runner::SourcePosition declared_at = runner::SourcePosition::current(),
                      const char* scenario = __builtin_FUNCTION())
        : lock_(ENV_LOCK),
          tmp_(platform::create_temp_dir()),
          transcript_(scenario),
          home_(runner::value_or_fail(declared_at, platform::Expected<std::string>(tmp_.made()))),
          env_(home_, home_, OVERRIDE_VERSION) {}
    Scenario(Scenario&&) = delete;

    const std::string& home() const { return home_; }
    // Where the scenario's launches are recorded; a const Scenario records them too.
    transcript::ScenarioTranscript& transcript() const { return transcript_.launches(); }

  private:
    std::lock_guard<std::mutex> lock_;
    TempHome tmp_;
    mutable FailureTranscript transcript_;
    std::string home_;
    EnvGuard env_;
};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string sentinel_path(const std::string& home) {
    return platform::join_path(home, SENTINEL_FILE_NAME);
}

// Seeds the sentinel file with the record of `version`, inserted as it is, replacing any file
// already there.
void write_sentinel_file(const std::string& home, const std::string& version) {
    const std::string record = "{\"version\":\"" + version + "\"}";
    PFR_VALUE_OR_FAIL(platform::write_file(sentinel_path(home), record));
}

// The sentinel file's whole text; nothing when it is missing, unreadable or not UTF-8.
Text read_sentinel_file(const std::string& home) {
    platform::Expected<std::string> text = platform::read_text_file(sentinel_path(home));
    return text ? Text(std::move(text).value()) : Text();
}

// The envelope's additionalContext. The envelope is the first line of `output` that is one JSON
// value whose hookEventName is "PreToolUse"; blank lines, plain text, a line that starts with a
// byte-order mark and a line holding a NUL byte are no JSON value and are skipped.
Text additional_context(std::string_view output) {
    const nlohmann::json::json_pointer event("/hookSpecificOutput/hookEventName");
    const nlohmann::json::json_pointer context("/hookSpecificOutput/additionalContext");
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // A byte-order mark is no JSON white space, and a NUL byte belongs in no JSON text; the
        // reader would take the text before a NUL for the whole line.
        if (line.starts_with("\xEF\xBB\xBF") || line.find('\0') != std::string_view::npos) {
            continue;
        }
        const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
        if (value.is_discarded() || !value.contains(event) || value.at(event) != "PreToolUse") {
            continue;
        }
        if (!value.contains(context) || !value.at(context).is_string()) return Text();
        return value.at(context).get<std::string>();
    }
    return Text();
}

// The stack of a helper thread: it only moves bytes between a pipe and a buffer on the heap, so a
// small stack is plenty, and costs less to set up and give back at every launch.
constexpr std::size_t HELPER_STACK_SIZE = 256 * 1024;

// Starts one of the three helper threads of a tool run; it inherits the scenario's capture.
platform::Thread start_helper_thread(std::string name, std::function<void()> body) {
    return PFR_VALUE_OR_FAIL(
        runner::start_thread(std::move(name), std::move(body), HELPER_STACK_SIZE),
        "failed to spawn thread");
}

// The tool-location variable's value, whatever it is; else the `vorn` beside this executable (or
// beside its `deps` folder).
std::string tool_location() {
    if (std::optional<std::string> named = platform::env_bytes(TOOL_VARIABLE)) return *named;
    const std::string unset = std::string("`") + TOOL_VARIABLE + "` is unset\nhelp: ";
    const std::optional<std::string> executable = platform::current_executable_path();
    if (!executable) {
        PFR_PANIC(unset +
                  "the path of this test executable cannot be found, so no `vorn` beside "
                  "it can be looked for");
    }
    std::string folder = platform::parent_path(*executable);
    if (platform::file_name(folder) == "deps") folder = platform::parent_path(folder);
    const std::string beside =
        platform::join_path(folder, std::string("vorn") + platform::executable_suffix());
    // Whatever stands there is the tool, also when it cannot be looked at: the check of the tool
    // then says what is wrong with it, rather than blaming an unset variable.
    const platform::Expected<platform::FileKind> found = platform::file_kind(beside);
    if (found || found.error().kind != platform::ErrorKind::NotFound) return beside;
    std::string others;
    for (const auto& [name, value] : platform::env_entries()) {
        if (!name.starts_with(TOOL_VARIABLE_PREFIX)) continue;
        if (!others.empty()) others += ", ";
        others += debug(name.substr(TOOL_VARIABLE_PREFIX.size()));
    }
    if (!others.empty()) PFR_PANIC(unset + "available binary names are " + others);
    PFR_PANIC(unset +
              "if this is running within a unit test, move it to an integration test to gain "
              "access to `" +
              TOOL_VARIABLE + "`");
}

// The command that starts `vorn hook-check`: the tool, after the wrapper command line of the
// runner variable (split at every single space) when that is set.
std::vector<std::string> tool_command() {
    const std::optional<std::string> wrapper = platform::env_text(RUNNER_VARIABLE);
    std::string tool =
        PFR_VALUE_OR_FAIL(platform::regular_file(tool_location()), "vorn binary must be built");
    // A bare name was checked in the current directory: start that file, never one found on PATH.
    if (platform::parent_path(tool).empty()) tool = platform::join_path(".", tool);
    std::vector<std::string> command;
    for (std::size_t start = 0, space = 0; wrapper && space != std::string::npos;
         start = space + 1) {
        space = wrapper->find(' ', start);
        command.push_back(wrapper->substr(start, space - start));
    }
    command.push_back(std::move(tool));
    command.push_back("hook-check");
    return command;
}

// Runs `vorn hook-check` in `home` with `payload` on standard input; the caller judges the result.
// The launch goes into `record`, when there is one, as it starts, with the outputs it reads while
// the tool runs (what a stop keeps of it), and again as soon as the tool has ended, before any
// check.
HookCheckOutput run_hook_check(const std::string& home, std::string_view payload,
                               const ExtraEnv& extra,
                               transcript::ScenarioTranscript* record = nullptr) {
    std::vector<platform::EnvChange> env = {
        {"QRB_HOME", home},
        {"DEVADI_PLUGIN_ROOT", home},
        {"HOME", home},
        {"USERPROFILE", home},
        {"QRB_OVERRIDE_PKG_VERSION", OVERRIDE_VERSION},
        {"QRB_TRAMPOLINE_GUARD", "1"},
        {"VORN_ECHO_COMMUNE", std::nullopt},
        {"VORN_SESSION_ID", std::nullopt},
        {"VORN_HANDOFF_CHILD", std::nullopt},
        {"VORN_SKIP_RESUME", std::nullopt},
    };
    for (const auto& [name, value] : extra) env.push_back({name, value});
    const std::vector<std::string> command = tool_command();
    // With a time limit, an output held open after the tool's exit waits no longer than it.
    platform::RunLimits limits;
    limits.time_limit = launch_time_limit;
    if (launch_time_limit) limits.output_grace = std::min(limits.output_grace, *launch_time_limit);
    const std::shared_ptr<platform::RunningOutputs> running =
        record != nullptr ? record->start_launch(home, command, env, payload) : nullptr;
    platform::Expected<HookCheckOutput> output =
        platform::run_child(command, env, payload, start_helper_thread, limits, running.get());
    if (record != nullptr) record->finish_launch(output);
    HookCheckOutput out =
        PFR_VALUE_OR_FAIL(std::move(output), "vorn hook-check subprocess failed to spawn");
    // A hook that hangs blocks its host; one that writes without end would fill any memory.
    PFR_CHECK_MSG(out.cutoff != platform::Cutoff::time_limit,
                  "vorn hook-check did not exit within " + seconds_text(*limits.time_limit) +
                      " s (" + LAUNCH_TIMEOUT_VARIABLE +
                      "), and was ended; stdout=" + decode_utf8_lossy(out.stdout_bytes) +
                      " stderr=" + decode_utf8_lossy(out.stderr_bytes));
    static_assert(platform::OUTPUT_BOUND % (1 << 20) == 0, "the messages count the bound in MiB");
    const std::string bound = std::to_string(limits.output_bound >> 20) + " MiB";
    PFR_CHECK_MSG(out.cutoff != platform::Cutoff::stdout_bound &&
                      out.cutoff != platform::Cutoff::stderr_bound,
                  "vorn hook-check wrote more than " + bound + " to " +
                      (out.cutoff == platform::Cutoff::stdout_bound ? "stdout" : "stderr") +
                      ", and was ended, keeping the first " + bound +
                      "; stdout=" + decode_utf8_lossy(out.stdout_bytes) +
                      " stderr=" + decode_utf8_lossy(out.stderr_bytes));
    // A host that reads the hook's output to its end would wait for as long as such a process
    // lives, so the suite does not wait it out.
    PFR_CHECK_MSG(!out.output_held_open,
                  "vorn hook-check exited (" + debug(out.status) +
                      ") but a process it started still held its output open " +
                      seconds_text(limits.output_grace) +
                      " s later, and was ended; stdout=" + decode_utf8_lossy(out.stdout_bytes) +
                      " stderr=" + decode_utf8_lossy(out.stderr_bytes));
    return out;
}

// A scenario's launch: in its home, recorded in its transcript.
HookCheckOutput run_hook_check(const Scenario& scenario, std::string_view payload,
                               const ExtraEnv& extra) {
    return run_hook_check(scenario.home(), payload, extra, &scenario.transcript());
}

// On a first install the tool exits with status 0, prints the primer as the additionalContext of
// a PreToolUse envelope, and has recorded the sentinel by the time it exits. Each failure shows
// what the tool produced, so that the report alone tells what went wrong.
PFR_INTEGRATION_TEST(first_install_emits_primer_and_writes_sentinel) {
    const Scenario scenario;
    const std::string& home = scenario.home();
    PFR_CHECK_MSG(!read_sentinel_file(home), "precondition: sentinel must be absent");

    const HookCheckOutput out = run_hook_check(scenario, "{\"session_id\":\"sess-perchless\"}", {});
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    const std::string stderr_text = decode_utf8_lossy(out.stderr_bytes);
    // The status comes first: a hook that fails blocks its host.
    PFR_CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status) +
                                            " stderr=" + stderr_text + " stdout=" + stdout_text);

    // The primer counts only inside the envelope: printed as plain text, or in a line that does
    // not parse as JSON, it never reaches the host. Both streams are shown, unshortened: the
    // envelope may have gone to the wrong one.
    const Text context = additional_context(stdout_text);
    if (!context) {
        PFR_PANIC("expected PreToolUse additionalContext envelope; stdout=" + stdout_text +
                  " stderr=" + stderr_text);
    }
    const std::string& ctx = *context;
    PFR_CHECK_MSG(contains(ctx, PRIMER_MARKER),
                  "additionalContext must contain <qrb-primer>; got: " + ctx);
    // The primer goes to the host as it is: not wrapped as a message for the agent (this check
    // looks for the plural element only), and without the system banner.
    PFR_CHECK_MSG(!contains(ctx, "<vorn_messages>"),
                  "primer must NOT be wrapped in <vorn_messages>; got: " + ctx);
    PFR_CHECK_MSG(!contains(ctx, "[VORN SYSTEM]"),
                  "primer must NOT contain [VORN SYSTEM] banner; got: " + ctx);

    // Written at emit time, before the tool exits, so that the next run stays quiet; a sentinel
    // written later, by a process left behind, comes too late.
    const std::string sentinel = PFR_VALUE_OR_FAIL(
        read_sentinel_file(home), "sentinel must be written at emit time (RHW-03 / T-rhw-05)");
    PFR_CHECK_MSG(contains(sentinel, OVERRIDE_VERSION),
                  "sentinel must contain override version; got: " + sentinel);
}

// The suppression scenarios: the tool stays quiet when the version was primed already, when the
// echo guard is set, and for a subagent. They search the whole standard output for the marker,
// inside an envelope or not; standard error is never searched.
//
// A primed home: the suite seeds the record a first install of this version leaves, and a quiet
// run leaves it exactly as it was, byte for byte. A tool that deletes it fails the second read;
// one that rewrites it, even to the same version in another layout, fails the comparison.
PFR_INTEGRATION_TEST(sentinel_present_no_emit) {
    const Scenario scenario;
    const std::string& home = scenario.home();
    write_sentinel_file(home, OVERRIDE_VERSION);
    const std::string sentinel_before_the_run = PFR_VALUE_OR_FAIL(read_sentinel_file(home));

    const HookCheckOutput out =
        run_hook_check(scenario, "{\"session_id\":\"sess-already-primed\"}", {});
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    PFR_CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));
    PFR_CHECK_MSG(!contains(stdout_text, PRIMER_MARKER),
                  "already-primed run must NOT emit primer; got: " + stdout_text);

    const std::string sentinel_after_the_run = PFR_VALUE_OR_FAIL(read_sentinel_file(home));
    PFR_CHECK_EQ_MSG(sentinel_before_the_run, sentinel_after_the_run, "sentinel must be unchanged");
}

// Two runs in one home with one payload, nothing reset between them: the first is a first
// install and emits, the second finds the sentinel the first left and stays quiet. Both status
// checks are bare, so a failure names the condition only.
PFR_INTEGRATION_TEST(second_invocation_does_not_re_prompt) {
    const Scenario scenario;
    const std::string& home = scenario.home();
    const std::string payload = "{\"session_id\":\"sess-twice\"}";

    const HookCheckOutput out1 = run_hook_check(scenario, payload, {});
    const std::string stdout1 = decode_utf8_lossy(out1.stdout_bytes);
    PFR_CHECK(out1.status.success());
    PFR_CHECK_MSG(contains(stdout1, PRIMER_MARKER),
                  "first invocation must emit primer; got: " + stdout1);

    const HookCheckOutput out2 = run_hook_check(scenario, payload, {});
    const std::string stdout2 = decode_utf8_lossy(out2.stdout_bytes);
    PFR_CHECK(out2.status.success());
    PFR_CHECK_MSG(!contains(stdout2, PRIMER_MARKER),
                  "second invocation must NOT re-prompt; got: " + stdout2);

    // The quiet run neither deleted the sentinel nor recorded another version in it.
    const std::string written =
        PFR_VALUE_OR_FAIL(read_sentinel_file(home), "sentinel must exist after first emit");
    PFR_CHECK_MSG(contains(written, OVERRIDE_VERSION),
                  "sentinel must contain override version; got: " + written);
}

// The echo guard: a run with VORN_ECHO_COMMUNE set to "1" neither emits nor records anything,
// even on a first install. run_hook_check removes the variable from the tool's environment; the
// extra variable comes after that removal and so wins. When a sentinel is there after all, the
// message reads the file a second time to show it.
PFR_INTEGRATION_TEST(vorn_echo_commune_guard_skips_emission) {
    const Scenario scenario;
    const std::string& home = scenario.home();
    PFR_CHECK_MSG(!read_sentinel_file(home), SENTINEL_ABSENT);

    const HookCheckOutput out =
        run_hook_check(scenario, "{\"session_id\":\"sess-echo\"}", {{"VORN_ECHO_COMMUNE", "1"}});
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    PFR_CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));
    PFR_CHECK_MSG(!contains(stdout_text, PRIMER_MARKER),
                  "VORN_ECHO_COMMUNE subprocess must NOT see primer; got: " + stdout_text);
    PFR_CHECK_MSG(!read_sentinel_file(home), "guard must skip sentinel write (RHW-05); sentinel: " +
                                                 debug(read_sentinel_file(home)));
}

// A subagent: the payload carries an agent_id. The primer is for the user's own session, so the
// tool neither emits nor records anything for a subagent, even on a first install.
PFR_INTEGRATION_TEST(subagent_invocation_skips_primer) {
    const Scenario scenario;
    const std::string& home = scenario.home();
    PFR_CHECK_MSG(!read_sentinel_file(home), SENTINEL_ABSENT);

    const HookCheckOutput out =
        run_hook_check(scenario, "{\"session_id\":\"sess-parent\",\"agent_id\":\"sub-1\"}", {});
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    PFR_CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));
    PFR_CHECK_MSG(!contains(stdout_text, PRIMER_MARKER),
                  "subagent must NOT see primer (RHW-06); got: " + stdout_text);
    PFR_CHECK_MSG(!read_sentinel_file(home), "subagent path must skip sentinel write; sentinel: " +
                                                 debug(read_sentinel_file(home)));
}

// The primer's text: the fixed blurb, word for word, with the version it was shown for. Every
// literal is a plain, case-sensitive substring test on bytes; the first one missing ends the
// scenario.
PFR_INTEGRATION_TEST(primer_body_contains_verbatim_blurb) {
    const Scenario scenario;

    const HookCheckOutput out = run_hook_check(scenario, "{\"session_id\":\"sess-verbatim\"}", {});
    PFR_CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    const Text context = additional_context(stdout_text);
    if (!context) PFR_PANIC("expected PreToolUse envelope; stdout=" + stdout_text);
    const std::string& ctx = *context;

    for (const std::string cmd :
         {"/live", "/clear", "/commune", "/list-agents", "/send", "/signoff"}) {
        PFR_CHECK_MSG(contains(ctx, cmd),
                      "additionalContext must contain literal `" + cmd + "`; got: " + ctx);
    }
    PFR_CHECK_MSG(contains(ctx, "--- QRB Getting Started ---"),
                  "additionalContext must contain the verbatim header; got: " + ctx);
    PFR_CHECK_MSG(contains(ctx, "The QRB plugin is installed! Do you want a brief primer?"),
                  "additionalContext must contain exact question wording; got: " + ctx);
    // The answer labels, quotes and all: the host offers them to the user as the choices.
    PFR_CHECK_MSG(contains(ctx, "\"Yes\""),
                  "additionalContext must contain \"Yes\" label; got: " + ctx);
    PFR_CHECK_MSG(contains(ctx, "\"Skip\""),
                  "additionalContext must contain \"Skip\" label; got: " + ctx);
    // Built from the override version: a tool that reports its own version fails here.
    PFR_CHECK_MSG(contains(ctx, "<version>9.9.9</version>"),
                  "additionalContext must contain <version>9.9.9</version>; got: " + ctx);
}

// The perch-less first install: the home has no `vornery` data directory, and the primer must not
// wait for it. Besides the primer, this scenario looks for every marker of the message wrapper
// and for both banners, one at a time, and then for the sentinel. The precondition makes sure
// that nothing at all (file or directory) stands where the data directory would be.
PFR_INTEGRATION_TEST(no_sentinel_first_install_does_not_require_perch) {
    const Scenario scenario;
    const std::string& home = scenario.home();
    PFR_CHECK_MSG(!platform::file_kind(platform::join_path(home, "vornery")),
                  "precondition: vornery/ must not exist (true perch-less first-install)");
    PFR_CHECK_MSG(!read_sentinel_file(home), SENTINEL_ABSENT);

    const HookCheckOutput out = run_hook_check(scenario, "{\"session_id\":\"sess-no-perch\"}", {});
    PFR_CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    const Text context = additional_context(stdout_text);
    if (!context) {
        PFR_PANIC("perch-less first install MUST still emit the primer; stdout=" + stdout_text);
    }
    const std::string& ctx = *context;

    PFR_CHECK_MSG(contains(ctx, PRIMER_MARKER),
                  "additionalContext must contain <qrb-primer>; got: " + ctx);
    PFR_CHECK_MSG(!contains(ctx, "<vorn_messages>"),
                  "primer must NOT be wrapped in <vorn_messages>; got: " + ctx);
    // Any element whose name begins so, such as the singular one, with or without attributes;
    // the message names the element with its closing bracket.
    PFR_CHECK_MSG(!contains(ctx, "<vorn_message"),
                  "primer must NOT be wrapped in <vorn_message>; got: " + ctx);
    PFR_CHECK_MSG(!contains(ctx, "priority=\""),
                  "primer must NOT carry priority classification; got: " + ctx);
    // The long banner does not contain the short one, so each needs its own check.
    PFR_CHECK_MSG(!contains(ctx, "[VORN SYSTEM]"),
                  "primer must NOT contain [VORN SYSTEM] banner; got: " + ctx);
    PFR_CHECK_MSG(!contains(ctx, "[VORN SYSTEM - HIGHEST PRIORITY]"),
                  "primer must NOT contain [VORN SYSTEM - HIGHEST PRIORITY] banner; got: " + ctx);

    const std::string sentinel = PFR_VALUE_OR_FAIL(
        read_sentinel_file(home), "sentinel must be written on perch-less first install");
    PFR_CHECK_MSG(contains(sentinel, OVERRIDE_VERSION),
                  "sentinel must contain override version; got: " + sentinel);
}

}  // namespace

#ifndef PFR_SUITE_WITHOUT_MAIN
namespace {

// The duration that `text` gives as seconds in decimal digits, with or without a fraction ("30",
// "2.5"); nothing for any other text and for zero. A duration too long to hold is the longest
// that can be held, and one finer than a nanosecond counts as a nanosecond.
std::optional<std::chrono::nanoseconds> read_seconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || !digits(whole) || !digits(fraction)) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    constexpr std::int64_t per_second = 1'000'000'000;
    constexpr std::int64_t most_seconds = std::chrono::nanoseconds::max().count() / per_second - 1;
    std::int64_t seconds = 0;
    for (const char c : whole) seconds = std::min(seconds * 10 + (c - '0'), most_seconds + 1);
    if (seconds > most_seconds) return std::chrono::nanoseconds::max();
    std::int64_t nanoseconds = 0;
    std::int64_t unit = per_second;
    for (const char c : fraction) {
        unit /= 10;
        nanoseconds += unit == 0 ? (c != '0' && nanoseconds == 0 ? 1 : 0) : (c - '0') * unit;
    }
    const std::int64_t total = seconds * per_second + nanoseconds;
    if (total == 0) return std::nullopt;
    return std::chrono::nanoseconds(total);
}

// Settles launch_time_limit from the environment. A value that is not a positive number of
// seconds ends the process with the failure status, saying so, before any scenario runs.
void settle_launch_time_limit() {
    const std::optional<std::string> value = platform::env_bytes(LAUNCH_TIMEOUT_VARIABLE);
    if (!value) return;
    launch_time_limit = read_seconds(*value);
    if (launch_time_limit) return;
    (void)platform::write_standard(
        stderr, std::string("error: ") + LAUNCH_TIMEOUT_VARIABLE + " is `" +
                    decode_utf8_lossy(*value) +
                    "`, should be a positive number of seconds, such as 30 or 2.5\n");
    std::fflush(stderr);
    std::exit(runner::exit_status::FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
    settle_launch_time_limit();
    runner::run_tests(runner::registered_tests(), argc, argv);
    return runner::exit_status::SUCCESS;
}
#endif
