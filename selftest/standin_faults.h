// What each misbehaviour of the stand-in tool does to the scenarios: exactly which of them fail,
// where, and with which message; every scenario a fault's entry leaves out must pass. Shared by
// the in-process and the end-to-end tests, which take the scenarios themselves from the suite.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "selftest/source_text.h"

namespace selftest {

// One scenario that must fail under a fault. `check` is in the form SourceText::check takes, which
// finds the place by searching the suite's source and throws when the text is not there, so
// rewording a check in the suite means changing its text here too.
struct ExpectedFailure {
    // Spelled exactly as in the suite's PFR_INTEGRATION_TEST declaration, which is what the search
    // looks for.
    std::string test;
    // A plain string converts to a CheckText with an empty anchor, so the search begins at this
    // test's own declaration and takes the first match. That is why the same text can serve
    // several scenarios.
    CheckText check;  // where the failing check stands in the suite's source
    std::string message;
    // An entry that leaves this out gets false, the looser comparison.
    bool whole_message;  // false: `message` is how the message begins (the rest is the output)
};

struct FaultCase {
    std::string fault;  // VORN_STANDIN_FAULT; empty for a sound tool
    // Also empty for crlf, stderr-primer and flood: oddities of the tool that the suite has to put
    // up with.
    std::vector<ExpectedFailure> failures;
};

// The scenarios the tables name, each once.
inline const std::string FIRST_INSTALL = "first_install_emits_primer_and_writes_sentinel";
// The one scenario that notices wrapped-singular, priority and banner-highest; the plainer wrapped
// and banner faults fail the first install as well.
inline const std::string NO_PERCH = "no_sentinel_first_install_does_not_require_perch";
// The one scenario that notices changes to the wording of the body: a missing /signoff or header,
// a reworded question, labels without quotes.
inline const std::string VERBATIM = "primer_body_contains_verbatim_blurb";
// Runs the tool twice, so a fault can stop it at three points: the status of the first run, the
// sentinel read in between (delete-sentinel), or the second run's status or output
// (fail-second-run, always-emit).
inline const std::string SECOND_RUN = "second_invocation_does_not_re_prompt";
// Starts with the sentinel in place, so it fails when the tool emits anyway, rewrites the file or
// deletes it. The rewrite differs just by a space and a final newline, and that must be enough to
// fail.
inline const std::string PRIMED = "sentinel_present_no_emit";
// Fails in the same way for ignore-agent and ignore-stdin: in both the primer comes out for a
// subagent.
inline const std::string SUBAGENT = "subagent_invocation_skips_primer";
inline const std::string GUARD = "vorn_echo_commune_guard_skips_emission";

// The failures of a tool that exits with `status`, having written `stderr_text` on standard error
// and nothing on standard output: only the first scenario shows what it wrote.
inline std::vector<ExpectedFailure> every_status_check(const std::string& status,
                                                       const std::string& stderr_text = "") {
    // All seven scenarios fail, each at its first look at the status. With
    // "ExitStatus(ExitStatus(1))" and no stderr text, the first message ends in "stderr= stdout=",
    // and the others stop after the status. SECOND_RUN uses the plain PFR_CHECK, whose message is
    // the checked expression, so the status does not appear in it.
    return {
        {FIRST_INSTALL, "PFR_CHECK_MSG(out.status.success()",
         "exit non-zero: " + status + " stderr=" + stderr_text + " stdout=", true},
        {NO_PERCH, "PFR_CHECK_MSG(out.status.success()", "exit non-zero: " + status, true},
        {VERBATIM, "PFR_CHECK_MSG(out.status.success()", "exit non-zero: " + status, true},
        {SECOND_RUN, "PFR_CHECK(out1.status.success())", "assertion failed: out1.status.success()",
         true},
        {PRIMED, "PFR_CHECK_MSG(out.status.success()", "exit non-zero: " + status, true},
        {SUBAGENT, "PFR_CHECK_MSG(out.status.success()", "exit non-zero: " + status, true},
        {GUARD, "PFR_CHECK_MSG(out.status.success()", "exit non-zero: " + status, true},
    };
}

// The failures when standard output cannot be read as the expected envelope. `output_start` is
// just the beginning of that output, hence the false in each entry. The other four scenarios must
// still pass, as they do not take the envelope apart. The raw strings end at the semicolon inside
// the panic message, so they find the check by the start of its text.
inline std::vector<ExpectedFailure> every_envelope_check(const std::string& output_start) {
    return {
        {FIRST_INSTALL, R"(PFR_PANIC("expected PreToolUse additionalContext envelope;)",
         "expected PreToolUse additionalContext envelope; stdout=" + output_start, false},
        {NO_PERCH, R"(PFR_PANIC("perch-less first install MUST still emit the primer;)",
         "perch-less first install MUST still emit the primer; stdout=" + output_start, false},
        {VERBATIM, R"(PFR_PANIC("expected PreToolUse envelope;)",
         "expected PreToolUse envelope; stdout=" + output_start, false},
    };
}

