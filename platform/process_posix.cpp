// Child processes on POSIX: posix_spawn (its cost does not grow with the parent's memory, unlike
// fork), pipes created close-on-exec so that the child inherits only the three ends it is given.
// Beyond plain POSIX: pipe2, and where they exist Linux's F_SETPIPE_SZ, process descriptors
// (pidfd_open), child subreapers (prctl) with the children lists of /proc, and the GNU C
// library's posix_spawn_file_actions_addclosefrom_np.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/detail/child_state.h"
#include "platform/detail/live_resources.h"
#include "platform/fs.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

struct Pipe {
    Handle read;
    Handle write;
};

// A pipe whose two ends are close-on-exec and never take the numbers 0 to 2, so that placing an
// end on a standard stream in the child always makes a fresh, inheritable descriptor.
Expected<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return Unexpected(last_os_error());
    Pipe pipe{Handle(ends[0]), Handle(ends[1])};
    for (Handle* end : {&pipe.read, &pipe.write}) {
        if (end->get() > 2) continue;
        const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
        if (moved < 0) return Unexpected(last_os_error());
        end->reset(moved);
    }
    return pipe;
}

// Larger pipes for the outputs mean fewer, larger reads of a chatty child; a refusal is harmless.
// A reader widens its pipe once the output proves large, so that a small one costs nothing more.
void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
    (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
    (void)fd;
#endif
}

// Only the three pipe ends reach the child, even where another library left a descriptor open
// without close-on-exec.
void close_other_descriptors(posix_spawn_file_actions_t* actions) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(actions, 3);
#else
    (void)actions;
#endif
}

