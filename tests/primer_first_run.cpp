// The primer suite: seven scenarios that run `vorn hook-check` in a fresh home and judge the
// primer it emits and the sentinel file it keeps, with the fixtures they share and their registry.
// Tests and checks stand where the registry and failure reports say: keep the layout (a test checks).
// clang-format off
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/tempdir.h"
#include "runner/capture.h"
#include "runner/check.h"
#include "runner/entry.h"

namespace {

using runner::debug;
using Text = runner::Optional<std::string>;
using HookCheckOutput = platform::ChildOutput;
using ExtraEnv = std::vector<std::pair<std::string, std::string>>;  // set in order; a later pair wins

constexpr const char* SENTINEL_FILE_NAME = "last-seen-version.json";
constexpr const char* OVERRIDE_VERSION = "9.9.9";
constexpr const char* PRIMER_MARKER = "<qrb-primer>";
constexpr std::string_view TOOL_VARIABLE_PREFIX = "TEST_BIN_EXE_";
constexpr const char* TOOL_VARIABLE = "TEST_BIN_EXE_vorn";
constexpr const char* RUNNER_VARIABLE = PFR_RUNNER_VARIABLE;  // named after the build target
constexpr const char* GUARDED_VARIABLES[] = {"QRB_HOME", "DEVADI_PLUGIN_ROOT", "QRB_OVERRIDE_PKG_VERSION"};

// Every scenario changes the process environment, so each holds this lock from start to end.
std::mutex ENV_LOCK;

// Owns a fresh temporary directory and removes it, with everything in it, when it ends.
class TempHome {
public:
    explicit TempHome(std::string path) : path_(std::move(path)) {}
    TempHome(TempHome&&) = delete;
    ~TempHome() { platform::remove_dir_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Points QRB_HOME, DEVADI_PLUGIN_ROOT and QRB_OVERRIDE_PKG_VERSION of this process at a scenario
// and puts back what they held (removing those that were absent) when it ends.
class EnvGuard {
public:
    EnvGuard(const std::string& home, const std::string& plugin_root, std::optional<std::string> override_version) {
        for (std::size_t k = 0; k < 3; ++k) saved_[k] = platform::env_text(GUARDED_VARIABLES[k]);
        platform::set_env("QRB_HOME", home);
        platform::set_env("DEVADI_PLUGIN_ROOT", plugin_root);
        if (override_version) platform::set_env("QRB_OVERRIDE_PKG_VERSION", *override_version);
        else platform::remove_env("QRB_OVERRIDE_PKG_VERSION");
    }
    EnvGuard(EnvGuard&&) = delete;
    ~EnvGuard() {
        for (std::size_t k = 0; k < 3; ++k) {
            if (saved_[k]) platform::set_env(GUARDED_VARIABLES[k], *saved_[k]);
            else platform::remove_env(GUARDED_VARIABLES[k]);
        }
    }

private:
    std::optional<std::string> saved_[3];
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string sentinel_path(const std::string& home) { return platform::join_path(home, SENTINEL_FILE_NAME); }

// Seeds the sentinel file with the record of `version`, inserted as it is, replacing any file
// already there.
void write_sentinel_file(const std::string& home, const std::string& version) {
    const std::string sentinel_text = "{\"version\":\"" + version + "\"}";
    platform::write_file(sentinel_path(home), sentinel_text).UNWRAP();
}

// The sentinel file's whole text; nothing when it is missing, unreadable or not UTF-8.
Text read_sentinel_file(const std::string& home) {
    platform::Result<std::string> text = platform::read_text_file(sentinel_path(home));
    return text ? Text(std::move(text).value()) : Text();
}

// The envelope's additionalContext: the first line of `output` that is one JSON value with hookEventName
// "PreToolUse" is the envelope. Blank lines, plain text and a byte-order mark do not parse as JSON.
Text additional_context(std::string_view output) {
    const nlohmann::json::json_pointer event("/hookSpecificOutput/hookEventName"), context("/hookSpecificOutput/additionalContext");
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("\xEF\xBB\xBF")) continue;
        const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
        if (value.is_discarded() || !value.contains(event) || value.at(event) != "PreToolUse") continue;
        return value.contains(context) && value.at(context).is_string() ? Text(value.at(context).get<std::string>()) : Text();
    }
    return Text();
}

platform::Thread start_helper_thread(std::string name, std::function<void()> body) {  // inherits the capture
    return REQUIRE_OK(runner::start_thread(std::move(name), std::move(body)), "failed to spawn thread");
}

// The tool-location variable's value, whatever it is; else the `vorn` beside this executable (or its `deps` folder).
std::string tool_location() {
    if (std::optional<std::string> named = platform::env_bytes(TOOL_VARIABLE)) return *named;
    std::string folder = platform::parent_path(platform::current_executable_path().value_or(""));
    if (platform::file_name(folder) == "deps") folder = platform::parent_path(folder);
    const std::string beside = platform::join_path(folder, std::string("vorn") + platform::executable_suffix());
    if (platform::file_kind(beside)) return beside;
    std::string others;
    for (const auto& [name, value] : platform::env_entries()) if (name.starts_with(TOOL_VARIABLE_PREFIX)) others += (others.empty() ? "" : ", ") + debug(name.substr(TOOL_VARIABLE_PREFIX.size()));
    const std::string unset = std::string("`") + TOOL_VARIABLE + "` is unset\nhelp: ";
    if (!others.empty()) PANIC(unset + "available binary names are " + others);
    PANIC(unset + "if this is running within a unit test, move it to an integration test to gain access to `" + TOOL_VARIABLE + "`");
}

// The command that starts `vorn hook-check`: the tool, after the wrapper command line of the
// runner variable (split at every single space) when that is set.
std::vector<std::string> tool_command() {
    const std::optional<std::string> wrapper = platform::env_text(RUNNER_VARIABLE);
    auto tool = platform::regular_file(tool_location()).EXPECT("vorn binary must be built");
    std::vector<std::string> command;
    for (std::size_t start = 0, space = 0; wrapper && space != std::string::npos; start = space + 1) {
        space = wrapper->find(' ', start);
        command.push_back(wrapper->substr(start, space - start));
    }
    command.insert(command.end(), {std::move(tool), "hook-check"});
    return command;
}

// Runs `vorn hook-check` in `home` with `payload` on standard input; the caller judges the result.
HookCheckOutput run_hook_check(const std::string& home, std::string_view payload, const ExtraEnv& extra) {
    std::vector<platform::EnvChange> env = {{"QRB_HOME", home}, {"DEVADI_PLUGIN_ROOT", home}, {"HOME", home}, {"USERPROFILE", home},
        {"QRB_OVERRIDE_PKG_VERSION", OVERRIDE_VERSION}, {"QRB_TRAMPOLINE_GUARD", "1"}, {"VORN_ECHO_COMMUNE", std::nullopt},
        {"VORN_SESSION_ID", std::nullopt}, {"VORN_HANDOFF_CHILD", std::nullopt}, {"VORN_SKIP_RESUME", std::nullopt}};
    for (const auto& [name, value] : extra) env.push_back({name, value});
    auto child = REQUIRE_OK(platform::run_child(tool_command(), env, payload, start_helper_thread), "vorn hook-check subprocess failed to spawn");
    return child;
}

// Scenario bodies are declared `it <behaviour>()`: `it` is void, and its two letters put every
// test's name at column 4, where the registry records it.
using it = void;

it first_install_emits_primer_and_writes_sentinel() {
    const std::lock_guard lock(ENV_LOCK);
    const TempHome tmp = TempHome(UNWRAP_OK(platform::create_temp_dir()));
    const EnvGuard env(tmp.path(), tmp.path(), OVERRIDE_VERSION);

    // The home is new: the tool has never run here.
    CHECK_MSG(read_sentinel_file(tmp.path()).is_none(), "precondition: sentinel must be absent");

    const HookCheckOutput out =
        run_hook_check(tmp.path(), "{\"session_id\":\"sess-perchless\"}", ExtraEnv{});
    const std::string stdout_text = runner::decode_utf8_lossy(out.stdout_bytes);
    const std::string stderr_text = runner::decode_utf8_lossy(out.stderr_bytes);

    // On a first install the tool exits with status 0, prints the primer as the
    // additionalContext of a PreToolUse envelope, and has recorded the sentinel by the time it
    // exits. Each failure shows what the tool produced, so that the report alone tells what
    // went wrong.
    //
    // The status comes first: a hook that fails blocks its host.
    CHECK_MSG(out.status.success(),
              "exit non-zero: " + debug(out.status) + " stderr=" + stderr_text +
                  " stdout=" + stdout_text);

    // The primer counts only inside the envelope: printed as plain text, or in a line that
    // does not parse as JSON, it never reaches the host.
    const Text context = additional_context(stdout_text);
    if (context.is_none()) {
        // Both streams, unshortened: the envelope may have gone to the wrong one.
        PANIC("expected PreToolUse additionalContext envelope; stdout=" + stdout_text +
              " stderr=" + stderr_text);
    }
    const std::string& ctx = *context;

    CHECK_MSG(contains(ctx, PRIMER_MARKER),
              "additionalContext must contain <qrb-primer>; got: " + ctx);

    // The primer goes to the host as it is: not wrapped as a message for the agent, and
    // without the system banner. The wrapper check looks for the plural element only; the
    // perch-less scenario looks for every spelling.
    CHECK_MSG(!contains(ctx, "<vorn_messages>"),
              "primer must NOT be wrapped in <vorn_messages>; got: " + ctx);

    // The banner marks messages the agent must obey; the primer is a question for the
    // user, never an order.
    CHECK_MSG(!contains(ctx, "[VORN SYSTEM]"),
              "primer must NOT contain [VORN SYSTEM] banner; got: " + ctx);

    // The sentinel is written at emit time, before the tool exits, so that the next run
    // (even one started at once) stays quiet; a sentinel written later, by a process left
    // behind, comes too late for a run that starts at once. It records the version the
    // primer was shown for.
    const std::string sentinel = read_sentinel_file(tmp.path())
        .EXPECT("sentinel must be written at emit time (RHW-03 / T-rhw-05)");
    CHECK_MSG(contains(sentinel, OVERRIDE_VERSION),
              "sentinel must contain override version; got: " + sentinel);
}

// The suppression scenarios: the tool stays quiet when the version was primed already, when
// the echo guard is set, and for a subagent. They search the whole standard output for the
// marker, inside an envelope or not; standard error is never searched.
//
// A primed home: the suite seeds the record a first install of this version leaves, and a
// quiet run leaves it exactly as it was, byte for byte. This is the only scenario that writes
// into the home before the tool runs.

it sentinel_present_no_emit() {
    const std::lock_guard lock(ENV_LOCK);
    const TempHome tmp = TempHome(UNWRAP_OK(platform::create_temp_dir()));
    const EnvGuard env(tmp.path(), tmp.path(), OVERRIDE_VERSION);

    // Primed already, for the very version the tool is about to report.
    write_sentinel_file(tmp.path(), OVERRIDE_VERSION);
    const std::string sentinel_before_the_run = UNWRAP_SOME(read_sentinel_file(tmp.path()));

    const HookCheckOutput out =
        run_hook_check(tmp.path(), "{\"session_id\":\"sess-already-primed\"}", ExtraEnv{});
    const std::string stdout_text = runner::decode_utf8_lossy(out.stdout_bytes);

    // Quiet is still a success: a suppressed primer is no error. The check shows the status
    // alone.
    CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));

