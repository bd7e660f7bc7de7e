#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/detail/child_state.h"
#include "platform/detail/live_resources.h"
#include "platform/handle.h"
#include "platform/io_error_windows.h"
#include "platform/process.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

IoError invalid_input(std::string text) {
    return IoError::with_message(ErrorKind::InvalidInput, std::move(text));
}

// The command line for CreateProcessW, or an error for what it cannot carry.
Expected<std::wstring> command_line(std::wstring_view program,
                                    const std::vector<std::string>& args) {
    if (!is_quotable_program(program)) {
        return Unexpected(invalid_input("program path contains a double quote"));
    }
    std::vector<std::wstring> wide_args;
    wide_args.reserve(args.size());
    for (const std::string& arg : args) {
        auto wide = wtf8_to_wide(arg);
        if (!wide) return Unexpected(invalid_input("argument is not valid UTF-8"));
        if (wide->find(L'\0') != std::wstring::npos) {
            return Unexpected(invalid_input("argument contains a NUL character"));
        }
        wide_args.push_back(std::move(*wide));
    }
    return join_command_line(program, wide_args);
}

bool same_wide_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool wide_name_less(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

struct EnvEntry {
    std::wstring name;
    std::wstring entry;  // "name=value"
};

// The current environment with `changes` applied, as a Unicode environment block: entries sorted
// by name without regard to case, and one entry per name, since with two names that differ only
// in case a child would see the first and never the one that was set.
Expected<std::wstring> environment_block(const std::vector<EnvChange>& changes) {
    std::vector<EnvEntry> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p != L'\0';) {
            const std::wstring_view text(p);
            p += text.size() + 1;
            const auto eq = text.find(L'=', 1);
            if (eq == std::wstring_view::npos) continue;
            entries.push_back({std::wstring(text.substr(0, eq)), std::wstring(text)});
        }
        FreeEnvironmentStringsW(block);
    }
    // Stable, so that of names the parent holds twice the one listed first is kept, as the
    // parent itself sees it.
    std::stable_sort(entries.begin(), entries.end(), [](const EnvEntry& a, const EnvEntry& b) {
        return wide_name_less(a.name, b.name);
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const EnvEntry& a, const EnvEntry& b) {
                                  return same_wide_name(a.name, b.name);
                              }),
                  entries.end());

    for (const EnvChange& change : changes) {
        const auto name = to_wide(change.name);
        if (!name || name->empty() || name->find(L'=', 1) != std::wstring::npos ||
            name->find(L'\0') != std::wstring::npos) {
            return Unexpected(invalid_input("invalid environment variable name: " + change.name));
        }
        std::erase_if(entries, [&](const EnvEntry& e) { return same_wide_name(e.name, *name); });
        if (!change.value) continue;
        const auto value = to_wide(*change.value);
        if (!value || value->find(L'\0') != std::wstring::npos) {
            return Unexpected(
                invalid_input("invalid value for environment variable " + change.name));
        }
        EnvEntry entry{*name, *name + L"=" + *value};
        const auto at = std::lower_bound(
            entries.begin(), entries.end(), entry,
            [](const EnvEntry& a, const EnvEntry& b) { return wide_name_less(a.name, b.name); });
        entries.insert(at, std::move(entry));
    }

    std::wstring block;
    for (const EnvEntry& e : entries) {
        block.append(e.entry);
        block.push_back(L'\0');
    }
    if (entries.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Whether anything stands at `path`.
bool names_a_file(const std::wstring& path) {
    return GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The program's path as CreateProcessW takes it: as it is while shorter than MAX_PATH, and in its
// extended form past that (which the system may still refuse).
std::wstring application_form(const std::wstring& path) {
    return path.size() < MAX_PATH ? path : extended_path(path);
}

// Starts the program with CreateProcessW; the system's error, or ERROR_SUCCESS.
// ERROR_INTERNAL_ERROR means the new process died while it was being set up, before any of its own
// code ran; wine does this now and then when it starts many processes at once. Trying again cannot
// run the program twice, so it is tried up to three times in all.
DWORD create_process(const wchar_t* application, const std::wstring& line, std::wstring& env,
                     STARTUPINFOEXW& startup, PROCESS_INFORMATION& info) {
    for (int attempt = 1;; ++attempt) {
        std::wstring command = line;  // CreateProcessW may write into the command line
        if (CreateProcessW(
                application, command.data(), nullptr, nullptr, TRUE,
                CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                env.data(), nullptr, &startup.StartupInfo, &info)) {
            return ERROR_SUCCESS;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) return error;
    }
}

// The error of a program that did not start, which names its path. A file that is there but that
// the system says it cannot find was refused for the length of its path.
IoError start_error(const std::string& program, const std::wstring& application, DWORD code) {
    if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) &&
        application.size() >= MAX_PATH && names_a_file(application)) {
        return IoError::with_path(
            program, IoError::with_message(ErrorKind::InvalidFilename,
                                           "the system does not start a program by a path of " +
                                               std::to_string(application.size()) +
                                               " characters, longer than MAX_PATH (" +
                                               std::to_string(MAX_PATH) + ")"));
    }
    return os_error_about(program, code);
}

