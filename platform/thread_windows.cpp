#include <windows.h>
//
#include <process.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/detail/thread_body.h"
#include "platform/handle.h"
#include "platform/thread.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

const std::uint64_t main_thread_id = GetCurrentThreadId();

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// SetThreadDescription exists from Windows 10 1607 on and is not declared by every SDK, so it is
// looked up when first needed; without it threads simply have no OS-visible name.
SetThreadDescriptionFn set_thread_description() {
    static const SetThreadDescriptionFn fn = [] {
        for (const wchar_t* module : {L"kernel32.dll", L"kernelbase.dll"}) {
            HMODULE handle = GetModuleHandleW(module);
            if (handle == nullptr) continue;
            FARPROC proc = GetProcAddress(handle, "SetThreadDescription");
            if (proc != nullptr) {
                return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
            }
        }
        return SetThreadDescriptionFn{nullptr};
    }();
    return fn;
}

unsigned __stdcall thread_start(void* arg) {
    // The thread owns one reference to its state for as long as it runs.
    const std::unique_ptr<std::shared_ptr<Thread::State>> start(
        static_cast<std::shared_ptr<Thread::State>*>(arg));
    const std::shared_ptr<Thread::State> state = std::move(*start);
    if (const auto fn = set_thread_description(); fn != nullptr && !state->name.empty()) {
        if (const auto wide = to_wide(state->name)) fn(GetCurrentThread(), wide->c_str());
    }
    state->ended_by_exception = run_thread_body(state->name, state->body);
    return 0;
}

// Errors that mean the process cannot have another thread right now.
bool is_thread_limit(DWORD code, int c_errno) {
    return c_errno == EAGAIN || code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
           code == ERROR_MAX_THRDS_REACHED || code == ERROR_COMMITMENT_LIMIT;
}

}  // namespace

bool Thread::join() {
    WaitForSingleObject(state_->handle.get(), INFINITE);
    state_->handle.close();
    state_->joined = true;
    return state_->ended_by_exception;
}

void Thread::detach() {
    state_->handle.close();
    state_->detached = true;
    state_.reset();
}

Expected<Thread> spawn_thread(std::string name, std::size_t stack_size,
                              std::function<void()> body) {
    auto state = std::make_shared<Thread::State>();
    state->name = std::move(name);
    state->body = std::move(body);
    // The size is the thread's reserved stack, which is what bounds its depth; 0 takes the size
    // recorded in the executable.
    // A stack larger than the call can even ask for is refused as the system refuses one it
    // cannot reserve: as the thread limit.
    if (stack_size > UINT_MAX) {
        IoError error = IoError::from_os(ERROR_NOT_ENOUGH_MEMORY);
        error.kind = ErrorKind::WouldBlock;
        return Unexpected(error);
    }
    const auto size = static_cast<unsigned>(stack_size);
    SetLastError(ERROR_SUCCESS);
    errno = 0;
    auto* arg = new std::shared_ptr<Thread::State>(state);
    const std::uintptr_t handle = _beginthreadex(nullptr, size, thread_start, arg,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        const DWORD code = GetLastError();
        const int c_errno = errno;
        delete arg;
        const bool limit = is_thread_limit(code, c_errno);
        if (code == ERROR_SUCCESS) {
            return Unexpected(IoError::of_kind(limit ? ErrorKind::WouldBlock : ErrorKind::Other));
        }
        IoError error = IoError::from_os(static_cast<int>(code));
        if (limit) error.kind = ErrorKind::WouldBlock;
        return Unexpected(error);
    }
    state->handle.reset(reinterpret_cast<HANDLE>(handle));
    return Thread(std::move(state));
}

bool is_main_thread() { return current_thread_id() == main_thread_id; }

std::uint64_t current_thread_id() { return GetCurrentThreadId(); }

std::size_t logical_processor_count() {
    // A process whose affinity was narrowed (start /affinity, a job's affinity) runs within its
    // one processor group, on the processors of its mask; one left as it was may run on all.
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
        process_mask != 0 && process_mask != system_mask) {
        return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
    }
    return GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
}

}  // namespace platform