    // The marker must appear nowhere in standard output: in no line, inside JSON or not. The
    // message shows the whole output of the run, however long, since the marker may stand
    // anywhere in it. Standard error is not searched: what the tool logs there never
    // reaches the host.
    CHECK_MSG(!contains(stdout_text, PRIMER_MARKER),
              "already-primed run must NOT emit primer; got: " + stdout_text);

    // The record is left alone. A tool that deletes it fails the read below, with the message
    // for a value taken from an empty optional; one that rewrites it, even to the same version
    // in another layout (spaces, fields, line ends), fails the comparison, which shows both
    // texts in debug form.
    const std::string sentinel_after_the_run = UNWRAP_SOME(read_sentinel_file(tmp.path()));
    CHECK_EQ_MSG(sentinel_before_the_run, sentinel_after_the_run, "sentinel must be unchanged");
}

// Two runs in one home with one payload, nothing reset between them: the first is a first
// install and emits, the second finds the sentinel the first left and stays quiet. This is the
// only scenario that runs the tool twice, and the only one that relies on a sentinel the tool
// wrote itself.

it second_invocation_does_not_re_prompt() {
    const std::lock_guard lock(ENV_LOCK);
    const TempHome tmp = TempHome(UNWRAP_OK(platform::create_temp_dir()));
    const EnvGuard env(tmp.path(), tmp.path(), OVERRIDE_VERSION);

    const std::string payload = "{\"session_id\":\"sess-twice\"}";

    // The first run: a first install. Its status check is bare, so a failure names the
    // condition only and shows neither the status nor the output.
    const HookCheckOutput out1 = run_hook_check(tmp.path(), payload, ExtraEnv{});
    const std::string stdout1 = runner::decode_utf8_lossy(out1.stdout_bytes);
    CHECK(out1.status.success());

    CHECK_MSG(contains(stdout1, PRIMER_MARKER),
              "first invocation must emit primer; got: " + stdout1);

    // The second run: same home, same variables, same payload. Only the sentinel the first
    // run wrote can keep it quiet. A tool that fails on its second run fails the bare check
    // below; one that emits on every run fails the check after it, which shows the second
    // run's output.
    //
    // Both runs hold ENV_LOCK through this one scenario, so no other scenario's home or
    // variables come between them.
    const HookCheckOutput out2 = run_hook_check(tmp.path(), payload, ExtraEnv{});
    const std::string stdout2 = runner::decode_utf8_lossy(out2.stdout_bytes);
    CHECK(out2.status.success());

    CHECK_MSG(!contains(stdout2, PRIMER_MARKER),
              "second invocation must NOT re-prompt; got: " + stdout2);

    // The sentinel outlives both runs: the quiet run neither deleted it nor recorded another
    // version in it. Its exact text is the tool's own choice; it must only contain the
    // version.
    auto written = read_sentinel_file(tmp.path()).EXPECT("sentinel must exist after first emit");
    CHECK_MSG(contains(written, OVERRIDE_VERSION),
              "sentinel must contain override version; got: " + written);
}

