#include <windows.h>

#include <csignal>
#include <cstdint>
#include <mutex>

#include "platform/fault_report.h"
#include "platform/detail/fault_report_slots.h"

namespace platform {

namespace {

using namespace fault_report_detail;

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "EXCEPTION_ACCESS_VIOLATION";
        case EXCEPTION_STACK_OVERFLOW:
            return "EXCEPTION_STACK_OVERFLOW";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "EXCEPTION_ILLEGAL_INSTRUCTION";
        case EXCEPTION_PRIV_INSTRUCTION:
            return "EXCEPTION_PRIV_INSTRUCTION";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "EXCEPTION_INT_DIVIDE_BY_ZERO";
        case EXCEPTION_INT_OVERFLOW:
            return "EXCEPTION_INT_OVERFLOW";
        case EXCEPTION_IN_PAGE_ERROR:
            return "EXCEPTION_IN_PAGE_ERROR";
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "EXCEPTION_DATATYPE_MISALIGNMENT";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
        case EXCEPTION_FLT_INVALID_OPERATION:
            return "EXCEPTION_FLT_INVALID_OPERATION";
    }
    return "an exception";
}

// "exception 0xc0000005 (EXCEPTION_ACCESS_VIOLATION)", built without allocation.
void describe(DWORD code, char* out, std::size_t size) {
    FixedText text(out, size);
    text.append("exception 0x");
    text.append_number(code, 16, 8);
    text.append(" (");
    text.append(exception_name(code));
    text.append(")");
}

void write_to_stderr(const char* bytes, std::size_t length) {
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    while (length > 0) {
        DWORD written = 0;
        if (!::WriteFile(err, bytes, static_cast<DWORD>(length), &written, nullptr) ||
            written == 0) {
            return;
        }
        bytes += written;
        length -= written;
    }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    char fault[80];
    describe(code, fault, sizeof fault);
    write_running_tests(fault, ::GetCurrentThreadId(), write_to_stderr);
    // The process ends with the exception's code as its status, as an unhandled exception ends
    // it, and at once: no debugger or error report is waited for.
    ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort() raises SIGABRT before it ends the process with exit code 3.
void on_abort(int) {
    write_running_tests("SIGABRT (abort)", ::GetCurrentThreadId(), write_to_stderr);
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

}  // namespace

void install_fault_report(std::size_t capacity) {
    static std::once_flag once;
    std::call_once(once, [capacity] {
        slot_count.store(capacity, std::memory_order_release);
        slots.store(new Slot[capacity], std::memory_order_release);
        ::SetUnhandledExceptionFilter(on_unhandled_exception);
        std::signal(SIGABRT, on_abort);
        prepare_thread_for_fault_report();
    });
}

void prepare_thread_for_fault_report() {
    // Room at the end of the stack that a stack overflow leaves to the exception filter.
    ULONG guarantee = 64 * 1024;
    ::SetThreadStackGuarantee(&guarantee);
}

}  // namespace platform
