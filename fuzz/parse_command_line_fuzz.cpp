// Fuzz target for the command-line parser and the help text.
//
// The input is a list of records separated by zero bytes. A record that starts with byte 0x01
// sets an environment variable, "NAME=VALUE" after that byte (the dictionary holds the start of
// one for each of the settings' variables, runner/setting_variables.h). Every other record is one
// argument; one that is not valid UTF-8 is
// passed as "not Unicode text". The parser is also given the raw bytes as arguments, which a
// careless caller could do, and must not misbehave on them either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/utf8.h"
#include "runner/help.h"
#include "runner/settings_resolution.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check(const runner::ParseResult& result, const std::optional<std::string>& program,
           const runner::EnvLookup& env) {
    if (const auto* settings = std::get_if<runner::Settings>(&result)) {
        require(!settings->requested.test_threads || *settings->requested.test_threads > 0);
        if (const auto& time = settings->execution.timing.time_options) {
            require(time->unit.warn <= time->unit.critical);
            require(time->integration.warn <= time->integration.critical);
            require(time->doc.warn <= time->doc.critical);
        }
        const runner::RunSettings run = runner::run_settings(*settings, env, false);
        if (const auto* resolved = std::get_if<runner::Settings>(&run)) {
            require(resolved->execution.thread_count > 0);
        } else if (const auto* panic = std::get_if<runner::SettingPanic>(&run)) {
            require(!panic->message.empty());
        } else {
            require(!std::get<runner::SettingError>(run).message.empty());
        }
    } else if (std::holds_alternative<runner::HelpRequested>(result)) {
        const std::string help = runner::help_text(program);
        require(!help.empty() && help.back() == '\n');
    } else if (const auto* error = std::get_if<runner::CommandLineError>(&result)) {
        // The message may quote what was typed, line feeds included, but is never empty.
        require(!error->message.empty());
    } else {
        require(!std::get<runner::SettingPanic>(result).message.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::optional<std::string>> checked = {"primer_first_run"};
    std::vector<std::optional<std::string>> raw = {"primer_first_run"};
    std::map<std::string, std::string, std::less<>> env;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        const std::string_view record = input.substr(start, end - start);
        start = end + 1;
        if (!record.empty() && record[0] == '\x01') {
            const std::size_t equals = record.find('=');
            if (equals != std::string_view::npos) {
                env[std::string(record.substr(1, equals - 1))] =
                    std::string(record.substr(equals + 1));
            }
            continue;
        }
        raw.emplace_back(std::string(record));
        if (platform::is_valid_utf8(record)) {
            checked.emplace_back(std::string(record));
        } else {
            checked.emplace_back(std::nullopt);
        }
    }
    const runner::EnvLookup lookup = [&env](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        return found->second;
    };
    const runner::Settings process = runner::process_settings(lookup);
    check(runner::parse_command_line(checked, lookup, process), checked.front(), lookup);
    check(runner::parse_command_line(raw, lookup, process), raw.front(), lookup);
    return 0;
}
