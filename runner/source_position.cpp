/*
 * Renders a source position as native path, line and column joined by colons, like `a.cpp:12:5`.
 */
#include "runner/source_position.h"

#include "platform/native_path.h"

namespace runner {

std::string render_position(const SourcePosition& position) {
    return platform::native_path(position.file) + ":" + std::to_string(position.line) + ":" +
           std::to_string(position.column);
}

}  // namespace runner
