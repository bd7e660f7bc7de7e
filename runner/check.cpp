#include "runner/check.h"

namespace runner {

[[noreturn]] void fail_expect(const platform::IoError& error, const std::string& message,
                              const SourcePosition& position) {
    panic(message + ": " + debug(error), position);
}

[[noreturn]] void fail_unwrap(const platform::IoError& error, const SourcePosition& position) {
    panic(std::string(ERROR_RESULT_MESSAGE) + ": " + debug(error), position);
}

[[noreturn]] void panic_not_equal(const std::string& left, const std::string& right,
                                  const std::string& message, const SourcePosition& position) {
    panic(
        "assertion `left == right` failed: " + message + "\n  left: " + left + "\n right: " + right,
        position);
}

}  // namespace runner
