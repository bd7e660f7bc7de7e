// Child processes: started with arguments, a changed copy of the environment and three pipes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "platform/handle.h"
#include "platform/io_error.h"
#include "platform/thread.h"

namespace platform {

struct ExitStatus {
    std::optional<std::uint32_t> code;  // the exit code of a normal exit
    std::optional<int> signal;          // POSIX: the signal that ended the process

    bool success() const { return code && *code == 0; }
};

// One change to the child's environment: set the variable, or remove it (no value). Names are
// compared as the platform compares environment names.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

// The parent's end of the child's standard input.
class PipeWriter {
  public:
    PipeWriter() = default;
    explicit PipeWriter(Handle handle) : handle_(std::move(handle)) {}

    Expected<void> write_all(std::string_view bytes);
    void close() { handle_.close(); }

  private:
    Handle handle_;
};

// Lets one thread end the reads of others early: shared by the readers of one child.
struct ReadStop;

// What a bounded read kept: at most its bound, and whether more came.
struct BoundedBytes {
    ByteBuffer bytes;
    bool past_bound = false;  // more than the bound came; the rest was not read
};

// The parent's end of the child's standard output or standard error.
class PipeReader {
  public:
    PipeReader() = default;
    explicit PipeReader(Handle handle, std::shared_ptr<ReadStop> stop = nullptr)
        : handle_(std::move(handle)), stop_(std::move(stop)) {}

    // Reads until the other end is closed, or until stop() is called, and gives what was read.
    Expected<ByteBuffer> read_to_end();
    // The same, but reads no further once more than `bound` bytes have come: the first `bound`
    // are kept, and so is no more memory than they need.
    Expected<BoundedBytes> read_at_most(std::size_t bound);
    // Reads as read_at_most does, into `into`, whose block and content grow only while `guard`
    // is held: another thread that holds `guard` may copy what `into` holds at any moment.
    Expected<void> read_at_most_into(std::size_t bound, BoundedBytes& into, std::mutex& guard);
    // Ends a read under way on another thread, and every later one, of every reader that shares
    // this one's stop (a reader made without a stop reads on to the end), and returns once none
    // of them reads any more. It may be called from any thread but a reader's own.
    void stop();

  private:
    Handle handle_;
    std::shared_ptr<ReadStop> stop_;
};

// Readies this process to run children, whatever its parent left it with: SIGCHLD gets its default
// action back (left ignored, it makes the system reap every child itself, so that no exit status
// could be waited for), and, on Linux, processes whose parent ends while they run come back to
// this process rather than to the system, so that a child's leftovers can be ended wherever they
// went (a new session, say); the list of its main thread's children, where they come back, is
// kept open from then on. A process that runs children by other means than spawn_child must
// not call it: what it did not start through spawn_child counts as left over. Nothing on Windows,
// where a child's job holds what it starts.
void prepare_to_run_children();

// A started child. One that is dropped (destroyed, or assigned over) before it has been waited
// for is killed and reaped, on every OS: no child outlives the owner that lost track of it. Its
// id is never signalled once the child has been reaped, so a signal can never reach another
// process that was given the same id; and an early end of the process kills and reaps it too
// (see early_end.h). Every process the child started goes with it: once it has exited, what is
// still running of its process group (POSIX) or job (Windows) is killed before it is reaped, and
// so is every process that came back to this one (see prepare_to_run_children).
class ChildProcess {
  public:
    struct State;  // shared with the early end, which may end the child from another thread

    ChildProcess() = default;
    explicit ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ChildProcess(ChildProcess&& other) noexcept = default;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    // The OS's id of the child; 0 once it has been reaped.
    std::uint32_t id() const;
    // Waits, with no time limit, for the child to exit, ends what it left running, and reaps it.
    Expected<ExitStatus> wait();
    // Waits, with no time limit, for the child to exit, and leaves it unreaped, with what it
    // started still running: wait() then collects it at once.
    Expected<void> wait_for_exit();
    // The same, but waits `limit` at most: whether the child exited meanwhile.
    Expected<bool> wait_for_exit(std::chrono::nanoseconds limit);
    // Ends the child unless it has been reaped; it may be called from any thread, also while
    // another waits for the child. The child is not reaped here.
    void terminate();
    // Ends a child that has not been reaped, and reaps it; does nothing after wait().
    void kill();

