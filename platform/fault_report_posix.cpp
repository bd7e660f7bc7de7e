// Linux-specific: the faulting thread is known by the id the gettid system call gives, and
// MAP_NORESERVE keeps the alternate stacks from counting against the commit limit.
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/fault_report.h"
#include "platform/detail/fault_report_slots.h"

namespace platform {

namespace {

using namespace fault_report_detail;

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t ALTERNATE_STACK_SIZE = 64 * 1024;

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
    }
    return "a signal";
}

// "SIGSEGV (signal 11)", built without allocation.
void describe(int signal, char* out, std::size_t size) {
    FixedText text(out, size);
    text.append(signal_name(signal));
    text.append(" (signal ");
    text.append_number(static_cast<std::uint64_t>(signal));
    text.append(")");
}

void write_to_stderr(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, bytes, length);
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void on_fault(int signal, siginfo_t*, void*) {
    const int saved_errno = errno;
    char fault[48];
    describe(signal, fault, sizeof fault);
    write_running_tests(fault, static_cast<std::uint64_t>(::syscall(SYS_gettid)), write_to_stderr);
    // The handler was reset to the default on entry: the same signal now ends the process as it
    // would have without this report (a hardware fault would also recur on return).
    errno = saved_errno;
    ::raise(signal);
}

// Alternate stacks of threads that have ended, kept for the next threads: a stack is mapped once
// and reused, so that a test thread costs no mapping and no unmapping, which in a process with
// several threads makes every other processor flush its address translations.
class StackPool {
  public:
    void* take() {
        {
            const std::lock_guard lock(mutex_);
            if (count_ > 0) return free_[--count_];
        }
        // Mapped, not allocated, so that its pages cost memory only once a handler touches them.
        void* base = ::mmap(nullptr, ALTERNATE_STACK_SIZE, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return base == MAP_FAILED ? nullptr : base;
    }

    void give_back(void* base) {
        {
            const std::lock_guard lock(mutex_);
            if (count_ < KEPT) {
                free_[count_++] = base;
                return;
            }
        }
        ::munmap(base, ALTERNATE_STACK_SIZE);
    }

  private:
    static constexpr std::size_t KEPT = 64;
    std::mutex mutex_;
    void* free_[KEPT] = {};
    std::size_t count_ = 0;
};

// Never destroyed: threads may still end while the process ends.
StackPool& stack_pool() {
    static StackPool* pool = new StackPool;
    return *pool;
}

// The calling thread's alternate signal stack, given back when the thread ends.
struct AlternateStack {
    void* base = nullptr;

    ~AlternateStack() {
        if (base == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        stack_pool().give_back(base);
    }
};

}  // namespace

void install_fault_report(std::size_t capacity) {
    static std::once_flag once;
    std::call_once(once, [capacity] {
        slot_count.store(capacity, std::memory_order_release);
        slots.store(new Slot[capacity], std::memory_order_release);
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (const int signal : FAULT_SIGNALS) ::sigaction(signal, &action, nullptr);
        prepare_thread_for_fault_report();
    });
}

void prepare_thread_for_fault_report() {
    thread_local AlternateStack stack;
    if (stack.base != nullptr) return;
    void* base = stack_pool().take();
    if (base == nullptr) return;
    stack_t alternate{};
    alternate.ss_sp = base;
    alternate.ss_size = ALTERNATE_STACK_SIZE;
    if (::sigaltstack(&alternate, nullptr) != 0) {
        stack_pool().give_back(base);
        return;
    }
    stack.base = base;
}

}  // namespace platform
