// Child processes on POSIX: posix_spawn (its cost does not grow with the parent's memory, unlike
// fork), pipes created close-on-exec so that the child inherits only the three ends it is given.
// Beyond plain POSIX: pipe2 and Linux's eventfd, and where they exist Linux's F_SETPIPE_SZ, child
// subreapers (prctl) with the children lists of /proc, and the GNU C library's
// posix_spawn_file_actions_addclosefrom_np.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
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

// An event that, once set, stays readable: every reader that shares it polls it beside its pipe.
struct ReadStop {
    Handle event;
};

void PipeReader::stop() {
    if (!stop_) return;
    const std::uint64_t one = 1;
    while (::write(stop_->event.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

namespace {

// Waits until the pipe can be read (or has ended) or the stop is set; false once it is set.
Expected<bool> readable_before_stop(int pipe, const ReadStop* stop) {
    if (stop == nullptr) return true;
    pollfd watched[2] = {{pipe, POLLIN, 0}, {stop->event.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) >= 0) break;
        if (errno != EINTR) return Unexpected(last_os_error());
    }
    return watched[1].revents == 0;
}

}  // namespace

Expected<ByteBuffer> PipeReader::read_to_end() {
    // Reads straight into a block that grows without copying what it holds. A read fills the
    // room the block has left; once that is nearly gone, the block grows by as much as it holds
    // (64 KiB at first, at most 1 MiB at a time), so that a small output costs one small block
    // and a large one is read in large pieces.
    constexpr std::size_t least_read = 64 * 1024;
    constexpr std::size_t most_read = 1024 * 1024;
    ByteBuffer bytes;
    for (;;) {
        const std::size_t wanted = std::clamp(bytes.size(), least_read, most_read);
        const std::size_t read_size = bytes.spare() >= wanted / 2 ? bytes.spare() : wanted;
        const Expected<bool> readable = readable_before_stop(handle_.get(), stop_.get());
        if (!readable) return Unexpected(readable.error());
        if (!readable.value()) return bytes;
        const ssize_t n = ::read(handle_.get(), bytes.room_for(read_size), read_size);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Unexpected(last_os_error());
        }
        bytes.commit(static_cast<std::size_t>(n));
    }
}

Expected<void> await_exit(ChildProcess::State& child) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(child.id), &info, WEXITED | WNOWAIT) == 0) return {};
        if (errno != EINTR) return Unexpected(last_os_error());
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

// The ids of this process's children: from each thread's list of its children, or, where the
// system keeps no such lists, from every process whose parent is this one.
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    bool listed = true;
    for (const pid_t thread : numbered_entries("/proc/self/task")) {
        const std::string task = "/proc/self/task/" + std::to_string(thread);
        const Expected<std::string> list = read_file(task + "/children");
        if (list) {
            const std::vector<pid_t> ids = numbers_in(list.value());
            children.insert(children.end(), ids.begin(), ids.end());
        } else if (list.error().kind == ErrorKind::NotFound && ::access(task.c_str(), F_OK) == 0) {
            listed = false;  // the thread is there, its list is not: the system keeps none
            break;
        }
    }
    if (listed) return children;
    children.clear();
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
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0) processes_come_back = true;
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
    for (;;) {
        std::vector<pid_t> ended;
        {
            // No child is being started meanwhile, so every child not recorded came back.
            const live::CreationLock creation;
            for (const pid_t pid : own_children()) {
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
    widen_pipe(out.value().read.get());
    widen_pipe(err.value().read.get());
    auto stop = std::make_shared<ReadStop>();
    stop->event.reset(::eventfd(0, EFD_CLOEXEC));
    if (!stop->event.valid()) return Unexpected(last_os_error());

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
