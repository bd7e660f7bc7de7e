#include "runner/panic.h"

#include <atomic>
#include <cstdio>

#include "platform/thread.h"
#include "runner/capture.h"

namespace runner {

namespace {
std::atomic<bool> hint_written{false};
}

[[noreturn]] void panic(std::string message, const SourcePosition& position) {
    std::string name = platform::current_thread_name();
    if (name.empty()) name = platform::is_main_thread() ? "main" : "<unnamed>";
    std::string report = "\nthread '" + name + "' (" +
                         std::to_string(platform::current_thread_id()) + ") panicked at " +
                         render_position(position) + ":\n" + message + "\n";
    if (!hint_written.exchange(true)) {
        report +=
            "note: run with `TESTRUN_BACKTRACE=1` environment variable to display a backtrace\n";
    }
    print_err(report);
    throw TestFailure{std::move(message), position};
}

}  // namespace runner
