// Fuzzes how the suite reads the tool's standard output: the lossy UTF-8 decoding and the search
// for the envelope line. Besides no crash and no hang, every input must keep these properties:
//   - a context found is the additionalContext of a line of the text that is one JSON value
//     whose hookEventName is "PreToolUse" (the first such line);
//   - a well-formed envelope line is always found, after any lines that are no JSON value;
//   - in a text where no line is a JSON value, nothing is ever found.
// The suite's source is compiled in without its entry point, so that its own function is fuzzed.
#define PFR_SUITE_WITHOUT_MAIN
#include "tests/primer_first_run.cpp"
#undef PFR_SUITE_WITHOUT_MAIN

#include <cstdint>
#include <cstdlib>

#include "platform/utf8.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// The lines of `text` as the envelope search splits them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

// Whether some line of `text` is an envelope whose context is `context`.
bool some_envelope_holds(std::string_view text, const std::string& context) {
    const nlohmann::json::json_pointer event("/hookSpecificOutput/hookEventName");
    const nlohmann::json::json_pointer field("/hookSpecificOutput/additionalContext");
    for (const std::string_view line : lines_of(text)) {
        if (line.find('\0') != std::string_view::npos) continue;
        const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
        if (value.is_discarded() || !value.contains(event) || !value.contains(field)) continue;
        if (value.at(event) == "PreToolUse" && value.at(field) == context) return true;
    }
    return false;
}

// The envelope line that carries `context`.
std::string envelope_of(const std::string& context) {
    nlohmann::json envelope;
    envelope["hookSpecificOutput"]["hookEventName"] = "PreToolUse";
    envelope["hookSpecificOutput"]["additionalContext"] = context;
    return envelope.dump();
}

// `text` with every line made into one that is no JSON value: no JSON text starts with "x".
std::string without_json_lines(std::string_view text) {
    std::string result;
    for (const std::string_view line : lines_of(text)) {
        result += "x";
        result += line;
        result += "\n";
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = decode_utf8_lossy(bytes);
    require(platform::is_valid_utf8(text));

    const Text found = additional_context(text);
    if (found) {
        require(platform::is_valid_utf8(*found));
        require(some_envelope_holds(text, *found));
    }

    const std::string quiet = without_json_lines(text);
    require(!additional_context(quiet));

    const std::string envelope = envelope_of(text);
    require(additional_context(envelope) == text);
    require(additional_context(quiet + envelope + "\r\n" + text) == text);
    // A line that starts with a byte-order mark, or holds a NUL byte, is no envelope.
    require(!additional_context("\xEF\xBB\xBF" + envelope));
    require(!additional_context(envelope + std::string(1, '\0') + "x"));
    return 0;
}