  private:
    std::shared_ptr<State> state_;
};

struct SpawnedChild {
    ChildProcess process;
    PipeWriter stdin_pipe;
    PipeReader stdout_pipe;
    PipeReader stderr_pipe;
};

// Starts `program` with `args` (not including the program itself). The child's environment is
// the current one with `env_changes` applied in order; it inherits the current directory and
// only the three pipe ends. On POSIX the first call gives SIGURG an action that does nothing, by
// which PipeReader::stop interrupts a read: a SIGURG from outside then interrupts a call in some
// thread (EINTR) instead of being ignored.
Expected<SpawnedChild> spawn_child(const std::string& program, const std::vector<std::string>& args,
                                   const std::vector<EnvChange>& env_changes);

// How long the outputs of a child that has exited may stay open by default: a process it
// started that still holds one of them past this is a fault of the child's (a reader of its
// output would wait for as long as that process lives), and is ended.
inline constexpr std::chrono::milliseconds OUTPUT_GRACE_AFTER_EXIT{2000};

// How much of each output of a child is kept by default: far more than a hook prints, and as
// much as the drain benchmark's child writes. A child that writes more to one output is ended,
// so that no child can make this process's memory grow without end.
inline constexpr std::size_t OUTPUT_BOUND = std::size_t{64} << 20;

// What a child may do before communicate ends it, with all it started.
struct RunLimits {
    // How long the child may take to exit; none: as long as it runs.
    std::optional<std::chrono::nanoseconds> time_limit = std::nullopt;
    // The most of each output that is kept; a child that writes more to one is ended.
    std::size_t output_bound = OUTPUT_BOUND;
    // How long its outputs may stay open once it has exited; and, once what it left has been
    // ended, how long they may take to close (a second at most) before they are read no further.
    std::chrono::nanoseconds output_grace = OUTPUT_GRACE_AFTER_EXIT;
};

// Why communicate ended a child that had not exited by itself.
enum class Cutoff {
    none,          // it exited by itself
    time_limit,    // it had not exited when the time limit passed
    stdout_bound,  // it wrote more than the output bound to its standard output
    stderr_bound,  // to its standard error
};

// Everything a finished child left: its exit status and what it wrote to its two outputs.
struct ChildOutput {
    ExitStatus status;
    ByteBuffer stdout_bytes;
    ByteBuffer stderr_bytes;
    // The child had exited, but one of its outputs was still held open by a process it started
    // when the output grace had passed: what it had written until that process was ended is
    // kept.
    bool output_held_open = false;
    // What ended the child first, if it did not exit by itself: what it had written until then
    // is kept (at most the bound of each output), and its status is that of the ended child.
    Cutoff cutoff = Cutoff::none;
};

// What communicate has read so far of a child's two outputs, for another thread to look at while
// the child runs: what a run that is stopped keeps of the launch it cut short, say. Made by the
// caller, given to one communicate, and shared with whoever looks, for as long as they need it.
class RunningOutputs {
  public:
    struct SoFar {
        std::string stdout_bytes;
        std::string stderr_bytes;
        // communicate has returned the outputs, which are in its result now and no longer here.
        bool returned = false;
    };
    // Copies of what has been read of each output until now. Throws std::bad_alloc.
    SoFar so_far() const;
    // Whether communicate has returned the outputs (see SoFar::returned).
    bool returned() const;

  private:
    friend class OutputsOfARun;  // communicate's side
    mutable std::mutex mutex_;   // held while a reader grows what it keeps, and while it is copied
    BoundedBytes stdout_;
    BoundedBytes stderr_;
    bool returned_ = false;
};

// Starts one helper thread; it may throw to abandon the run.
using ThreadStarter = std::function<Thread(std::string name, std::function<void()> body)>;

// Runs a started child to its end. Three helper threads from `start_thread` write `input` to its
// standard input and close it, and drain standard output and standard error, all at the same
// time, so that neither side can stall on a full pipe. Once the child has exited, its outputs
// have the output grace of `limits` to end; then what it left running is ended (see
// ChildProcess), and an output still open after that is read no further. A child that outlasts
// the time limit, or writes more than the output bound to one output, is ended at once with all
// it started, the same way, and what it wrote until then is kept (see ChildOutput::cutoff).
// A failed write (the child stopped reading) is ignored; a failed read of an output is an error
// (standard output's is returned before standard error's, both before a failed wait's).
// When `start_thread` throws, the child is killed and the threads already started are joined
// before the exception leaves. With `running`, the readers keep what they read there, where
// another thread may copy it at any moment, until communicate returns it.
Expected<ChildOutput> communicate(SpawnedChild child, std::string_view input,
                                  const ThreadStarter& start_thread, const RunLimits& limits = {},
                                  RunningOutputs* running = nullptr);

// spawn_child with the program and arguments of `command` (the program first), then communicate.
Expected<ChildOutput> run_child(const std::vector<std::string>& command,
                                const std::vector<EnvChange>& env_changes, std::string_view input,
                                const ThreadStarter& start_thread, const RunLimits& limits = {},
                                RunningOutputs* running = nullptr);

}  // namespace platform