// The echo guard: when the tool starts itself to echo a message it sets VORN_ECHO_COMMUNE to
// "1", and such a run must neither emit nor record anything. run_hook_check removes the
// variable from the tool's environment; this scenario sets it again as an extra variable,
// which comes after the removal and so wins.
//
// The guard must hold even on a first install, when the primer would otherwise be due, and it
// must keep the sentinel unwritten too.

it vorn_echo_commune_guard_skips_emission() {
    const std::lock_guard lock(ENV_LOCK);
    const TempHome tmp = TempHome(UNWRAP_OK(platform::create_temp_dir()));
    const EnvGuard env(tmp.path(), tmp.path(), OVERRIDE_VERSION);

    // A first install in every other respect: no sentinel, and a payload without an
    // agent_id.
    CHECK(read_sentinel_file(tmp.path()).is_none());

    const HookCheckOutput out = run_hook_check(
        tmp.path(), "{\"session_id\":\"sess-echo\"}", ExtraEnv{{"VORN_ECHO_COMMUNE", "1"}});
    const std::string stdout_text = runner::decode_utf8_lossy(out.stdout_bytes);

    // Quiet, and still a success: the guard only silences the tool, it never makes the run
    // fail.
    CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));

    CHECK_MSG(!contains(stdout_text, PRIMER_MARKER),
              "VORN_ECHO_COMMUNE subprocess must NOT see primer; got: " + stdout_text);

    // No record either: the user has not seen the primer, so the next ordinary run must
    // still show it. A tool that honours the guard for the primer but still writes the
    // sentinel fails here. The message reads the file a second time to show what was
    // written, in debug form after "sentinel: Some(" (or "None", should the file vanish in
    // between).
    CHECK_MSG(read_sentinel_file(tmp.path()).is_none(),
              "guard must skip sentinel write (RHW-05); sentinel: " + debug(read_sentinel_file(tmp.path())));
}