// The current environment with the changes applied in order; a later change to a name wins.
std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    for (const EnvChange& change : changes) {
        const std::string prefix = change.name + "=";
        std::erase_if(entries, [&](const std::string& e) {
            return e.compare(0, prefix.size(), prefix) == 0;
        });
        if (change.value) entries.push_back(prefix + *change.value);
    }
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Expected<void> PipeWriter::write_all(std::string_view bytes) {
    // A write to a pipe nobody reads raises SIGPIPE, which would end the whole process: block it
    // on this thread while writing, and take back a signal the write raised.
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    Expected<void> status;
    while (!bytes.empty()) {
        const ssize_t n = ::write(handle_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            status = Unexpected(last_os_error());
            if (errno == EPIPE && !was_pending) {
                const timespec no_wait{};
                while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
                }
            }
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

// A stop sets `stopped`, then interrupts every reader still listed with READ_STOP_SIGNAL until
// none is left: a reader blocks in a plain read, with nothing to poll beside its pipe, and a
// signal that comes just before its read begins is sent again.
struct ReadStop {
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::vector<pthread_t> readers;  // the threads reading now
};

namespace {

// The signal that interrupts a reader's read: its action does nothing and is installed without
// SA_RESTART, so that the read returns with EINTR. SIGURG, whose default action is to ignore it,
// so that one sent from outside does no more than interrupt a call.
constexpr int READ_STOP_SIGNAL = SIGURG;

void do_nothing(int) {}

// Installs the action once, before the first child starts (see spawn_child).
void prepare_read_stops() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = do_nothing;
        sigemptyset(&action.sa_mask);
        return ::sigaction(READ_STOP_SIGNAL, &action, nullptr) == 0;
    }();
    (void)installed;
}

// Lists the calling thread among the readers that a stop interrupts, with READ_STOP_SIGNAL
// unblocked, for as long as it reads.
class ReadingThread {
  public:
    explicit ReadingThread(ReadStop* stop) : stop_(stop) {
        if (stop_ == nullptr) return;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &previous_);
        if (sigismember(&previous_, READ_STOP_SIGNAL) == 1) {
            sigset_t signal;
            sigemptyset(&signal);
            sigaddset(&signal, READ_STOP_SIGNAL);
            ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
            unblocked_ = true;
        }
        const std::lock_guard lock(stop_->mutex);
        stop_->readers.push_back(::pthread_self());
    }
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;
    ~ReadingThread() {
        if (stop_ == nullptr) return;
        {
            const std::lock_guard lock(stop_->mutex);
            std::erase_if(stop_->readers, [](pthread_t reader) {
                return ::pthread_equal(reader, ::pthread_self());
            });
        }
        if (unblocked_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    bool stopped() const { return stop_ != nullptr && stop_->stopped.load(); }

  private:
    ReadStop* stop_;
    sigset_t previous_{};
    bool unblocked_ = false;
};

}  // namespace

void PipeReader::stop() {
    if (!stop_) return;
    stop_->stopped = true;
    for (;;) {
        {
            const std::lock_guard lock(stop_->mutex);
            if (stop_->readers.empty()) return;
            for (const pthread_t reader : stop_->readers) ::pthread_kill(reader, READ_STOP_SIGNAL);
        }
        ::usleep(1000);
    }
}

Expected<void> PipeReader::read_at_most_into(std::size_t bound, BoundedBytes& kept,
                                             std::mutex& guard) {
    // Reads straight into a block that grows without copying what it holds. A read fills the
    // room the block has left; once that is nearly gone, the block grows by as much as it holds
    // (64 KiB at first, at most 1 MiB at a time), so that a small output costs one small block
    // and a large one is read in large pieces. The block never grows past the bound; once it
    // holds that much, one more byte says that the output goes past it. The read itself fills
    // room past the content, which no copy looks at, so only the growth takes the guard.
    constexpr std::size_t least_read = 64 * 1024;
    constexpr std::size_t most_read = 1024 * 1024;
    ByteBuffer& bytes = kept.bytes;
    const ReadingThread reading(stop_.get());
    for (;;) {
        if (reading.stopped()) return {};
        const std::size_t room = bound - bytes.size();
        ssize_t n = 0;
        if (room == 0) {
            char beyond = 0;
            n = ::read(handle_.get(), &beyond, 1);
            if (n > 0) {
                const std::lock_guard lock(guard);
                kept.past_bound = true;
                return {};
            }
        } else {
            const std::size_t wanted = std::clamp(bytes.size(), least_read, most_read);
            const std::size_t read_size =
                std::min(bytes.spare() >= wanted / 2 ? bytes.spare() : wanted, room);
            const bool small = bytes.size() < least_read;
            char* into = nullptr;
            {
                const std::lock_guard lock(guard);
                into = bytes.room_for(read_size, bound);
            }
            n = ::read(handle_.get(), into, read_size);
            if (n > 0) {
                const std::lock_guard lock(guard);
                bytes.commit(static_cast<std::size_t>(n));
            }
            if (small && bytes.size() >= least_read) widen_pipe(handle_.get());
        }
        if (n == 0) return {};
        if (n < 0 && errno != EINTR) return Unexpected(last_os_error());
    }
}

Expected<void> await_exit(ChildProcess::State& child) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(child.id), &info, WEXITED | WNOWAIT) == 0) return {};
        if (errno != EINTR) return Unexpected(last_os_error());
    }
}

namespace {

// Whether the child has exited, without reaping it and without waiting.
Expected<bool> has_exited(const ChildProcess::State& child) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(child.id), &info, WEXITED | WNOWAIT | WNOHANG) == 0)
            return info.si_pid != 0;
        if (errno != EINTR) return Unexpected(last_os_error());
    }
}

// Milliseconds for poll from `left`, rounded up so that a wait never ends before its time.
int poll_timeout(std::chrono::nanoseconds left) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 24 * 60 * 60 * 1000));
}

// Linux's process descriptor of the child, which becomes readable when it exits; an invalid
// handle where the system has none.
Handle process_descriptor(const ChildProcess::State& child) {
#ifdef SYS_pidfd_open
    return Handle(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(child.id), 0)));
#else
    (void)child;
    return Handle();
#endif
}

}  // namespace

