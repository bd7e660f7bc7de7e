// Turns the command line and the run's environment settings into RunOptions, in two stages:
// reading the arguments against the option table, then validating what was read in a fixed order.
#include "runner/options.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/utf8.h"
#include "runner/number.h"
#include "runner/option_table.h"
#include "runner/report/format_table.h"
#include "runner/setting_variables.h"

namespace runner {

namespace {

constexpr std::string_view CHANNEL_PHRASE = "preview compiler";

// What the command line said about one option of the table.
struct Occurrences {
    std::size_t count = 0;
    std::vector<std::string> values;  // one per occurrence for options that take a value
};

struct ReadArguments {
    std::vector<Occurrences> options;  // parallel to option_table()
    std::vector<std::string> free;
};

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

// Reads the arguments after the executable's name: options with their values, and free
// arguments. Stops at the first argument that cannot be read; repetitions are checked only
// after every argument was read.
std::variant<ReadArguments, std::string> read_arguments(
    std::span<const std::optional<std::string>> args) {
    const auto table = option_table();
    ReadArguments read;
    read.options.resize(table.size());
    bool options_ended = false;

    std::size_t i = 1;
    // Records one occurrence; `typed` is the name as written, `attached` a value joined to it.
    // Takes the next argument as the value when the option needs one and none was attached.
    auto record = [&](std::size_t index, std::string_view typed,
                      std::optional<std::string> attached) -> std::optional<std::string> {
        const OptionEntry& opt = table[index];
        Occurrences& seen = read.options[index];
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

// The options the command line gave, as read_arguments found them, looked up by name.
class GivenOptions {
  public:
    explicit GivenOptions(const ReadArguments& read) : read_(read) {}

    bool has(std::string_view name) const { return of(name).count > 0; }
    // The value of an option that takes one value, when it was given.
    std::optional<std::string> value(std::string_view name) const {
        const Occurrences& seen = of(name);
        if (seen.values.empty()) return std::nullopt;
        return seen.values.front();
    }
    const std::vector<std::string>& values(std::string_view name) const { return of(name).values; }

  private:
    const Occurrences& of(std::string_view name) const {
        const auto index = name.size() == 1 ? find_short_option(name[0]) : find_long_option(name);
        return read_.options.at(index.value());
    }

    const ReadArguments& read_;
};

// A threshold variable's pair of milliseconds, or the panic message it causes.
std::variant<TimeThresholds, SettingPanic> read_thresholds(SettingVariable variable,
                                                           TimeThresholds fallback,
                                                           const EnvLookup& env) {
    const std::string_view name = variable_name(variable);
    const std::optional<std::string> value = read_variable(env, variable);
    if (!value) return fallback;
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos) {
        return SettingPanic{"Duration variable " + std::string(name) +
                            " expected to have 2 numbers separated by comma, but got " + *value};
    }
    std::uint64_t millis[2] = {};
    const std::string_view parts[2] = {std::string_view(*value).substr(0, comma),
                                       std::string_view(*value).substr(comma + 1)};
    for (int k = 0; k < 2; ++k) {
        const NumberReading number = read_u64(parts[k]);
        if (!number.value) {
            return SettingPanic{"Duration value in variable " + std::string(name) +
                                " is expected to be a number, but got " + std::string(parts[k])};
        }
        millis[k] = *number.value;
    }
    if (millis[0] > millis[1]) {
        return SettingPanic{
            "Test execution warn time should be less or equal to the critical time"};
    }
    // Durations past what nanoseconds can hold (about 292 years) are clamped rather than wrapped.
    constexpr std::uint64_t max_millis =
        static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / 1'000'000);
    auto to_duration = [&](std::uint64_t ms) {
        return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(ms, max_millis)) *
                                        1'000'000);
    };
    return TimeThresholds{to_duration(millis[0]), to_duration(millis[1])};
}

std::string unstable_flag_error(std::string_view what, std::string_view kind) {
    return "The \"" + std::string(what) + "\" " + std::string(kind) + " is only accepted on the " +
           std::string(CHANNEL_PHRASE) + " with -Z unstable-options";
}

// A setting that switches something on when set to anything but "0", the empty text included.
bool switched_on(const EnvLookup& env, SettingVariable variable) {
    const std::optional<std::string> value = read_variable(env, variable);
    return value && *value != "0";
}

