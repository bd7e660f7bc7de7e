// What threads share on every OS: the state a Thread and its running thread hold, and the run
// of the body.
#pragma once

#include <functional>
#include <string>

#include "platform/thread.h"

#if defined(_WIN32)
#include "platform/handle.h"
#else
#include <pthread.h>
#endif

namespace platform {

#if defined(_WIN32)
using ThreadHandle = Handle;  // from _beginthreadex; closed when the thread is joined or detached
#else
using ThreadHandle = pthread_t;
#endif

// Shared by the Thread handle and the running thread, so a detached thread keeps it alive.
struct Thread::State {
    ThreadHandle handle{};
    std::string name;
    std::function<void()> body;
    bool ended_by_exception = false;
    bool joined = false;
    bool detached = false;
};

// Runs `body` on the calling thread, which is known as `name` meanwhile (see
// current_thread_name), and releases it afterwards. True when an exception escaped it.
bool run_thread_body(const std::string& name, std::function<void()>& body);

}  // namespace platform