// A subagent: the payload carries an agent_id. The primer is for the user's own session, so
// the tool must neither emit nor record anything for a subagent, even on a first install.
//
// The payload is the only difference from a first install: the same fixed environment, no
// extra variables, a fresh home. The payload's members are session_id, then agent_id, both
// strings, exactly as a host sends them for a subagent's tool call.
// Like every scenario, it holds ENV_LOCK, its home and its EnvGuard from start to end.

it subagent_invocation_skips_primer() {
    const std::lock_guard lock(ENV_LOCK);
    const TempHome tmp = TempHome(UNWRAP_OK(platform::create_temp_dir()));
    const EnvGuard env(tmp.path(), tmp.path(), OVERRIDE_VERSION);

    // A first install in every other respect.
    CHECK(read_sentinel_file(tmp.path()).is_none());

    const HookCheckOutput out = run_hook_check(
        tmp.path(), "{\"session_id\":\"sess-parent\",\"agent_id\":\"sub-1\"}", ExtraEnv{});
    const std::string stdout_text = runner::decode_utf8_lossy(out.stdout_bytes);

    // Quiet, and still a success; the status check shows the status alone, the marker check
    // the whole standard output. A marker printed on standard error only is no concern of
    // the host's.
    CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));

    CHECK_MSG(!contains(stdout_text, PRIMER_MARKER),
              "subagent must NOT see primer (RHW-06); got: " + stdout_text);

    // No record either: the user's own next session must still be primed. When a sentinel
    // is there after all, the message reads the file a second time to show what was
    // written.
    CHECK_MSG(read_sentinel_file(tmp.path()).is_none(),
              "subagent path must skip sentinel write; sentinel: " + debug(read_sentinel_file(tmp.path())));
}

