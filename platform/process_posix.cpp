// Child processes on POSIX: posix_spawn (its cost does not grow with the parent's memory, unlike
// fork), pipes created close-on-exec so that the child inherits only the three ends it is given.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

int as_fd(std::intptr_t handle) { return static_cast<int>(handle); }

void close_fd(std::intptr_t& handle) {
    if (handle >= 0) ::close(as_fd(handle));
    handle = -1;
}

// A pipe whose two ends are close-on-exec and never take the numbers 0 to 2, so that placing an
// end on a standard stream in the child always makes a fresh, inheritable descriptor.
Expected<void> make_pipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return Unexpected(last_os_error());
    for (int k = 0; k < 2; ++k) {
        if (ends[k] > 2) continue;
        const int moved = ::fcntl(ends[k], F_DUPFD_CLOEXEC, 3);
        const int saved = errno;
        ::close(ends[k]);
        ends[k] = moved;
        if (moved < 0) {
            if (ends[1 - k] >= 0) ::close(ends[1 - k]);
            ends[0] = ends[1] = -1;
            return Unexpected(IoError::from_os(saved));
        }
    }
    return {};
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

PipeWriter::PipeWriter(PipeWriter&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
PipeWriter& PipeWriter::operator=(PipeWriter&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}
PipeWriter::~PipeWriter() { close(); }
void PipeWriter::close() { close_fd(handle_); }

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
        const ssize_t n = ::write(as_fd(handle_), bytes.data(), bytes.size());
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

PipeReader::PipeReader(PipeReader&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
    if (this != &other) {
        close_fd(handle_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}
PipeReader::~PipeReader() { close_fd(handle_); }

Expected<ByteBuffer> PipeReader::read_to_end() {
    // Large reads straight into a block that grows without copying what it holds.
    constexpr std::size_t read_size = 1024 * 1024;
    ByteBuffer bytes;
    for (;;) {
        const ssize_t n = ::read(as_fd(handle_), bytes.room_for(read_size), read_size);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Unexpected(last_os_error());
        }
        bytes.commit(static_cast<std::size_t>(n));
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}
ChildProcess::~ChildProcess() { kill(); }

Expected<ExitStatus> ChildProcess::wait() {
    int raw = 0;
    for (;;) {
        const pid_t r = ::waitpid(static_cast<pid_t>(handle_), &raw, 0);
        if (r >= 0) break;
        if (errno != EINTR) return Unexpected(last_os_error());
    }
    handle_ = -1;
    ExitStatus status;
    if (WIFEXITED(raw)) status.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    return status;
}

void ChildProcess::kill() {
    if (handle_ < 0) return;
    ::kill(static_cast<pid_t>(handle_), SIGKILL);
    (void)wait();
    handle_ = -1;
}

Expected<SpawnedChild> spawn_child(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<EnvChange>& env_changes) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {in, out, err}) {
            for (int k = 0; k < 2; ++k) {
                if (p[k] >= 0) ::close(p[k]);
            }
        }
    };
    for (int* p : {in, out, err}) {
        if (Expected<void> made = make_pipe(p); !made) {
            IoError error = made.error();
            close_all();
            return Unexpected(error);
        }
    }
    widen_pipe(out[0]);
    widen_pipe(err[0]);

    std::vector<std::string> argv_text;
    argv_text.reserve(args.size() + 1);
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = child_environment(env_changes);
    std::vector<char*> argv = pointers_to(argv_text);
    std::vector<char*> envp = pointers_to(env_text);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    close_other_descriptors(&actions);

    // The child starts with no blocked signals and the default action for SIGPIPE, whatever
    // this process does with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc =
        ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return Unexpected(IoError::from_os(rc));
    }
    return SpawnedChild{ChildProcess(pid), PipeWriter(in[1]), PipeReader(out[0]),
                        PipeReader(err[0])};
}

}  // namespace platform