// Messages that quote the tool's output are compared from its first byte, so this also fixes the
// order of the keys: additionalContext has to come first inside hookSpecificOutput.
inline const std::string ENVELOPE_START = "{\"hookSpecificOutput\":{\"additionalContext\":";

// The failures of a tool that emits the primer but never writes the sentinel in time.
inline std::vector<ExpectedFailure> sentinel_never_there() {
    // The first two scenarios miss the sentinel itself. SECOND_RUN fails later and differently:
    // without a sentinel its second run looks like another first install, so the primer comes out
    // again and the message quotes the envelope.
    return {
        {FIRST_INSTALL,
         R"(PFR_VALUE_OR_FAIL(read_sentinel_file(home), "sentinel must be written at emit time)",
         "sentinel must be written at emit time (RHW-03 / T-rhw-05)", true},
        {NO_PERCH,
         R"(PFR_VALUE_OR_FAIL(read_sentinel_file(home), "sentinel must be written on perch-less)",
         "sentinel must be written on perch-less first install", true},
        {SECOND_RUN, "PFR_CHECK_MSG(!contains(stdout2, PRIMER_MARKER)",
         "second invocation must NOT re-prompt; got: " + ENVELOPE_START, false}};
}
// Compared as part of a whole message, so each byte counts, the final newline included: it stands
// between the last line and " stdout=".
inline const std::string CRASH_MESSAGE =
    "vorn: internal error: the plugin settings could not be read\n"
    "    at load_settings (settings.cpp:88)\n"
    "    at hook_check (hook_check.cpp:31)\n";
// Serves two purposes: the start of the raw output when the tool prints no envelope, and the start
// of the context taken out of an envelope. The version is the override one; the other-version
// fault shows 0.4.2 in its place.
inline const std::string PRIMER_START = "<qrb-primer>\n<version>9.9.9</version>\n";
inline const std::string SEEDED = "{\"version\":\"9.9.9\"}";

// How the suite shows the status of a tool that called abort(): ended by the signal, or on
// Windows with exit code 3.
#ifdef _WIN32
inline const std::string ABORTED_STATUS = "ExitStatus(ExitStatus(3))";
#else
// Signal 6 is SIGABRT, which abort() raises.
inline const std::string ABORTED_STATUS = "ExitStatus(Signal(6))";
#endif

// The faults that hang, which the suite meets only with a launch time limit (PFR_LAUNCH_TIMEOUT,
// given here as `limit`): every scenario fails at its first launch, in run_hook_check, showing
// what the tool wrote before it was ended.
inline const std::string HANG_STDOUT = "vorn: hook-check: checking the first-run primer\n";
inline const std::string HANG_STDERR = "vorn: waiting for the primer lock\n";

inline std::vector<ExpectedFailure> every_launch_ended_at_the_limit(
    const std::string& limit, const std::string& stdout_text, const std::string& stderr_text) {
    std::vector<ExpectedFailure> failures;
    for (const std::string& test :
         {FIRST_INSTALL, NO_PERCH, VERBATIM, SECOND_RUN, PRIMED, SUBAGENT, GUARD}) {
        failures.push_back({test,
                            {"HookCheckOutput run_hook_check(",
                             "PFR_CHECK_MSG(out.cutoff != platform::Cutoff::time_limit"},
                            "vorn hook-check did not exit within " + limit +
                                " s (PFR_LAUNCH_TIMEOUT), and was ended; stdout=" + stdout_text +
                                " stderr=" + stderr_text,
                            true});
    }
    return failures;
}

