// Running a started child to its end: the OS-independent part of the child-process facility.
#include "platform/process.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/detail/child_state.h"
#include "platform/detail/live_resources.h"

namespace platform {

namespace {

// Kills the child unless it has been waited for, and ends the reads of its outputs; declared
// after the helper threads, so that on the way out it runs before they are joined and no reader
// waits for output that never ends.
class KillUnlessWaited {
  public:
    explicit KillUnlessWaited(SpawnedChild& child) : child_(child) {}
    KillUnlessWaited(const KillUnlessWaited&) = delete;
    KillUnlessWaited& operator=(const KillUnlessWaited&) = delete;
    ~KillUnlessWaited() {
        child_.process.kill();
        child_.stdout_pipe.stop();
        child_.stderr_pipe.stop();
    }

  private:
    SpawnedChild& child_;
};

// Counts the helper threads that are done, for a wait with a time limit.
class DoneCount {
  public:
    void add_one() {
        {
            const std::lock_guard lock(mutex_);
            ++count_;
        }
        done_.notify_all();
    }
    // Whether `count` are done before `limit` has passed.
    bool wait_for(int count, std::chrono::nanoseconds limit) {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, limit, [&] { return count_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    int count_ = 0;
};

// How long the outputs of what a child left may take to close once it has been ended, at most:
// the processes are dead by then, unless the system refused to end one. A shorter output grace
// shortens it too.
constexpr std::chrono::milliseconds OUTPUT_END_AFTER_LEFTOVERS_ENDED{1000};

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill();
        state_ = std::move(other.state_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill(); }

std::uint32_t ChildProcess::id() const {
    if (!state_) return 0;
    const std::lock_guard lock(state_->mutex);
    return state_->reaped ? 0 : state_->id;
}

namespace {

auto no_child() {
    return Unexpected(IoError::with_message(ErrorKind::InvalidInput, "no child to wait for"));
}

}  // namespace

Expected<ExitStatus> ChildProcess::wait() {
    if (!state_) return no_child();
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->reaped) return no_child();
    }
    const Expected<void> exited = await_exit(*state_);
    Expected<ExitStatus> status = no_child();
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->reaped) return no_child();  // an early end reaped it meanwhile
        if (!exited) {
            // Not reaped, so still this child's id, unless the OS says it is gone already.
            if (!child_is_gone(exited.error())) return Unexpected(exited.error());
            state_->reaped = true;
            status = Unexpected(exited.error());
        } else {
            end_what_it_left(*state_);
            status = reap(*state_);
            if (!status && !child_is_gone(status.error())) return status;
            state_->reaped = true;
        }
    }
    live::remove_child(state_.get());
    end_returned_processes();
    return status;
}

Expected<void> ChildProcess::wait_for_exit() {
    if (!state_) return no_child();
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->reaped) return no_child();
    }
    return await_exit(*state_);
}

Expected<bool> ChildProcess::wait_for_exit(std::chrono::nanoseconds limit) {
    if (!state_) return no_child();
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->reaped) return no_child();
    }
    return await_exit_within(*state_, limit);
}

void ChildProcess::terminate() {
    if (!state_) return;
    const std::lock_guard lock(state_->mutex);
    if (!state_->reaped) signal_end(*state_);
}

void ChildProcess::kill() {
    if (!state_) return;
    terminate();
    (void)wait();
}

Expected<BoundedBytes> PipeReader::read_at_most(std::size_t bound) {
    std::mutex unshared;
    BoundedBytes kept;
    if (Expected<void> read = read_at_most_into(bound, kept, unshared); !read) {
        return Unexpected(read.error());
    }
    return kept;
}

Expected<ByteBuffer> PipeReader::read_to_end() {
    Expected<BoundedBytes> read = read_at_most(SIZE_MAX);
    if (!read) return Unexpected(read.error());
    return std::move(read.value().bytes);
}

RunningOutputs::SoFar RunningOutputs::so_far() const {
    const std::lock_guard lock(mutex_);
    return {stdout_.bytes.str(), stderr_.bytes.str(), returned_};
}

bool RunningOutputs::returned() const {
    const std::lock_guard lock(mutex_);
    return returned_;
}

// communicate's side of RunningOutputs: the readers read into it, and communicate takes what
// they kept once they are done.
class OutputsOfARun {
  public:
    explicit OutputsOfARun(RunningOutputs& outputs) : outputs_(outputs) {}
    Expected<void> read(PipeReader& pipe, std::size_t bound, bool to_stdout) {
        return pipe.read_at_most_into(bound, to_stdout ? outputs_.stdout_ : outputs_.stderr_,
                                      outputs_.mutex_);
    }
    // Whether the reader of one output stopped at the bound; once that reader is done.
    bool past_bound(bool of_stdout) const {
        const std::lock_guard lock(outputs_.mutex_);
        return (of_stdout ? outputs_.stdout_ : outputs_.stderr_).past_bound;
    }
    // What the readers kept, taken out: from now on the outputs say they were returned.
    std::pair<ByteBuffer, ByteBuffer> take() {
        const std::lock_guard lock(outputs_.mutex_);
        outputs_.returned_ = true;
        return {std::move(outputs_.stdout_.bytes), std::move(outputs_.stderr_.bytes)};
    }

  private:
    RunningOutputs& outputs_;
};