// The primer's text: the fixed blurb, word for word, with the version it was shown for. The
// host shows it to the user as it is, so every literal is a plain substring test on bytes,
// case-sensitive, anywhere in the text.
//
// This scenario reads no sentinel and decodes only standard output; the primer's markers
// and the sentinel are the concern of the first scenario and of the perch-less one.
// Like every scenario, it runs the tool once, in a home of its own.

it primer_body_contains_verbatim_blurb() {
    const std::lock_guard lock(ENV_LOCK);
    const TempHome tmp = TempHome(UNWRAP_OK(platform::create_temp_dir()));
    const EnvGuard env(tmp.path(), tmp.path(), OVERRIDE_VERSION);

    const HookCheckOutput out =
        run_hook_check(tmp.path(), "{\"session_id\":\"sess-verbatim\"}", ExtraEnv{});

    // A failed run shows its status alone: the output of a failed run says nothing about
    // the primer, and the envelope check below shows standard output when the envelope is
    // missing.
    CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));
    const std::string stdout_text = runner::decode_utf8_lossy(out.stdout_bytes);
    const Text context = additional_context(stdout_text);
    if (context.is_none()) PANIC("expected PreToolUse envelope; stdout=" + stdout_text);
    const std::string& ctx = *context;
    // The slash commands, in this order; the first one missing ends the scenario.
    for (const std::string cmd : {"/live", "/clear", "/commune", "/list-agents", "/send", "/signoff"}) {
        CHECK_MSG(contains(ctx, cmd),
                  "additionalContext must contain literal `" + cmd + "`; got: " + ctx);
    }

    // The header line, word for word: the host shows the primer under it. Like every
    // literal here it is searched anywhere in the text, so the primer may put it on a line of
    // its own or not, and may surround it with markup; a header with other dashes, other
    // spacing or other capitals fails, as a host that looks for the header would not find
    // it.
    CHECK_MSG(contains(ctx, "--- QRB Getting Started ---"),
              "additionalContext must contain the verbatim header; got: " + ctx);

    // The question, word for word: the user answers it, so a rewording would change what
    // the answer labels below refer to. The exclamation mark, the question mark and the
    // capitals are part of the wording; the test is case-sensitive like every other one
    // here.
    CHECK_MSG(contains(ctx, "The QRB plugin is installed! Do you want a brief primer?"),
              "additionalContext must contain exact question wording; got: " + ctx);

    // The two answer labels, each with its double quotes: the host offers them to the user
    // as the choices, quotes and all. Labels written without quotes (Yes, Skip) fail the
    // first of the two checks, whose message shows the quotes unescaped, as the primer is
    // shown in plain form.
    CHECK_MSG(contains(ctx, "\"Yes\""),
              "additionalContext must contain \"Yes\" label; got: " + ctx);

    // The second label, checked only when the first is there; both are needed for the
    // question to be answerable.
    CHECK_MSG(contains(ctx, "\"Skip\""),
              "additionalContext must contain \"Skip\" label; got: " + ctx);

    // The version element, built from the override version: a tool that reports its own
    // version instead of the override fails here. The element is matched whole, so a longer
    // version such as 9.9.10 does not pass for 9.9.9, nor does a version given in an
    // attribute.
    CHECK_MSG(contains(ctx, "<version>9.9.9</version>"),
              "additionalContext must contain <version>9.9.9</version>; got: " + ctx);
}

