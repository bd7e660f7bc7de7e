// Raising a test failure: the panic report is written, then the failing thread unwinds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runner/settings.h"
#include "runner/source_position.h"

namespace runner {

// Lowers the raising thread's failure depth once the failure has been handled, that is when the
// thrown object itself is destroyed. Copies of a failure do not count.
class FailureDepthToken {
  public:
    FailureDepthToken() = default;
    static FailureDepthToken raised();
    FailureDepthToken(const FailureDepthToken&) noexcept {}
    FailureDepthToken& operator=(const FailureDepthToken&) noexcept { return *this; }
    FailureDepthToken(FailureDepthToken&& other) noexcept;
    FailureDepthToken& operator=(FailureDepthToken&& other) noexcept;
    ~FailureDepthToken();

  private:
    unsigned* depth_ = nullptr;
};

// The failure a check raises. It unwinds the test body and is caught at the test's entry; its
// message is the panic's text payload.
struct TestFailure {
    std::string message;
    SourcePosition position;
    FailureDepthToken depth;
};

// Writes the panic report for `message` at `position` (into the thread's capture buffer when
// capture is on, else to standard error) and throws TestFailure. Raised while the thread is
// already unwinding, the failure cannot unwind: it is reported and the process aborts.
[[noreturn]] void panic(std::string message, const SourcePosition& position);

// As panic(), with the message produced inside the report writer. A failure raised while it is
// being produced aborts the process.
[[noreturn]] void panic_formatted(const std::function<std::string()>& make_message,
                                  const SourcePosition& position);

// The runner's own failure outside any test (a bad setting, a thread that could not be started):
// the report goes to standard error and the process ends with exit_status::FAILURE.
[[noreturn]] void fatal_panic(std::string message, const SourcePosition& position);

// The calling thread's name as reports show it: its own name, else "main" for the process's main
// thread and "<unnamed>" for any other.
std::string_view thread_display_name();

// Number of failures whose report has been written in this process so far.
std::uint64_t panic_count();

// The backtrace style of this process's panic reports. The entry sets it once from its settings,
// before anything can fail, and it holds for the rest of the process; until then it is off.
void set_backtrace_style(BacktraceStyle style);

}  // namespace runner