Expected<bool> await_exit_within(ChildProcess::State& child, std::chrono::nanoseconds limit) {
    // A limit too long to add to the clock's time is one without end.
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = limit < std::chrono::steady_clock::time_point::max() - now
                              ? now + limit
                              : std::chrono::steady_clock::time_point::max();
    const Handle exit_event = process_descriptor(child);
    // Without a process descriptor, the child is looked at with pauses that grow to 50 ms.
    std::chrono::nanoseconds pause = std::chrono::milliseconds(1);
    for (;;) {
        const Expected<bool> exited = has_exited(child);
        if (!exited || exited.value()) return exited;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) return false;
        if (exit_event.valid()) {
            pollfd watched{exit_event.get(), POLLIN, 0};
            if (::poll(&watched, 1, poll_timeout(left)) < 0 && errno != EINTR)
                return Unexpected(last_os_error());
        } else {
            const auto nap = std::min<std::chrono::nanoseconds>(pause, left);
            const timespec time{static_cast<time_t>(nap.count() / 1000000000),
                                static_cast<long>(nap.count() % 1000000000)};
            ::nanosleep(&time, nullptr);
            pause = std::min<std::chrono::nanoseconds>(pause * 2, std::chrono::milliseconds(50));
        }
    }
}

Expected<ExitStatus> reap(ChildProcess::State& child) {
    int raw = 0;
    for (;;) {
        if (::waitpid(static_cast<pid_t>(child.id), &raw, 0) >= 0) break;
        if (errno != EINTR) return Unexpected(last_os_error());
    }
    ExitStatus status;
    if (WIFEXITED(raw)) status.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    return status;
}

namespace {

// Whether processes whose parent ends come back to this one (prepare_to_run_children).
std::atomic<bool> processes_come_back{false};

// The numbers in `text`, separated by anything else.
std::vector<pid_t> numbers_in(std::string_view text) {
    std::vector<pid_t> numbers;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at != end) {
        pid_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error == std::errc()) {
            numbers.push_back(value);
            at = next;
        } else {
            ++at;
        }
    }
    return numbers;
}

// The names of the entries of a /proc directory that are numbers.
std::vector<pid_t> numbered_entries(const char* directory) {
    std::vector<pid_t> numbers;
    DIR* listing = ::opendir(directory);
    if (listing == nullptr) return numbers;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        pid_t value = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
        if (error == std::errc() && end == name.data() + name.size()) numbers.push_back(value);
    }
    ::closedir(listing);
    return numbers;
}

// The list of the children of this process's main thread, kept open from
// prepare_to_run_children on; -1 where the system keeps no such lists. A process that comes back
// is given to the first thread of this process that is not ending, the main thread as long as it
// runs: so this list holds every process that came back, beside the main thread's own children.
std::atomic<int> main_thread_children{-1};

// Opens that list, by this process's number as the mounted /proc counts it, on a descriptor above
// the standard ones.
void open_main_thread_children() {
    char self[32] = {};
    const ssize_t length = ::readlink("/proc/self", self, sizeof self - 1);
    if (length <= 0) return;
    const std::string number(self, static_cast<std::size_t>(length));
    Handle list(::open(("/proc/" + number + "/task/" + number + "/children").c_str(),
                       O_RDONLY | O_CLOEXEC));
    if (list.valid() && list.get() <= 2) list.reset(::fcntl(list.get(), F_DUPFD_CLOEXEC, 3));
    if (list.valid()) main_thread_children = list.release();
}

// Whether a process may have come back: false only when the main thread's list says that it has
// no child at all, which one read of its first byte tells.
bool some_may_have_come_back() {
    const int list = main_thread_children.load();
    if (list < 0) return true;
    char first = 0;
    return ::pread(list, &first, 1, 0) != 0;
}

// The processes that may have come back: the children of the main thread, or, where the system
// keeps no lists of children, every process whose parent is this one.
std::vector<pid_t> returned_candidates() {
    if (const int list = main_thread_children.load(); list >= 0) {
        std::string text(4096, '\0');
        for (;;) {
            const ssize_t n = ::pread(list, text.data(), text.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;  // the scan of every process below finds them
            if (static_cast<std::size_t>(n) < text.size()) {
                text.resize(static_cast<std::size_t>(n));
                return numbers_in(text);
            }
            text.resize(text.size() * 2);
        }
    }
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    for (const pid_t pid : numbered_entries("/proc")) {
        // "pid (name) state ppid ...": the name may hold any bytes, so the fields are counted
        // from the last parenthesis.
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        const std::vector<pid_t> fields = numbers_in(std::string_view(stat).substr(close + 1, 32));
        if (!fields.empty() && fields.front() == self) children.push_back(pid);
    }
    return children;
}

}  // namespace

