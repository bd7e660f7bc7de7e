#include <windows.h>

#include <mutex>

#include "platform/detail/stop_request.h"
#include "platform/early_end.h"

namespace platform {

namespace {

// Runs on a thread of its own that the system starts for the event. Every event of the console
// ends the process by default; a process started with Ctrl-C ignored (a new process group, or a
// parent that ignores it) never gets that one.
BOOL WINAPI on_console_event(DWORD event) {
    const char* name = nullptr;
    switch (event) {
        case CTRL_C_EVENT:
            name = "CTRL_C_EVENT";
            break;
        case CTRL_BREAK_EVENT:
            name = "CTRL_BREAK_EVENT";
            break;
        case CTRL_CLOSE_EVENT:
            name = "CTRL_CLOSE_EVENT";
            break;
        case CTRL_LOGOFF_EVENT:
            name = "CTRL_LOGOFF_EVENT";
            break;
        case CTRL_SHUTDOWN_EVENT:
            name = "CTRL_SHUTDOWN_EVENT";
            break;
        default:
            break;
    }
    if (name != nullptr) {
        // From here on no report output and no other end of the process: the tools are about to
        // be killed, and what their tests would say of that is not theirs to say.
        take_output_turn_for_stop();
        try {
            run_steps_before_stop(name);
        } catch (...) {
            // No memory for the steps: the stop goes on without them.
        }
        clean_up_before_ending();
    }
    // The next handler, finally the system's own, ends the process as it always does.
    return FALSE;
}

}  // namespace

void clean_up_on_stop_requests() {
    static std::once_flag once;
    std::call_once(once, [] { SetConsoleCtrlHandler(on_console_event, TRUE); });
}

}  // namespace platform
