#include "runner/help.h"

namespace runner {

std::string help_text(std::optional<std::string_view> program) {
    return "Usage: " + std::string(program.value_or("...")) + " [OPTIONS] [FILTERS...]\n";
}

}  // namespace runner
