// Linux-specific: pthread_setname_np (with its 15-byte limit), the gettid system call and
// sched_getaffinity.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/detail/thread_body.h"
#include "platform/thread.h"

namespace platform {

namespace {

const std::uint64_t main_thread_id = current_thread_id();

void* thread_start(void* arg) {
    // The thread owns one reference to its state for as long as it runs.
    std::shared_ptr<Thread::State> state(
        std::move(*static_cast<std::shared_ptr<Thread::State>*>(arg)));
    delete static_cast<std::shared_ptr<Thread::State>*>(arg);
    // The thread names itself: cheaper than naming it from the starting thread, and the name is
    // in place before the body runs. The OS keeps at most 15 bytes of a name; the full one is
    // current_thread_name().
    if (!state->name.empty()) {
        pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    }
    state->ended_by_exception = run_thread_body(state->name, state->body);
    return nullptr;
}

}  // namespace

bool Thread::join() {
    pthread_join(state_->handle, nullptr);
    state_->joined = true;
    return state_->ended_by_exception;
}

void Thread::detach() {
    pthread_detach(state_->handle);
    state_->detached = true;
    state_.reset();
}

Expected<Thread> spawn_thread(std::string name, std::size_t stack_size,
                              std::function<void()> body) {
    auto state = std::make_shared<Thread::State>();
    state->name = std::move(name);
    state->body = std::move(body);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size != 0) {
        // Whole pages, rounded up; a size within a page of the largest one is left as it is
        // rather than wrapping round to nothing, and the system then refuses it.
        const long page = sysconf(_SC_PAGESIZE);
        std::size_t rounded = stack_size;
        if (page > 0) {
            const auto p = static_cast<std::size_t>(page);
            if (stack_size <= SIZE_MAX - (p - 1)) rounded = (stack_size + p - 1) / p * p;
        }
        const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        if (rounded < minimum) rounded = minimum;
        if (const int refused = pthread_attr_setstacksize(&attr, rounded); refused != 0) {
            pthread_attr_destroy(&attr);
            return Unexpected(IoError::from_os(refused));
        }
    }
    auto* arg = new std::shared_ptr<Thread::State>(state);
    const int rc = pthread_create(&state->handle, &attr, thread_start, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        return Unexpected(IoError::from_os(rc));
    }
    return Thread(std::move(state));
}

bool is_main_thread() { return current_thread_id() == main_thread_id; }

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

std::size_t logical_processor_count() {
    // The CPU set of the calling thread, which it has from the process's start (taskset, a
    // container's cpuset): a machine with more processors than one cpu_set_t holds is asked
    // again with room for twice as many, as the kernel refuses a set too small for its own.
    for (std::size_t sets = 1; sets <= 1024; sets *= 2) {
        std::vector<cpu_set_t> cpus(sets);
        const std::size_t bytes = sets * sizeof(cpu_set_t);
        if (sched_getaffinity(0, bytes, cpus.data()) == 0) {
            return static_cast<std::size_t>(CPU_COUNT_S(bytes, cpus.data()));
        }
        if (errno != EINVAL) break;
    }
    return std::thread::hardware_concurrency();
}

}  // namespace platform
