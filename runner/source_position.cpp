#include "runner/source_position.h"

namespace runner {

std::string render_position(const SourcePosition& position) {
    return platform_path(position.file) + ":" + std::to_string(position.line) + ":" +
           std::to_string(position.column);
}

}  // namespace runner
