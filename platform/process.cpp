// Running a started child to its end: the OS-independent part of the child-process facility.
#include "platform/process.h"

#include <utility>

namespace platform {

namespace {

// Kills the child unless it has been waited for; declared after the helper threads, so that on
// the way out it runs before they are joined and no reader waits for output that never ends.
class KillUnlessWaited {
  public:
    explicit KillUnlessWaited(ChildProcess& process) : process_(process) {}
    KillUnlessWaited(const KillUnlessWaited&) = delete;
    KillUnlessWaited& operator=(const KillUnlessWaited&) = delete;
    ~KillUnlessWaited() { process_.kill(); }

  private:
    ChildProcess& process_;
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, 0)), process_(std::move(other.process_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill();
        id_ = std::exchange(other.id_, 0);
        process_ = std::move(other.process_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill(); }

Expected<ChildOutput> communicate(SpawnedChild child, std::string_view input,
                                  const ThreadStarter& start_thread) {
    Expected<ByteBuffer> out = ByteBuffer();
    Expected<ByteBuffer> err = ByteBuffer();
    Thread writer, out_reader, err_reader;
    KillUnlessWaited kill_guard(child.process);

    writer = start_thread("stdin-writer", [&child, input] {
        // The child may exit without reading: the write error is of no interest.
        (void)child.stdin_pipe.write_all(input);
        child.stdin_pipe.close();
    });
    out_reader = start_thread("stdout-reader", [&] { out = child.stdout_pipe.read_to_end(); });
    err_reader = start_thread("stderr-reader", [&] { err = child.stderr_pipe.read_to_end(); });

    writer.join();
    Expected<ExitStatus> status = child.process.wait();
    out_reader.join();
    err_reader.join();
    // Output that could not be read in full is an error, never an empty or cut-short output.
    if (!out) return Unexpected(out.error());
    if (!err) return Unexpected(err.error());
    if (!status) return Unexpected(status.error());
    return ChildOutput{status.value(), std::move(out.value()), std::move(err.value())};
}

Expected<ChildOutput> run_child(const std::vector<std::string>& command,
                                const std::vector<EnvChange>& env_changes, std::string_view input,
                                const ThreadStarter& start_thread) {
    if (command.empty())
        return Unexpected(IoError::with_message(ErrorKind::InvalidInput, "no program to start"));
    const std::vector<std::string> args(command.begin() + 1, command.end());
    Expected<SpawnedChild> child = spawn_child(command.front(), args, env_changes);
    if (!child) return Unexpected(child.error());
    return communicate(std::move(child).value(), input, start_thread);
}

}  // namespace platform
