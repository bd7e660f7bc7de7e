#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>

#include "platform/detail/stop_request.h"
#include "platform/early_end.h"
#include "platform/thread.h"

namespace platform {

namespace {

// The watcher only waits, cleans up and raises: a small stack is plenty.
constexpr std::size_t WATCHER_STACK_SIZE = 64 * 1024;

// The stop signals of a terminal, a service manager and a CI engine: taken even when the process
// was started with them ignored, as by nohup or a shell's trap '', since whoever sends them means
// the run to end.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Every other signal whose default action ends the process, except the faults, which the fault
// report has (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or which end the process at once (SIGTRAP,
// SIGSYS); the real-time signals are added by their numbers. SIGPIPE and SIGXFSZ are here for the
// ones another process sends: those the process's own writes cause are pending on the writing
// thread, which never takes them, and the write fails with an error instead.
constexpr int OTHER_ENDING_SIGNALS[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

bool has_default_action(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
}

// The signals a stop request comes by: the stop signals, and every other ending signal that still
// has its default action. One the process was started with ignored stays ignored, and one that
// something else in the process handles stays its own.
sigset_t stop_request_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : STOP_SIGNALS) sigaddset(&set, signal);
    const auto add_when_default = [&set](int signal) {
        if (has_default_action(signal)) sigaddset(&set, signal);
    };
    for (const int signal : OTHER_ENDING_SIGNALS) add_when_default(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) add_when_default(signal);
    return set;
}

// The name of a stop request's signal, as the steps before a stop are given it.
std::string signal_name(int signal) {
    static constexpr std::pair<int, const char*> NAMES[] = {
        {SIGINT, "SIGINT"},       {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
        {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},
        {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
        {SIGIO, "SIGIO"},
#ifdef SIGPWR
        {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
        {SIGSTKFLT, "SIGSTKFLT"},
#endif
    };
    for (const auto& [number, name] : NAMES) {
        if (number == signal) return name;
    }
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
    return "signal " + std::to_string(signal);
}

[[noreturn]] void watch_for_stop_requests(const sigset_t& set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    // From here on no report output and no other end of the process: the tools are about to be
    // killed, and what their tests would say of that is not theirs to say.
    take_output_turn_for_stop();
    try {
        run_steps_before_stop(signal_name(signal));
    } catch (...) {
        // No memory for the steps: the stop goes on without them.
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
    for (;;) pause();
}

}  // namespace

// The signals are blocked in every thread and taken by one watcher thread with sigwait, so that
// the clean-up runs as ordinary code rather than inside a signal handler. A child starts with no
// signal blocked (see spawn_child), and the actions are left as they are, so that a child gets
// the ones this process was given.
void clean_up_on_stop_requests() {
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t set = stop_request_signals();
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &set, &previous);
        Expected<Thread> watcher = spawn_thread("stop-watcher", WATCHER_STACK_SIZE,
                                                [set] { watch_for_stop_requests(set); });
        if (watcher) {
            watcher.value().detach();
        } else {
            // No thread to take them (the process limit, say): the signals go back to what they
            // did before rather than going unheard.
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        }
    });
}

}  // namespace platform
