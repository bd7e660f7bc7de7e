// Operating-system threads with a name and a chosen stack size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/io_error.h"

namespace platform {

class Thread {
  public:
    Thread();
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();  // joins a thread that was not joined

    bool joinable() const;
    // Waits for the thread; true when its body ended by an escaping exception.
    bool join();
    // Lets the thread run on by itself; its resources are released when it ends.
    void detach();

    struct State;

  private:
    explicit Thread(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    friend Expected<Thread> spawn_thread(std::string, std::size_t, std::function<void()>);
};

// Starts `body` on a new thread. The thread knows `name` as its own (see current_thread_name);
// the OS gets the name too, shortened where the OS limits its length. A stack_size of 0 means
// the platform default. An exception escaping `body` is swallowed and reported by join().
Expected<Thread> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> body);

// The name given to the calling thread by spawn_thread; empty when it has none.
const std::string& current_thread_name();
bool is_main_thread();

// The operating system's numeric identifier of the calling thread.
std::uint64_t current_thread_id();

// The logical processors this process may run on: those of its CPU set (Linux) or affinity
// (Windows), which may be fewer than the machine has; 0 when the OS reports none.
std::size_t logical_processor_count();

}  // namespace platform
