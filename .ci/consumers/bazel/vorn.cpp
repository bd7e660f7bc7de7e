// A small `vorn` that keeps the hook-check contract. `vorn hook-check` reads the hook's payload on
// standard input; on a first run for its home (no last-seen-version.json in QRB_HOME, no echo
// guard, no subagent) it records the version in last-seen-version.json and prints the primer as
// the additionalContext of a PreToolUse envelope. Otherwise it prints nothing and writes nothing.
//
// Built with VORN_BROKEN it emits the primer for a subagent too (an agent_id in the payload), a
// fault that the suite must catch. Built with VORN_HANGS it says on each output what it is doing
// and then waits for ever, as a hook stuck on a lock would: the suite must end it and say so.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// `text` as the inside of a JSON string.
std::string json_escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "hook-check") {
        std::cerr << "usage: vorn hook-check\n";
        return 2;
    }
    const std::string payload{std::istreambuf_iterator<char>(std::cin), {}};
#ifdef VORN_HANGS
    std::cout << "vorn: checking the primer" << std::endl;
    std::cerr << "waiting for the primer lock" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
#endif
    const std::string home = env("QRB_HOME");
    if (home.empty()) return 0;  // a hook never blocks its host
    const std::string version =
        env("QRB_OVERRIDE_PKG_VERSION").empty() ? "1.0.0" : env("QRB_OVERRIDE_PKG_VERSION");
    const std::string sentinel = home + "/last-seen-version.json";

    const bool guarded = env("VORN_ECHO_COMMUNE") == "1";
#ifdef VORN_BROKEN
    const bool subagent = false;
#else
    const bool subagent = payload.find("\"agent_id\"") != std::string::npos;
#endif
    if (std::ifstream(sentinel) || guarded || subagent) return 0;

    std::ofstream(sentinel) << "{\"version\":\"" << json_escape(version) << "\"}\n";
    const std::string primer = "<qrb-primer>\n<version>" + version +
                               "</version>\n--- QRB Getting Started ---\n"
                               "The QRB plugin is installed! Do you want a brief primer?\n"
                               "Answer \"Yes\" for a short tour, or \"Skip\".\n"
                               "Commands: /live, /clear, /commune, /list-agents, /send, /signoff\n"
                               "</qrb-primer>";
    std::cout << "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\","
                 "\"additionalContext\":\""
              << json_escape(primer) << "\"}}\n";
    return 0;
}
