// Fuzz target for the command-line parser and the help text.
//
// The input is a list of records separated by zero bytes. A record that starts with byte 0x01
// sets an environment variable: its second byte picks one of the variables the parser reads and
// the rest is the value. Every other record is one argument; one that is not valid UTF-8 is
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
#include "runner/options.h"
#include "runner/setting_variables.h"

namespace {

using runner::SettingVariable;

constexpr SettingVariable variables[] = {
    SettingVariable::bootstrap,    SettingVariable::capture,   SettingVariable::shuffle,
    SettingVariable::shuffle_seed, SettingVariable::unit_time, SettingVariable::integration_time,
    SettingVariable::doc_time,
};

void require(bool condition) {
    if (!condition) std::abort();
}

void check(const runner::ParseResult& result, const std::optional<std::string>& program) {
    if (const auto* options = std::get_if<runner::RunOptions>(&result)) {
        require(!options->test_threads || *options->test_threads > 0);
        if (const auto& time = options->time_options) {
            require(time->unit.warn <= time->unit.critical);
            require(time->integration.warn <= time->integration.critical);
            require(time->doc.warn <= time->doc.critical);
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
        if (record.size() >= 2 && record[0] == '\x01') {
            const auto pick = static_cast<unsigned char>(record[1]) % std::size(variables);
            env[std::string(runner::variable_name(variables[pick]))] =
                std::string(record.substr(2));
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
        if (found == env.end() || !platform::is_valid_utf8(found->second)) return std::nullopt;
        return found->second;
    };
    check(runner::parse_command_line(checked, lookup), checked.front());
    check(runner::parse_command_line(raw, lookup), raw.front());
    return 0;
}
