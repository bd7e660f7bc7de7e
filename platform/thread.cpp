#include "platform/thread.h"

#include <utility>

#include "platform/detail/thread_body.h"

namespace platform {

namespace {

// The running thread's name, kept in its state. Thread-locals here are plain pointers: with the
// emulated thread-local storage of some toolchains (MinGW), the destructor of a thread-local
// object runs after that storage was freed when the thread ends.
thread_local const std::string* this_thread_name = nullptr;

}  // namespace

bool run_thread_body(const std::string& name, std::function<void()>& body) {
    this_thread_name = &name;
    bool ended_by_exception = false;
    try {
        body();
    } catch (...) {
        ended_by_exception = true;
    }
    body = nullptr;
    this_thread_name = nullptr;
    return ended_by_exception;
}

Thread::Thread() = default;
Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (joinable()) join();
        state_ = std::move(other.state_);
    }
    return *this;
}
Thread::~Thread() {
    if (joinable()) join();
}

bool Thread::joinable() const { return state_ && !state_->joined && !state_->detached; }

const std::string& current_thread_name() {
    static const std::string none;
    return this_thread_name != nullptr ? *this_thread_name : none;
}

}  // namespace platform
