#include "runner/options.h"

#include <string_view>
#include <utility>

#include "platform/utf8.h"
#include "runner/settings_table.h"

namespace runner {

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string unrecognized(std::string_view name) { return "Unrecognized option: " + quoted(name); }

// The length of the character that starts at arg[pos]; for malformed text, of the piece that
// stands for one, so that it is still read a piece at a time.
std::size_t character_length(std::string_view arg, std::size_t pos) {
    const platform::Utf8Step step = platform::read_utf8_at(arg, pos);
    return step.length != 0 ? step.length : step.bad;
}

std::string invalid_unicode(std::size_t index) {
    return "argument " + std::to_string(index) + " is not valid Unicode text";
}

}  // namespace

std::variant<CommandLine, std::string> read_command_line(
    std::span<const std::optional<std::string>> args) {
    const auto table = std::span(SETTING_ROWS);
    CommandLine read;
    read.options.resize(table.size());
    bool options_ended = false;

    std::size_t i = 1;
    // Records one occurrence; `typed` is the name as written, `attached` a value joined to it.
    // Takes the next argument as the value when the option needs one and none was attached.
    auto record = [&](std::size_t index, std::string_view typed,
                      std::optional<std::string> attached) -> std::optional<std::string> {
        const SettingRow& opt = table[index];
        OptionOccurrences& seen = read.options[index];
        if (!opt.takes_value()) {
            if (attached) return "Option " + quoted(typed) + " does not take an argument";
            ++seen.count;
            return std::nullopt;
        }
        if (!attached) {
            if (i + 1 >= args.size()) return "Argument to option " + quoted(typed) + " missing";
            ++i;
            if (!args[i]) return invalid_unicode(i);
            attached = *args[i];
        }
        ++seen.count;
        seen.values.push_back(std::move(*attached));
        return std::nullopt;
    };

    for (; i < args.size(); ++i) {
        if (!args[i]) return invalid_unicode(i);
        const std::string& arg = *args[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            read.free.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg[1] == '-') {
            const std::string_view body = std::string_view(arg).substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            std::optional<std::string> attached;
            if (equals != std::string_view::npos) attached = std::string(body.substr(equals + 1));
            // A one-letter name stands for the short option of that letter.
            const auto index =
                name.size() == 1 ? find_short_option(name[0]) : find_long_option(name);
            if (!index) return unrecognized(name);
            if (auto error = record(*index, name, std::move(attached))) return *std::move(error);
            continue;
        }
        // A group of short options; an option that takes a value ends the group, taking the
        // rest of the argument as its value when any is left.
        std::size_t pos = 1;
        while (pos < arg.size()) {
            const std::size_t length = character_length(arg, pos);
            const std::string_view letter = std::string_view(arg).substr(pos, length);
            pos += length;
            const auto index = length == 1 ? find_short_option(letter[0]) : std::nullopt;
            if (!index) return unrecognized(letter);
            std::optional<std::string> attached;
            if (table[*index].takes_value() && pos < arg.size()) {
                attached = arg.substr(pos);
                pos = arg.size();
            }
            if (auto error = record(*index, letter, std::move(attached))) return *std::move(error);
        }
    }

    for (std::size_t index = 0; index < table.size(); ++index) {
        if (table[index].kind != OptionKind::repeatable && read.options[index].count > 1) {
            return "Option " + quoted(table[index].display_name()) + " given more than once";
        }
    }
    return read;
}

}  // namespace runner
