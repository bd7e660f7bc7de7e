// Placeholder parser: every argument is a filter.
#include "runner/options.h"

namespace runner {

ParseResult parse_command_line(std::span<const std::optional<std::string>> args,
                               const EnvLookup& /*env*/) {
    RunOptions options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!args[i]) return CommandLineError{"argument is not valid Unicode"};
        options.filters.push_back(*args[i]);
    }
    return options;
}

}  // namespace runner
