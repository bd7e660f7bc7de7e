#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>

#include "platform/detail/stop_request.h"
#include "platform/early_end.h"
#include "platform/thread.h"

namespace platform {

namespace {

// The watcher only waits, cleans up and raises: a small stack is plenty.
constexpr std::size_t WATCHER_STACK_SIZE = 64 * 1024;

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void watch_for_stop_requests(const sigset_t& set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    // From here on no report output and no other end of the process: the tools are about to be
    // killed, and what their tests would say of that is not theirs to say.
    take_output_turn_for_stop();
    clean_up_before_ending();
    // The signal's own action now ends the process, so that its status shows the signal.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal);
    for (;;) pause();
}

}  // namespace

// The stop signals are blocked in every thread and taken by one watcher thread with sigwait, so
// that the clean-up runs as ordinary code rather than inside a signal handler.
void clean_up_on_stop_requests() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t set = stop_signals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        Expected<Thread> watcher = spawn_thread("stop-watcher", WATCHER_STACK_SIZE,
                                                [set] { watch_for_stop_requests(set); });
        if (watcher) {
            watcher.value().detach();
        } else {
            // No thread to take them (the process limit, say): the signals go back to their
            // default action rather than going unheard.
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        }
    });
}

}  // namespace platform
