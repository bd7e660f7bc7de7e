// Naming the tests that were running when the process dies of a fault. Tests share one process,
// so a bad memory access, an illegal instruction, an arithmetic fault or a foreign abort in one of
// them ends the whole run; the fault handler then writes one line per running test to standard
// error (with async-signal-safe calls only, from lines prepared before the tests start) and lets
// the process die of the same fault, so that its exit status still shows it.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Installs the fault handlers, with room for `capacity` running tests. Later calls change
// nothing. Each line reads "test {name} was running when the process died of {fault}\n", with
// " on its own thread" before the line feed for the test whose thread faulted.
void install_fault_report(std::size_t capacity);

// A running test as the fault handler knows it, from construction to destruction, on the thread
// that made it. Without a free place (more running tests than the capacity) it stays unknown.
class RunningTestRecord {
  public:
    explicit RunningTestRecord(std::string_view test_name);
    RunningTestRecord(const RunningTestRecord&) = delete;
    RunningTestRecord& operator=(const RunningTestRecord&) = delete;
    ~RunningTestRecord();

  private:
    std::ptrdiff_t slot_ = -1;
};

// Marks the abort that follows as the process's own decision, already reported in its own words,
// so that the fault handler adds no lines to it.
void mark_own_abort();

// Gives the calling thread a stack of its own for the fault handler (POSIX: an alternate signal
// stack; Windows: a reserved part of the thread's stack), so that a stack overflow is reported
// too. Called by every thread that runs tests; the space is released with the thread.
void prepare_thread_for_fault_report();

}  // namespace platform
