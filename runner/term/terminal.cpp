/*
 * Chooses how coloured output is written and, separately, decides whether standard output is a
 * terminal. Environment values are read once into the settings, then the choice tries a loaded
 * description, the built-in one and the console in turn. Each branch moves the sink into its
 * channel and returns at once, so the sink has exactly one owner.
 */
#include "runner/term/terminal.h"

#include "runner/term/console_channel.h"
#include "runner/term/description_channel.h"

namespace runner::term {

namespace {

constexpr std::string_view MSYS_CONSOLE = "mintty.exe";

bool starts_with(std::u16string_view text, std::u16string_view prefix) {
    // The substring is cut to what is there, so a text shorter than the prefix compares unequal
    // rather than throwing.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

TerminalSettings terminal_settings_from(const EnvLookup& env) {
    return {text_value(env, "TERM"), text_value(env, "MSYSCON"), search_settings_from(env)};
}

std::unique_ptr<ColourChannel> make_channel(const TerminalSettings& settings,
                                            platform::Console& console,
                                            std::unique_ptr<ByteSink> out) {
    if (settings.term) {
        if (auto description = load_description(settings.search, *settings.term))
            return std::make_unique<DescriptionChannel>(std::move(*description), std::move(out));
        // Reached only when no description was loaded; an unset MSYSCON compares unequal and leads
        // to the console channel.
        if (settings.msyscon == MSYS_CONSOLE)
            return std::make_unique<DescriptionChannel>(msys_description(), std::move(out));
    }
    return std::make_unique<ConsoleChannel>(console, std::move(out));
}

std::unique_ptr<ColourChannel> make_stdout_channel(const TerminalSettings& settings) {
    return make_channel(settings, platform::system_console(), make_stdout_sink());
}

bool is_terminal_pipe_name(std::u16string_view name) {
    std::size_t slash = name.rfind(u'\\');
    // A name without a backslash is taken whole; "\msys-1-pty0" gives "msys-1-pty0".
    std::u16string_view base = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    return (starts_with(base, u"msys-") || starts_with(base, u"cygwin-")) &&
           base.find(u"-pty") != std::u16string_view::npos;
}

bool is_terminal(platform::Console& console) {
    platform::ConsoleHandle handle = console.standard_output();
    if (console.has_console_mode(handle)) return true;
    if (console.file_type(handle) != platform::FileType::pipe) return false;
    auto name = console.file_name(handle);
    return name && is_terminal_pipe_name(*name);
}

bool stdout_is_terminal() { return is_terminal(platform::system_console()); }

}  // namespace runner::term