ParseResult validate(const ReadArguments& read, const EnvLookup& env) {
    const GivenOptions given(read);
    RunOptions options;

    if (const auto z = given.value("Z")) {
        if (!read_variable(env, SettingVariable::bootstrap)) {
            return CommandLineError{"the option `Z` is only accepted on the " +
                                    std::string(CHANNEL_PHRASE)};
        }
        if (*z != "unstable-options") return CommandLineError{"Unrecognized option to `Z`"};
        options.unstable_options = true;
    }

    if (!options.unstable_options) {
        for (const OptionEntry& opt : option_table()) {
            if (!opt.unstable || !given.has(opt.long_name)) continue;
            return CommandLineError{
                unstable_flag_error(opt.long_name, opt.takes_value() ? "option" : "flag")};
        }
    }

    if (given.has("report-time") || given.has("ensure-time")) {
        TimeOptions time;
        time.enforce = given.has("ensure-time");
        const std::pair<SettingVariable, TimeThresholds*> kinds[] = {
            {SettingVariable::unit_time, &time.unit},
            {SettingVariable::integration_time, &time.integration},
            {SettingVariable::doc_time, &time.doc},
        };
        for (const auto& [variable, thresholds] : kinds) {
            auto reading = read_thresholds(variable, *thresholds, env);
            if (auto* panic = std::get_if<SettingPanic>(&reading)) return std::move(*panic);
            *thresholds = std::get<TimeThresholds>(reading);
        }
        options.time_options = time;
    }

    if (options.unstable_options) {
        options.shuffle = given.has("shuffle") || switched_on(env, SettingVariable::shuffle);

        if (const auto seed = given.value("shuffle-seed")) {
            const NumberReading number = read_u64(*seed);
            if (!number.value) {
                return CommandLineError{"argument for --shuffle-seed must be a number (error: " +
                                        std::string(number.reason) + ")"};
            }
            options.shuffle_seed = number.value;
        } else if (const auto variable = read_variable(env, SettingVariable::shuffle_seed)) {
            const NumberReading number = read_u64(*variable);
            if (!number.value) {
                return SettingPanic{std::string(variable_name(SettingVariable::shuffle_seed)) +
                                    " is `" + *variable + "`, should be a number."};
            }
            options.shuffle_seed = number.value;
        }
    }

    options.ignored_mode = IgnoredMode::not_ignored_only;
    if (given.has("include-ignored")) {
        if (given.has("ignored")) {
            return CommandLineError{
                "the options --include-ignored and --ignored are mutually exclusive"};
        }
        options.ignored_mode = IgnoredMode::both;
    } else if (given.has("ignored")) {
        options.ignored_mode = IgnoredMode::ignored_only;
    }

    options.no_capture = given.has("no-capture") || given.has("nocapture") ||
                         switched_on(env, SettingVariable::capture);

    if (const auto threads = given.value("test-threads")) {
        const NumberReading number = read_u64(*threads);
        if (!number.value) {
            return CommandLineError{"argument for --test-threads must be a number > 0 (error: " +
                                    std::string(number.reason) + ")"};
        }
        if (*number.value == 0)
            return CommandLineError{"argument for --test-threads must not be 0"};
        options.test_threads = number.value;
    }

    if (const auto colour = given.value("color")) {
        if (*colour == "auto") {
            options.colour = ColourMode::auto_;
        } else if (*colour == "always") {
            options.colour = ColourMode::always;
        } else if (*colour == "never") {
            options.colour = ColourMode::never;
        } else {
            return CommandLineError{"argument for --color must be auto, always, or never (was " +
                                    *colour + ")"};
        }
    }

    if (const auto name = given.value("format")) {
        const ReportFormat* format = find_report_format(*name);
        if (format == nullptr) {
            return CommandLineError{"argument for --format must be " + format_names(", ", " or ") +
                                    " (was " + *name + ")"};
        }
        if (format->unstable && !options.unstable_options) {
            return CommandLineError{unstable_flag_error(*name, "format")};
        }
        options.format = format->name;
    } else if (given.has("quiet")) {
        options.format = "terse";
    }

    options.list = given.has("list");
    options.exact = given.has("exact");
    options.skip = given.values("skip");
    options.bench = given.has("bench");
    options.run_tests = !options.bench || given.has("test");
    options.show_output = given.has("show-output");
    options.logfile = given.value("logfile");
    options.exclude_should_panic = given.has("exclude-should-panic");
    options.fail_fast = given.has("fail-fast");
    options.filters = read.free;
    return options;
}

}  // namespace

ParseResult parse_command_line(std::span<const std::optional<std::string>> args,
                               const EnvLookup& env) {
    auto read = read_arguments(args);
    if (auto* error = std::get_if<std::string>(&read)) return CommandLineError{std::move(*error)};
    const auto& arguments = std::get<ReadArguments>(read);
    if (GivenOptions(arguments).has("help")) return HelpRequested{};
    return validate(arguments, env);
}

}  // namespace runner
