// A stand-in for `vorn`, test equipment for the primer suite. `vorn hook-check` reads a JSON
// payload on standard input; on a first install (no sentinel file in QRB_HOME, no echo guard, no
// subagent) it prints the PreToolUse envelope that carries the primer and records the sentinel
// before it exits. In every other case it prints nothing and writes nothing. A hook must never
// block its host, so bad input is reported on standard error with exit status 0.
//
// VORN_STANDIN_FAULT names one misbehaviour to show (see FAULTS below), so that the project's own
// tests can prove each scenario catches the fault it exists for.
//
// Its environment and files go through the platform layer, which holds text as UTF-8 and hands
// it to the system as the system takes it, so that a home in any script, or past MAX_PATH on
// Windows, works as the suite's own do.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/fs.h"

namespace {

const std::set<std::string> FAULTS = {
    "exit-1",                    // exit with status 1 and print nothing
    "crash-message",             // write a crash's message on standard error, exit with status 1
    "abort",                     // die by a signal
    "no-envelope",               // print the primer as plain text instead of the envelope
    "bom",                       // start the envelope line with a byte-order mark
    "trailing-text",             // follow the envelope with more text on the same line
    "nul-trailing-text",         // follow the envelope with a NUL byte and more text on its line
    "crlf",                      // end the envelope line with a carriage return (harmless)
    "wrapped",                   // wrap the primer in <vorn_messages>
    "wrapped-singular",          // wrap the primer in <vorn_message>
    "priority",                  // give the primer a priority="..." attribute
    "banner",                    // prefix the primer with the [VORN SYSTEM] banner
    "banner-highest",            // prefix it with the [VORN SYSTEM - HIGHEST PRIORITY] banner
    "no-signoff",                // leave /signoff out of the command list
    "no-header",                 // leave out the Getting Started header
    "reworded-question",         // ask the question in other words
    "unquoted-labels",           // write the answer labels without quotes
    "other-version",             // ignore QRB_OVERRIDE_PKG_VERSION
    "always-emit",               // emit although the sentinel exists
    "rewrite-sentinel",          // rewrite the sentinel, spaced differently, on a suppressed run
    "delete-sentinel",           // delete the sentinel on a suppressed run
    "fail-second-run",           // exit with status 1 when this home has seen a run before
    "no-sentinel",               // never write the sentinel
    "late-sentinel",             // write it 2 s after exiting, from a process left behind
    "ignore-guard",              // emit although VORN_ECHO_COMMUNE is "1"
    "guard-writes-sentinel",     // honour the guard for the primer but write the sentinel
    "ignore-agent",              // emit for a subagent
    "subagent-writes-sentinel",  // stay quiet for a subagent but write the sentinel
    "stderr-primer",             // print the primer marker on standard error when quiet (harmless)
    "flood",                     // write 8 MiB to each output before reading the payload (harmless)
    "ignore-stdin",       // close standard input unread and take the payload as empty of agents
    "hang",               // sleep without end before printing anything
    "hang-after-output",  // print a line on each output, then sleep without end
};

constexpr const char* BUILT_IN_VERSION = "0.4.2";
constexpr const char* SENTINEL_FILE_NAME = "last-seen-version.json";
constexpr const char* RUN_COUNTER_FILE_NAME = ".standin-runs";

std::string env_or(const char* name, const std::string& fallback) {
    return platform::env_text(name).value_or(fallback);
}

std::string read_all(std::FILE* stream) {
    std::string text;
    char buffer[64 * 1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

void flood(std::FILE* stream) {
    const std::string line(1023, '.');
    for (int k = 0; k < 8 * 1024; ++k) std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

// Written whole or not at all: a temporary file in the same directory, then renamed.
bool write_whole(const std::string& path, const std::string& text) {
    return platform::write_file_whole(path, text).has_value();
}

bool exists(const std::string& path) { return platform::file_kind(path).has_value(); }

// Leaves behind a process, detached from every stream of this one, that writes the sentinel
// later; false where that cannot be done.
bool write_later(const std::string& path, const std::string& text) {
#ifdef _WIN32
    (void)path;
    (void)text;
    return false;
#else
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid > 0;
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::sleep(2);
    write_whole(path, text);
    ::_exit(0);
#endif
}

std::string primer(const std::string& fault, const std::string& version) {
    const std::string commands = fault == "no-signoff"
                                     ? "/live, /clear, /commune, /list-agents, /send"
                                     : "/live, /clear, /commune, /list-agents, /send, /signoff";
    const std::string labels = fault == "unquoted-labels"
                                   ? "Answer Yes for a short tour, or Skip."
                                   : "Answer \"Yes\" for a short tour, or \"Skip\".";
    std::string text = "<qrb-primer>\n<version>" + version + "</version>\n";
    if (fault != "no-header") text += "--- QRB Getting Started ---\n";
    text += fault == "reworded-question"
                ? "QRB is ready. Would you like a short primer?\n"
                : "The QRB plugin is installed! Do you want a brief primer?\n";
    text += labels + "\nCommands: " + commands + "\n";
    if (fault == "priority") text += "<note priority=\"low\">Run /live to start.</note>\n";
    text += "</qrb-primer>";
    if (fault == "wrapped") text = "<vorn_messages>\n" + text + "\n</vorn_messages>";
    if (fault == "wrapped-singular")
        text = "<vorn_message from=\"qrb\">\n" + text + "\n</vorn_message>";
    if (fault == "banner") text = "[VORN SYSTEM] " + text;
    if (fault == "banner-highest") text = "[VORN SYSTEM - HIGHEST PRIORITY] " + text;
    return text;
}

// What a tool that crashed on an error it did not expect leaves on standard error.
constexpr const char* CRASH_MESSAGE =
    "vorn: internal error: the plugin settings could not be read\n"
    "    at load_settings (settings.cpp:88)\n"
    "    at hook_check (hook_check.cpp:31)\n";

// What a tool that waits for a lock that is never released leaves on its outputs.
constexpr const char* HANG_STDOUT = "vorn: hook-check: checking the first-run primer\n";
constexpr const char* HANG_STDERR = "vorn: waiting for the primer lock\n";

[[noreturn]] void sleep_without_end() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int hook_check(const std::string& fault) {
    if (fault == "hang") sleep_without_end();
    if (fault == "hang-after-output") {
        std::fputs(HANG_STDOUT, stdout);
        std::fflush(stdout);
        std::fputs(HANG_STDERR, stderr);
        std::fflush(stderr);
        sleep_without_end();
    }
    if (fault == "exit-1") return 1;
    if (fault == "crash-message") {
        std::fputs(CRASH_MESSAGE, stderr);
        return 1;
    }
    if (fault == "abort") std::abort();
    if (fault == "flood") {
        flood(stdout);
        flood(stderr);
    }
    std::string input = "{}";
    if (fault == "ignore-stdin") {
        std::fclose(stdin);
    } else {
        input = read_all(stdin);
    }
    const nlohmann::json payload = nlohmann::json::parse(input, nullptr, false);
    if (input.empty() || payload.is_discarded() || !payload.is_object()) {
        std::fprintf(stderr, "vorn: hook-check: the payload is not a JSON object; nothing to do\n");
        return 0;
    }
    const std::string home = platform::env_bytes("QRB_HOME").value_or("");
    if (home.empty()) {
        std::fprintf(stderr, "vorn: hook-check: QRB_HOME is not set; nothing to do\n");
        return 0;
    }
    const std::string sentinel = platform::join_path(home, SENTINEL_FILE_NAME);
    const std::string run_counter = platform::join_path(home, RUN_COUNTER_FILE_NAME);
    const std::string version = fault == "other-version"
                                    ? BUILT_IN_VERSION
                                    : env_or("QRB_OVERRIDE_PKG_VERSION", BUILT_IN_VERSION);
    const std::string record = nlohmann::json{{"version", version}}.dump();

    if (fault == "fail-second-run") {
        if (exists(run_counter)) return 1;
        write_whole(run_counter, "1");
    }
    const bool primed = exists(sentinel) && fault != "always-emit";
    const bool guarded = env_or("VORN_ECHO_COMMUNE", "") == "1" && fault != "ignore-guard";
    const bool subagent = payload.contains("agent_id") && fault != "ignore-agent";
    if (primed || guarded || subagent) {
        if (primed && fault == "rewrite-sentinel")
            write_whole(sentinel, "{\"version\": \"" + version + "\"}\n");
        if (primed && fault == "delete-sentinel") (void)platform::remove_file(sentinel);
        if ((guarded && fault == "guard-writes-sentinel") ||
            (subagent && fault == "subagent-writes-sentinel")) {
            write_whole(sentinel, record);
        }
        if (fault == "stderr-primer") std::fprintf(stderr, "<qrb-primer> suppressed\n");
        return 0;
    }

    const nlohmann::json envelope = {
        {"hookSpecificOutput",
         {{"hookEventName", "PreToolUse"}, {"additionalContext", primer(fault, version)}}}};
    std::string line = fault == "no-envelope" ? primer(fault, version) : envelope.dump();
    if (fault == "bom") line = "\xEF\xBB\xBF" + line;
    if (fault == "trailing-text") line += " done";
    if (fault == "nul-trailing-text") line += std::string(1, '\0') + " done";
    line += fault == "crlf" ? "\r\n" : "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (fault == "late-sentinel") {
        if (!write_later(sentinel, record))
            std::fprintf(stderr, "vorn: late-sentinel is not supported here\n");
        return 0;
    }
    if (fault != "no-sentinel" && !write_whole(sentinel, record)) {
        std::fprintf(stderr, "vorn: hook-check: cannot write %s\n", sentinel.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "hook-check") {
        std::fprintf(stderr, "usage: vorn hook-check\n");
        return 2;
    }
    const std::string fault = env_or("VORN_STANDIN_FAULT", "");
    if (!fault.empty() && FAULTS.count(fault) == 0) {
        std::fprintf(stderr, "vorn: unknown VORN_STANDIN_FAULT %s\n", fault.c_str());
        return 2;
    }
    return hook_check(fault);
}