namespace {

// What a helper thread that could not do its work leaves instead of its result.
IoError helper_error(const char* helper) {
    std::string text = std::string("the ") + helper + " thread ended by an exception";
    ErrorKind kind = ErrorKind::Other;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        kind = ErrorKind::OutOfMemory;
        text += ": out of memory";
    } catch (const std::exception& error) {
        text += std::string(": ") + error.what();
    } catch (...) {
    }
    return IoError::custom(kind, std::move(text));
}

}  // namespace

Expected<ChildOutput> communicate(SpawnedChild child, std::string_view input,
                                  const ThreadStarter& start_thread, const RunLimits& limits,
                                  RunningOutputs* running) {
    // What the readers keep, where the caller may look at it while they read.
    RunningOutputs unshared;
    OutputsOfARun outputs(running != nullptr ? *running : unshared);
    // An output counts as read only once its reader says so.
    Expected<void> out =
        Unexpected(IoError::custom(ErrorKind::Other, "the stdout-reader thread did not run"));
    Expected<void> err =
        Unexpected(IoError::custom(ErrorKind::Other, "the stderr-reader thread did not run"));
    DoneCount readers_done;
    // What ended the child first, when this run ended it; set before the child is ended.
    std::atomic<Cutoff> cutoff{Cutoff::none};
    const auto cut_off = [&child, &cutoff](Cutoff why) {
        Cutoff none = Cutoff::none;
        cutoff.compare_exchange_strong(none, why);
        child.process.terminate();
    };
    Thread writer, out_reader, err_reader;
    KillUnlessWaited kill_guard(child);

    // A reader that cannot read to the end ends the child, which would otherwise block for ever
    // on a pipe that no one reads any more; what it could not read makes the run's error. One
    // that reads past the bound ends it too, and keeps what came within the bound.
    const auto read_all = [&](PipeReader& pipe, Expected<void>& into, Cutoff past_bound,
                              const char* helper) {
        const bool of_stdout = past_bound == Cutoff::stdout_bound;
        try {
            into = outputs.read(pipe, limits.output_bound, of_stdout);
        } catch (...) {
            into = Unexpected(helper_error(helper));
        }
        if (!into) {
            child.process.terminate();
        } else if (outputs.past_bound(of_stdout)) {
            cut_off(past_bound);
        }
        readers_done.add_one();
    };
    bool writer_failed = false;
    writer = start_thread("stdin-writer", [&child, &writer_failed, input] {
        // The child may exit without reading: the write error is of no interest. Standard input
        // is closed whatever happens, so that the child sees its end.
        try {
            (void)child.stdin_pipe.write_all(input);
        } catch (...) {
            writer_failed = true;
        }
        child.stdin_pipe.close();
    });
    out_reader = start_thread("stdout-reader", [&] {
        read_all(child.stdout_pipe, out, Cutoff::stdout_bound, "stdout-reader");
    });
    err_reader = start_thread("stderr-reader", [&] {
        read_all(child.stderr_pipe, err, Cutoff::stderr_bound, "stderr-reader");
    });

    // A child that outlasts the time limit is ended, with what it started, at the limit.
    bool exited = false;
    if (limits.time_limit) {
        const Expected<bool> in_time = child.process.wait_for_exit(*limits.time_limit);
        exited = in_time.has_value() && in_time.value();
        if (in_time.has_value() && !exited) {
            cut_off(Cutoff::time_limit);
            exited = child.process.wait_for_exit().has_value();
        }
    } else {
        exited = child.process.wait_for_exit().has_value();
    }
    // Once the child has exited by itself, its outputs end when the last process that holds them
    // lets go; one that does not within the grace is ended with the rest of what the child left
    // (by wait), and what it had written is kept. A child this run ended has no grace: what it
    // left is ended at once.
    const bool ended_here = cutoff.load() != Cutoff::none;
    const bool held_open = exited && !ended_here && !readers_done.wait_for(2, limits.output_grace);
    Expected<ExitStatus> status = child.process.wait();
    // Where the end could not be waited for, the run is an error anyway: its reads may not wait.
    if ((held_open || !exited || ended_here) &&
        !readers_done.wait_for(2, std::min<std::chrono::nanoseconds>(
                                      limits.output_grace, OUTPUT_END_AFTER_LEFTOVERS_ENDED))) {
        child.stdout_pipe.stop();
        child.stderr_pipe.stop();
    }
    writer.join();
    out_reader.join();
    err_reader.join();
    auto [stdout_bytes, stderr_bytes] = outputs.take();
    // Output that could not be read in full is an error, never an empty or cut-short output.
    if (!out) return Unexpected(out.error());
    if (!err) return Unexpected(err.error());
    if (!status) return Unexpected(status.error());
    if (writer_failed) {
        return Unexpected(
            IoError::custom(ErrorKind::Other, "the stdin-writer thread ended by an exception"));
    }
    return ChildOutput{status.value(), std::move(stdout_bytes), std::move(stderr_bytes), held_open,
                       cutoff.load()};
}

Expected<ChildOutput> run_child(const std::vector<std::string>& command,
                                const std::vector<EnvChange>& env_changes, std::string_view input,
                                const ThreadStarter& start_thread, const RunLimits& limits,
                                RunningOutputs* running) {
    if (command.empty())
        return Unexpected(IoError::with_message(ErrorKind::InvalidInput, "no program to start"));
    const std::vector<std::string> args(command.begin() + 1, command.end());
    Expected<SpawnedChild> child = spawn_child(command.front(), args, env_changes);
    if (!child) return Unexpected(child.error());
    return communicate(std::move(child).value(), input, start_thread, limits, running);
}

}  // namespace platform
