/*
 * Builds the text of a failed equality check, each side on its own line, and raises it through
 * panic().
 */
#include "runner/check.h"

namespace runner {

[[noreturn]] void panic_not_equal(const std::string& left, const std::string& right,
                                  const std::string& message, const SourcePosition& position) {
    panic(
        "assertion `left == right` failed: " + message + "\n  left: " + left + "\n right: " + right,
        position);
}

}  // namespace runner