// The perch-less first install: the home has no `vornery` data directory yet (the tool makes
// it later, for other features), and the primer must not wait for it. Besides the primer,
// this scenario looks for every marker of the message wrapper and for both banners, of which
// the first scenario checks only the plural wrapper and the short banner:
//
//   "<vorn_messages>"   the plural wrapper element
//   "<vorn_message"     any element whose name begins so, with or without attributes
//   "priority=\""       a priority classification
//   "[VORN SYSTEM]"     the system banner
//   "[VORN SYSTEM - HIGHEST PRIORITY]"   the highest-priority banner, which does not contain
//                       the short one
//
// Then the sentinel: written on this first install too, with the override version.
//
// The precondition check makes sure nothing stands where the data directory would be before
// the tool runs, so that a pass means the tool did without it.

it no_sentinel_first_install_does_not_require_perch() {
    const std::lock_guard lock(ENV_LOCK);
    const TempHome tmp = TempHome(UNWRAP_OK(platform::create_temp_dir()));
    const EnvGuard env(tmp.path(), tmp.path(), OVERRIDE_VERSION);

    // Nothing may stand where the data directory would be, neither a file nor a directory:
    // the path must have no metadata at all.
    CHECK_MSG(!platform::file_kind(platform::join_path(tmp.path(), "vornery")),
              "precondition: vornery/ must not exist (true perch-less first-install)");

    // And no sentinel.
    CHECK(read_sentinel_file(tmp.path()).is_none());

    const HookCheckOutput out =
        run_hook_check(tmp.path(), "{\"session_id\":\"sess-no-perch\"}", ExtraEnv{});

    // A failed run shows its status alone; a missing envelope shows standard output, which
    // is where the primer should have been. Neither shows standard error, which the tool
    // may fill with its own logging.
    CHECK_MSG(out.status.success(), "exit non-zero: " + debug(out.status));
    const std::string stdout_text = runner::decode_utf8_lossy(out.stdout_bytes);
    if (const Text context = additional_context(stdout_text); context.is_none()) {
        PANIC("perch-less first install MUST still emit the primer; stdout=" + stdout_text);
    }
    const std::string ctx = *additional_context(stdout_text);

    // The primer itself, then, one marker at a time: no wrapper, no priority classification
    // and no banner. The first marker found ends the scenario, so a primer with several of
    // them fails at the first in this order.
    CHECK_MSG(contains(ctx, PRIMER_MARKER),
              "additionalContext must contain <qrb-primer>; got: " + ctx);

    // The wrapper, first as the plural element, then as any element whose name begins with
    // vorn_message. The message of the second names the element with its closing bracket,
    // although the marker searched for has none; a singular wrapper, with or without
    // attributes, passes the first check and fails the second.
    CHECK_MSG(!contains(ctx, "<vorn_messages>"),
              "primer must NOT be wrapped in <vorn_messages>; got: " + ctx);

    // Any other element of that name, such as the singular one, with or without
    // attributes.
    CHECK_MSG(!contains(ctx, "<vorn_message"),
              "primer must NOT be wrapped in <vorn_message>; got: " + ctx);

    // The priority classification that agent messages carry, as an attribute of any
    // element.
    CHECK_MSG(!contains(ctx, "priority=\""),
              "primer must NOT carry priority classification; got: " + ctx);

    // The two banners, one after the other; the long one does not contain the short one,
    // so each needs its own check.
    CHECK_MSG(!contains(ctx, "[VORN SYSTEM]"),
              "primer must NOT contain [VORN SYSTEM] banner; got: " + ctx);

    // The highest-priority banner, which the first scenario does not look for; it marks
    // orders to the agent, which the primer never is.
    CHECK_MSG(!contains(ctx, "[VORN SYSTEM - HIGHEST PRIORITY]"),
              "primer must NOT contain [VORN SYSTEM - HIGHEST PRIORITY] banner; got: " + ctx);

    // The sentinel, written on this first install too by the time the tool exited, with the
    // override version. The tool must not have needed its data directory for it: the
    // sentinel lives directly in the home, and its text is the tool's own choice as long as
    // it contains the version. A sentinel written only later, by a process the tool left
    // behind, fails the read.
    const std::string sentinel = read_sentinel_file(tmp.path())
        .EXPECT("sentinel must be written on perch-less first install");
    CHECK_MSG(contains(sentinel, OVERRIDE_VERSION),
              "sentinel must contain override version; got: " + sentinel);
}