// One entry for each fault, the sound tool first. The strings above are built at run time in the
// order they are defined, and this table copies them, so they have to stay above it. Where a
// message quotes changed output, the entry spells out the changed start: bom puts the three bytes
// EF BB BF before the envelope, while both trailing-text faults begin like a sound envelope and go
// wrong after it. no-sentinel and late-sentinel share one list, because a file written too late
// looks the same to the checks as none.
inline const std::vector<FaultCase> FAULT_CASES = {
    {"", {}},
    {"crlf", {}},
    {"stderr-primer", {}},
    {"flood", {}},
    {"exit-1", every_status_check("ExitStatus(ExitStatus(1))")},
    {"crash-message", every_status_check("ExitStatus(ExitStatus(1))", CRASH_MESSAGE)},
    {"abort", every_status_check(ABORTED_STATUS)},
    {"no-envelope", every_envelope_check(PRIMER_START)},
    {"bom", every_envelope_check("\xEF\xBB\xBF" + ENVELOPE_START)},
    {"trailing-text", every_envelope_check(ENVELOPE_START)},
    {"nul-trailing-text", every_envelope_check(ENVELOPE_START)},
    {"wrapped",
     {{FIRST_INSTALL, R"(PFR_CHECK_MSG(!contains(ctx, "<vorn_messages>"))",
       "primer must NOT be wrapped in <vorn_messages>; got: <vorn_messages>\n<qrb-primer>", false},
      {NO_PERCH, R"(PFR_CHECK_MSG(!contains(ctx, "<vorn_messages>"))",
       "primer must NOT be wrapped in <vorn_messages>; got: <vorn_messages>\n<qrb-primer>",
       false}}},
    {"wrapped-singular",
     {{NO_PERCH, R"(PFR_CHECK_MSG(!contains(ctx, "<vorn_message"))",
       "primer must NOT be wrapped in <vorn_message>; got: <vorn_message "
       "from=\"qrb\">\n<qrb-primer>",
       false}}},
    {"priority",
     {{NO_PERCH, R"(PFR_CHECK_MSG(!contains(ctx, "priority=\""))",
       "primer must NOT carry priority classification; got: " + PRIMER_START, false}}},
    {"banner",
     {{FIRST_INSTALL, R"(PFR_CHECK_MSG(!contains(ctx, "[VORN SYSTEM]"))",
       "primer must NOT contain [VORN SYSTEM] banner; got: [VORN SYSTEM] <qrb-primer>", false},
      {NO_PERCH, R"(PFR_CHECK_MSG(!contains(ctx, "[VORN SYSTEM]"))",
       "primer must NOT contain [VORN SYSTEM] banner; got: [VORN SYSTEM] <qrb-primer>", false}}},
    {"banner-highest",
     {{NO_PERCH, R"(PFR_CHECK_MSG(!contains(ctx, "[VORN SYSTEM - HIGHEST PRIORITY]"))",
       "primer must NOT contain [VORN SYSTEM - HIGHEST PRIORITY] banner; got: [VORN SYSTEM - "
       "HIGHEST PRIORITY] <qrb-primer>",
       false}}},
    {"no-signoff",
     {{VERBATIM, "PFR_CHECK_MSG(contains(ctx, cmd)",
       "additionalContext must contain literal `/signoff`; got: " + PRIMER_START, false}}},
    {"no-header",
     {{VERBATIM, R"(PFR_CHECK_MSG(contains(ctx, "--- QRB Getting Started ---"))",
       "additionalContext must contain the verbatim header; got: " + PRIMER_START, false}}},
    {"reworded-question",
     {{VERBATIM, R"(PFR_CHECK_MSG(contains(ctx, "The QRB plugin is installed!)",
       "additionalContext must contain exact question wording; got: " + PRIMER_START, false}}},
    {"unquoted-labels",
     {{VERBATIM, R"(PFR_CHECK_MSG(contains(ctx, "\"Yes\""))",
       "additionalContext must contain \"Yes\" label; got: " + PRIMER_START, false}}},
    {"other-version",
     {{FIRST_INSTALL, "PFR_CHECK_MSG(contains(sentinel, OVERRIDE_VERSION)",
       "sentinel must contain override version; got: {\"version\":\"0.4.2\"}", true},
      {NO_PERCH, "PFR_CHECK_MSG(contains(sentinel, OVERRIDE_VERSION)",
       "sentinel must contain override version; got: {\"version\":\"0.4.2\"}", true},
      {VERBATIM, R"(PFR_CHECK_MSG(contains(ctx, "<version>9.9.9</version>"))",
       "additionalContext must contain <version>9.9.9</version>; got: <qrb-primer>\n"
       "<version>0.4.2</version>\n",
       false},
      {SECOND_RUN, "PFR_CHECK_MSG(contains(written, OVERRIDE_VERSION)",
       "sentinel must contain override version; got: {\"version\":\"0.4.2\"}", true}}},
    {"always-emit",
     {{SECOND_RUN, "PFR_CHECK_MSG(!contains(stdout2, PRIMER_MARKER)",
       "second invocation must NOT re-prompt; got: " + ENVELOPE_START, false},
      {PRIMED, "PFR_CHECK_MSG(!contains(stdout_text, PRIMER_MARKER)",
       "already-primed run must NOT emit primer; got: " + ENVELOPE_START, false}}},
    {"rewrite-sentinel",
     {{PRIMED, "PFR_CHECK_EQ_MSG(sentinel_before_the_run, sentinel_after_the_run",
       "assertion `left == right` failed: sentinel must be unchanged\n"
       "  left: \"{\\\"version\\\":\\\"9.9.9\\\"}\"\n"
       " right: \"{\\\"version\\\": \\\"9.9.9\\\"}\\n\"",
       true}}},
    {"delete-sentinel",
     {{SECOND_RUN,
       R"(PFR_VALUE_OR_FAIL(read_sentinel_file(home), "sentinel must exist after first emit"))",
       "sentinel must exist after first emit", true},
      {PRIMED, "sentinel_after_the_run = PFR_VALUE_OR_FAIL(read_sentinel_file(home))",
       "called `value()` on an empty optional", true}}},
    {"fail-second-run",
     {{SECOND_RUN, "PFR_CHECK(out2.status.success())", "assertion failed: out2.status.success()",
       true}}},
    {"no-sentinel", sentinel_never_there()},
    // Written 2 s after the tool exited: too late for the checks, and for the second run (where
    // the stand-in cannot leave a process behind, it never writes it: the same failures).
    {"late-sentinel", sentinel_never_there()},
    {"ignore-guard",
     {{GUARD, "PFR_CHECK_MSG(!contains(stdout_text, PRIMER_MARKER)",
       "VORN_ECHO_COMMUNE subprocess must NOT see primer; got: " + ENVELOPE_START, false}}},
    {"guard-writes-sentinel",
     {{GUARD, R"(PFR_CHECK_MSG(!read_sentinel_file(home), "guard must skip sentinel write)",
       "guard must skip sentinel write (RHW-05); sentinel: "
       "Some(\"{\\\"version\\\":\\\"9.9.9\\\"}\")",
       true}}},
    {"ignore-agent",
     {{SUBAGENT, "PFR_CHECK_MSG(!contains(stdout_text, PRIMER_MARKER)",
       "subagent must NOT see primer (RHW-06); got: " + ENVELOPE_START, false}}},
    {"subagent-writes-sentinel",
     {{SUBAGENT,
       R"(PFR_CHECK_MSG(!read_sentinel_file(home), "subagent path must skip sentinel write)",
       "subagent path must skip sentinel write; sentinel: "
       "Some(\"{\\\"version\\\":\\\"9.9.9\\\"}\")",
       true}}},
    {"ignore-stdin",
     {{SUBAGENT, "PFR_CHECK_MSG(!contains(stdout_text, PRIMER_MARKER)",
       "subagent must NOT see primer (RHW-06); got: " + ENVELOPE_START, false}}},
};

// The entry of FAULT_CASES for `fault`, which must have one.
inline const FaultCase& fault_case(const std::string& fault) {
    for (const FaultCase& c : FAULT_CASES) {
        if (c.fault == fault) return c;
    }
    throw std::logic_error("no entry for the fault " + fault);
}

}  // namespace selftest
