#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <thread>

#include "platform/early_end.h"

namespace platform {

namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

// The stop signals are blocked in every thread and taken by one watcher thread with sigwait, so
// that the clean-up runs as ordinary code rather than inside a signal handler.
void clean_up_on_stop_requests() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t set = stop_signals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([set] {
            int signal = 0;
            while (sigwait(&set, &signal) != 0) {
            }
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
        }).detach();
    });
}

}  // namespace platform