void prepare_to_run_children() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGCHLD, &default_action, nullptr);
#ifdef PR_SET_CHILD_SUBREAPER
    if (!processes_come_back && ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0) {
        open_main_thread_children();
        processes_come_back = true;
    }
#endif
}

void end_what_it_left(ChildProcess::State& child) {
    ::kill(-static_cast<pid_t>(child.id), SIGKILL);
}

void end_returned_processes() {
    if (!processes_come_back) return;
    // One sweep at a time, so that no two reap the same process and no id is signalled after
    // another sweep reaped it.
    static std::mutex* const sweep = new std::mutex;
    const std::lock_guard one_at_a_time(*sweep);
    // Most launches leave nothing: then the main thread has no child, and nothing more is read.
    while (some_may_have_come_back()) {
        std::vector<pid_t> ended;
        {
            // No child is being started meanwhile, so every child not recorded came back.
            const live::CreationLock creation;
            for (const pid_t pid : returned_candidates()) {
                if (creation.is_child(static_cast<std::uint32_t>(pid))) continue;
                // Still a child of this process, unreaped: the id cannot be another's.
                ::kill(pid, SIGKILL);
                ended.push_back(pid);
            }
        }
        if (ended.empty()) return;
        // Ending one may bring its own children back: the sweep goes on until none is left.
        for (const pid_t pid : ended) {
            int raw = 0;
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

// The child leads a process group of its own (see spawn_child), and the whole group is ended:
// a process the child started holds the pipes open too, and would keep a reader waiting. The
// group's id stays the child's until the child is reaped, which the caller has not done yet.
void signal_end(ChildProcess::State& child) {
    ::kill(-static_cast<pid_t>(child.id), SIGKILL);
    ::kill(static_cast<pid_t>(child.id), SIGKILL);
}

bool child_is_gone(const IoError& error) {
    return error.shape == IoError::Shape::os && error.code == ECHILD;
}

Expected<SpawnedChild> spawn_child(const std::string& program, const std::vector<std::string>& args,
                                   const std::vector<EnvChange>& env_changes) {
    Expected<Pipe> in = make_pipe();
    if (!in) return Unexpected(in.error());
    Expected<Pipe> out = make_pipe();
    if (!out) return Unexpected(out.error());
    Expected<Pipe> err = make_pipe();
    if (!err) return Unexpected(err.error());
    prepare_read_stops();
    auto stop = std::make_shared<ReadStop>();

    std::vector<std::string> argv_text;
    argv_text.reserve(args.size() + 1);
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = child_environment(env_changes);
    std::vector<char*> argv = pointers_to(argv_text);
    std::vector<char*> envp = pointers_to(env_text);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.value().read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.value().write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.value().write.get(), 2);
    close_other_descriptors(&actions);

    // The child starts with no blocked signals and the default action for SIGPIPE, whatever
    // this process does with them (the stop signals, blocked in every thread while a run's
    // clean-up watches for them, among them).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    // It also leads a process group of its own, so that ending it ends what it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // Started and recorded under one lock, so that an early end of the process finds it.
    live::CreationLock creation;
    int rc = EINTR;
    pid_t pid = -1;
    if (!creation.ending()) {
        rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (creation.ending()) return Unexpected(live::ending_error());
    if (rc != 0) return Unexpected(IoError::from_os(rc));
    auto state = std::make_shared<ChildProcess::State>();
    state->id = static_cast<std::uint32_t>(pid);
    creation.add_child(state);
    // The child's ends are closed here with the rest of the pipes; the parent keeps its own.
    return SpawnedChild{ChildProcess(std::move(state)), PipeWriter(std::move(in.value().write)),
                        PipeReader(std::move(out.value().read), stop),
                        PipeReader(std::move(err.value().read), stop)};
}

}  // namespace platform
