#include "platform/early_end.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/detail/child_state.h"
#include "platform/detail/live_resources.h"
#include "platform/detail/stop_request.h"
#include "platform/fs.h"
#include "platform/tempdir.h"

namespace platform {

namespace {

// Everything live, and whether an early end has begun.
struct Registry {
    std::mutex mutex;
    bool ending = false;
    std::vector<std::shared_ptr<ChildProcess::State>> children;
    std::vector<std::string> directories;
};

Registry& registry() {
    static Registry* instance = new Registry;  // never destroyed: an early end may come late
    return *instance;
}

// Held for the whole of one clean-up, so that a second caller waits until the first is done.
std::mutex& clean_up_mutex() {
    static std::mutex* instance = new std::mutex;
    return *instance;
}

// The output turn; never destroyed, since its last holder keeps it until the process is gone.
std::recursive_timed_mutex& turn_mutex() {
    static std::recursive_timed_mutex* instance = new std::recursive_timed_mutex;
    return *instance;
}

// How long a stop request waits for the piece of report under way: output that nobody reads
// (a pipe whose reader is stuck) must not keep a stop from ending the process.
constexpr std::chrono::milliseconds STOP_WAITS_FOR_OUTPUT{2000};

std::atomic<std::chrono::milliseconds::rep> stop_wait_for_output{STOP_WAITS_FOR_OUTPUT.count()};

std::atomic<bool> stop_taken{false};
thread_local bool turn_kept = false;
thread_local bool takes_the_stop = false;

// After a stop request the process ends by its signal; whoever comes to write or to end it in
// another way waits for that.
void wait_for_the_stop_to_end_the_process() {
    if (!stop_taken || takes_the_stop) return;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

OutputTurn::OutputTurn() {
    turn_mutex().lock();
    wait_for_the_stop_to_end_the_process();
}

OutputTurn::~OutputTurn() { turn_mutex().unlock(); }

void keep_output_turn() {
    if (turn_kept || takes_the_stop) return;
    turn_mutex().lock();
    turn_kept = true;
    wait_for_the_stop_to_end_the_process();
}

void take_output_turn_for_stop() {
    takes_the_stop = true;
    stop_taken = true;
    turn_kept = turn_mutex().try_lock_for(std::chrono::milliseconds(stop_wait_for_output));
}

void set_stop_wait_for_output(std::chrono::milliseconds wait) {
    stop_wait_for_output = wait.count();
}

namespace live {

CreationLock::CreationLock() : lock_(registry().mutex) {}

bool CreationLock::ending() const { return registry().ending; }

bool CreationLock::is_child(std::uint32_t id) const {
    return std::any_of(registry().children.begin(), registry().children.end(),
                       [id](const auto& child) { return child->id == id; });
}

void CreationLock::add_child(std::shared_ptr<ChildProcess::State> child) {
    registry().children.push_back(std::move(child));
}

void CreationLock::add_directory(const std::string& path) {
    registry().directories.push_back(path);
}

IoError ending_error() {
    return IoError::with_message(ErrorKind::Interrupted, "the process is ending");
}

void remove_child(const ChildProcess::State* child) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    std::erase_if(r.children, [child](const auto& live) { return live.get() == child; });
}

void remove_directory(const std::string& path) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    std::erase(r.directories, path);
}

}  // namespace live

void clean_up_before_ending() {
    keep_output_turn();
    const std::lock_guard once(clean_up_mutex());
    std::vector<std::shared_ptr<ChildProcess::State>> children;
    std::vector<std::string> directories;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        r.ending = true;
        children.swap(r.children);
        directories.swap(r.directories);
    }
    // Every child is told to end first, then each is reaped: they end side by side.
    for (const auto& child : children) {
        const std::lock_guard lock(child->mutex);
        if (!child->reaped) signal_end(*child);
    }
    for (const auto& child : children) {
        (void)await_exit(*child);
        const std::lock_guard lock(child->mutex);
        if (!child->reaped) {
            end_what_it_left(*child);
            (void)reap(*child);
            child->reaped = true;
        }
    }
    // What the children left that is not in their group or job came back to this process.
    end_returned_processes();
    for (const std::string& directory : directories) remove_tree(directory);
}

namespace {

// A file to remove at an orderly end: the regular file that stood at the path when it was marked.
struct MarkedFile {
    std::string path;
    FileIdentity identity;
};

std::vector<MarkedFile>& orderly_end_files() {
    static auto* files = new std::vector<MarkedFile>;
    return *files;
}

}  // namespace

void remove_at_orderly_end(std::string path) {
    const std::optional<FileIdentity> identity = regular_file_identity(path);
    if (!identity) return;
    const std::lock_guard lock(registry().mutex);
    orderly_end_files().push_back({std::move(path), *identity});
}

void remove_files_of_orderly_end() {
    keep_output_turn();
    std::vector<MarkedFile> files;
    {
        const std::lock_guard lock(registry().mutex);
        files.swap(orderly_end_files());
    }
    for (const MarkedFile& file : files) {
        if (regular_file_identity(file.path) == file.identity) (void)remove_file(file.path);
    }
}

void end_process_early(int status) {
    clean_up_before_ending();
    remove_files_of_orderly_end();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace platform