// The entry function of a registered test: the scenario body returned, so the test passed. A
// failed check never returns here; the runner catches the failure.
template <it (*body)()>
runner::TestResult entry() {
    body();
    return runner::TestResult::success();
}

// A registry row: declared at `line`, its name from column 4 to just past its last character.
runner::TestDescriptor row(std::string_view name, std::uint64_t line, runner::TestResult (*test)()) {
    static const std::string source_path = runner::platform_path("tests/primer_first_run.cpp");
    runner::TestDescriptor d;
    d.name = name;
    d.source_path = source_path;
    d.start_line = d.end_line = line;
    d.start_col = 4;
    d.end_col = 4 + name.size();
    d.test_type = runner::TestType::integration;
    d.test_fn = {runner::TestEntryKind::static_test, test, nullptr};
    return d;
}

}  // namespace

// The seven tests, sorted by name, each at the line of its declaration above.
const runner::TestDescriptor TEST_REGISTRY[] = {
    row("first_install_emits_primer_and_writes_sentinel", 156, entry<first_install_emits_primer_and_writes_sentinel>),
    row("no_sentinel_first_install_does_not_require_perch", 450, entry<no_sentinel_first_install_does_not_require_perch>),
    row("primer_body_contains_verbatim_blurb", 376, entry<primer_body_contains_verbatim_blurb>),
    row("second_invocation_does_not_re_prompt", 258, entry<second_invocation_does_not_re_prompt>),
    row("sentinel_present_no_emit", 221, entry<sentinel_present_no_emit>),
    row("subagent_invocation_skips_primer", 341, entry<subagent_invocation_skips_primer>),
    row("vorn_echo_commune_guard_skips_emission", 304, entry<vorn_echo_commune_guard_skips_emission>),
};

#ifndef PFR_SUITE_WITHOUT_MAIN
int main() {
    runner::run_tests(TEST_REGISTRY);
    return 0;
}
#endif