// A pipe whose `child_end` is inheritable and whose other end is not.
Expected<void> make_pipe(Handle& read_end, Handle& write_end, bool child_reads) {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, nullptr, 64 * 1024)) return Unexpected(last_os_error());
    read_end.reset(r);
    write_end.reset(w);
    HANDLE child_end = child_reads ? r : w;
    if (!SetHandleInformation(child_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return Unexpected(last_os_error());
    }
    return {};
}

// An attribute list that limits inheritance to `handles`.
class HandleListAttribute {
  public:
    Expected<void> init(HANDLE* handles, std::size_t count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
            return Unexpected(last_os_error());
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                       count * sizeof(HANDLE), nullptr, nullptr)) {
            return Unexpected(last_os_error());
        }
        return {};
    }
    ~HandleListAttribute() {
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    std::string storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

Expected<void> PipeWriter::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        if (!WriteFile(handle_.get(), bytes.data(), chunk, &written, nullptr)) {
            return Unexpected(last_os_error());
        }
        if (written == 0) return Unexpected(IoError::of_kind(ErrorKind::WriteZero));
        bytes.remove_prefix(written);
    }
    return {};
}

// The threads reading now, whose blocking reads a stop cancels; and whether it has been set.
struct ReadStop {
    std::mutex mutex;
    bool stopped = false;
    std::vector<HANDLE> readers;
};

void PipeReader::stop() {
    if (!stop_) return;
    // A read that begins just after a cancel is not cancelled by it: cancels go on until every
    // reader has seen the stop and left.
    for (;;) {
        {
            const std::lock_guard lock(stop_->mutex);
            stop_->stopped = true;
            if (stop_->readers.empty()) return;
            for (HANDLE reader : stop_->readers) CancelSynchronousIo(reader);
        }
        Sleep(1);
    }
}

namespace {

// Lists the calling thread among the readers that a stop cancels, for as long as it reads.
class ReadingThread {
  public:
    explicit ReadingThread(ReadStop* stop) : stop_(stop) {
        if (stop_ == nullptr) return;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread_,
                        THREAD_TERMINATE, FALSE, 0);
        const std::lock_guard lock(stop_->mutex);
        if (thread_ != nullptr) stop_->readers.push_back(thread_);
    }
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;
    ~ReadingThread() {
        if (stop_ == nullptr) return;
        {
            const std::lock_guard lock(stop_->mutex);
            std::erase(stop_->readers, thread_);
        }
        if (thread_ != nullptr) CloseHandle(thread_);
    }
    bool stopped() const {
        if (stop_ == nullptr) return false;
        const std::lock_guard lock(stop_->mutex);
        return stop_->stopped;
    }

  private:
    ReadStop* stop_;
    HANDLE thread_ = nullptr;
};

}  // namespace

Expected<void> PipeReader::read_at_most_into(std::size_t bound, BoundedBytes& kept,
                                             std::mutex& guard) {
    // The block never grows past the bound; once it holds that much, one more byte says that the
    // output goes past it. The read itself fills room past the content, which no copy looks at,
    // so only the growth takes the guard.
    ByteBuffer& data = kept.bytes;
    constexpr DWORD chunk = 64 * 1024;
    const ReadingThread reading(stop_.get());
    for (;;) {
        if (reading.stopped()) break;
        const std::size_t room = bound - data.size();
        char beyond = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(chunk, room));
        char* into = &beyond;
        if (room != 0) {
            const std::lock_guard lock(guard);
            into = data.room_for(wanted, bound);
        }
        DWORD n = 0;
        if (!ReadFile(handle_.get(), into, room == 0 ? 1 : wanted, &n, nullptr)) {
            // The writer's end is closed: that is the end of the stream.
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            if (GetLastError() == ERROR_OPERATION_ABORTED && reading.stopped()) break;
            return Unexpected(last_os_error());
        }
        const std::lock_guard lock(guard);
        if (room == 0 && n > 0) {
            kept.past_bound = true;
            break;
        }
        // A successful read of nothing is a zero-length write by the child, not the end.
        if (room != 0) data.commit(n);
    }
    return {};
}

Expected<void> await_exit(ChildProcess::State& child) {
    if (WaitForSingleObject(child.process.get(), INFINITE) == WAIT_FAILED) {
        return Unexpected(last_os_error());
    }
    return {};
}

Expected<bool> await_exit_within(ChildProcess::State& child, std::chrono::nanoseconds limit) {
    // A limit too long to add to the clock's time is one without end.
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = limit < std::chrono::steady_clock::time_point::max() - now
                              ? now + limit
                              : std::chrono::steady_clock::time_point::max();
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // In pieces shorter than INFINITE, which a wait would take for no limit at all.
        const DWORD wait = static_cast<DWORD>(
            std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 24 * 60 * 60 * 1000));
        const DWORD result = WaitForSingleObject(child.process.get(), wait);
        if (result == WAIT_OBJECT_0) return true;
        if (result == WAIT_FAILED) return Unexpected(last_os_error());
        if (left.count() <= 0 || std::chrono::steady_clock::now() >= deadline) return false;
    }
}

Expected<ExitStatus> reap(ChildProcess::State& child) {
    DWORD code = 0;
    if (!GetExitCodeProcess(child.process.get(), &code)) return Unexpected(last_os_error());
    ExitStatus status;
    status.code = code;
    return status;
}

// The open process handle names this child alone, whatever became of its id; its job holds what
// it started.
void signal_end(ChildProcess::State& child) {
    TerminateProcess(child.process.get(), 1);
    end_what_it_left(child);
}

bool child_is_gone(const IoError&) { return false; }

void prepare_to_run_children() {}

void end_what_it_left(ChildProcess::State& child) {
    if (child.job.valid()) TerminateJobObject(child.job.get(), 1);
}

void end_returned_processes() {}

namespace {

// A job that ends every process in it once its last handle is closed: the child's, so that what
// the child starts goes with it even when this process dies.
Handle make_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
        job.close();
    }
    return job;
}

}  // namespace

Expected<SpawnedChild> spawn_child(const std::string& program, const std::vector<std::string>& args,
                                   const std::vector<EnvChange>& env_changes) {
    const auto wide_program = wtf8_to_wide(program);
    if (!wide_program || wide_program->empty() || wide_program->find(L'\0') != std::wstring::npos) {
        return Unexpected(invalid_input("invalid program path: " + program));
    }
    auto line = command_line(*wide_program, args);
    if (!line) return Unexpected(line.error());
    auto env = environment_block(env_changes);
    if (!env) return Unexpected(env.error());

    Handle stdin_read, stdin_write, stdout_read, stdout_write, stderr_read, stderr_write;
    if (Expected<void> s = make_pipe(stdin_read, stdin_write, true); !s)
        return Unexpected(s.error());
    if (Expected<void> s = make_pipe(stdout_read, stdout_write, false); !s)
        return Unexpected(s.error());
    if (Expected<void> s = make_pipe(stderr_read, stderr_write, false); !s)
        return Unexpected(s.error());

    HANDLE inherited[] = {stdin_read.get(), stdout_write.get(), stderr_write.get()};
    HandleListAttribute attribute;
    if (Expected<void> s = attribute.init(inherited, 3); !s) return Unexpected(s.error());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = stdin_read.get();
    startup.StartupInfo.hStdOutput = stdout_write.get();
    startup.StartupInfo.hStdError = stderr_write.get();
    startup.lpAttributeList = attribute.get();

    // A path is started as given, or with ".exe" added when it names no file and has no
    // extension; a bare name is searched for as the system does (with ".exe").
    const bool is_path = wide_program->find_first_of(L"\\/:") != std::wstring::npos;
    std::wstring application = *wide_program;
    if (is_path && !names_a_file(application)) {
        const auto name_start = application.find_last_of(L"\\/:") + 1;
        const std::wstring with_suffix = application + L".exe";
        if (application.find(L'.', name_start) == std::wstring::npos && names_a_file(with_suffix)) {
            application = with_suffix;
        }
    }
    // Started and recorded under one lock, so that an early end of the process finds it.
    live::CreationLock creation;
    if (creation.ending()) return Unexpected(live::ending_error());
    PROCESS_INFORMATION info{};
    const std::wstring form = application_form(application);
    const DWORD refused =
        create_process(is_path ? form.c_str() : nullptr, line.value(), env.value(), startup, info);
    if (refused != ERROR_SUCCESS) return Unexpected(start_error(program, application, refused));
    auto state = std::make_shared<ChildProcess::State>();
    state->id = info.dwProcessId;
    state->process = Handle(info.hProcess);
    // Put in its job before it runs, so that everything it starts is in the job too. Where the
    // system refuses a job, the child runs without one and what it starts is not ended with it.
    state->job = make_job();
    if (state->job.valid() && !AssignProcessToJobObject(state->job.get(), info.hProcess)) {
        state->job.close();
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    creation.add_child(state);
    SpawnedChild child;
    child.process = ChildProcess(std::move(state));
    child.stdin_pipe = PipeWriter(std::move(stdin_write));
    auto stop = std::make_shared<ReadStop>();
    child.stdout_pipe = PipeReader(std::move(stdout_read), stop);
    child.stderr_pipe = PipeReader(std::move(stderr_read), stop);
    return child;
}

}  // namespace platform
