#include "platform/early_end.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/detail/child_state.h"
#include "platform/detail/live_resources.h"
#include "platform/detail/stop_request.h"
#include "platform/fs.h"
#include "platform/tempdir.h"
#include "platform/thread.h"

namespace platform {

namespace {

// Everything live, and whether an early end has begun.
struct Registry {
    std::mutex mutex;
    bool ending = false;
    std::vector<std::shared_ptr<ChildProcess::State>> children;
    std::vector<std::string> directories;
    std::vector<std::string> taken_directories;  // by the early end, which removes them
    std::size_t removals_under_way = 0;          // by their owners: see begin_removal
    std::condition_variable removal_ended;
};

// How long an early end waits for the removals of directories that their owners began: long
// enough for a home, and short enough that a removal stuck on a file system that does not answer
// cannot keep the process from ending.
constexpr std::chrono::milliseconds END_WAITS_FOR_REMOVALS{2000};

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

bool stop_requested() { return stop_taken; }

void set_stop_wait_for_output(std::chrono::milliseconds wait) {
    stop_wait_for_output = wait.count();
}

// One step before a stop, and whether a stop runs it now.
struct StepBeforeStop::Entry {
    std::function<void(const std::string&)> step;
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
};

namespace {

// The steps that a stop would take now; once a stop has taken them, no other is taken.
struct Steps {
    std::mutex mutex;
    bool taken = false;
    std::vector<std::shared_ptr<StepBeforeStop::Entry>> entries;
};

Steps& steps() {
    static Steps* instance = new Steps;  // never destroyed: a stop may come late
    return *instance;
}

// How long a stop waits for its steps: a step that waits on something stuck (a file system that
// does not answer, a lock a test keeps) must not keep the stop from ending the process.
constexpr std::chrono::milliseconds STOP_WAITS_FOR_STEPS{2000};

std::atomic<std::chrono::milliseconds::rep> stop_wait_for_steps{STOP_WAITS_FOR_STEPS.count()};

// The steps of one stop that are not done yet, which the stop waits for; shared with the threads
// that run them, which may outlast the wait.
struct StepsUnderWay {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t left = 0;
};

}  // namespace

StepBeforeStop::StepBeforeStop(std::function<void(const std::string& stop)> step)
    : entry_(std::make_shared<Entry>()) {
    entry_->step = std::move(step);
    Steps& all = steps();
    const std::lock_guard lock(all.mutex);
    if (!all.taken) all.entries.push_back(entry_);
}

StepBeforeStop::~StepBeforeStop() {
    {
        Steps& all = steps();
        const std::lock_guard lock(all.mutex);
        std::erase(all.entries, entry_);
    }
    std::unique_lock lock(entry_->mutex);
    entry_->ended.wait(lock, [this] { return !entry_->running; });
}

void set_stop_wait_for_steps(std::chrono::milliseconds wait) { stop_wait_for_steps = wait.count(); }

void run_steps_before_stop(const std::string& stop) {
    std::vector<std::shared_ptr<StepBeforeStop::Entry>> taken;
    {
        Steps& all = steps();
        const std::lock_guard lock(all.mutex);
        all.taken = true;
        taken.swap(all.entries);
        // Marked while the list is held, so that a step destroyed from now on waits for its run.
        for (const auto& entry : taken) {
            const std::lock_guard running(entry->mutex);
            entry->running = true;
        }
    }
    const auto under_way = std::make_shared<StepsUnderWay>();
    under_way->left = taken.size();
    const auto end_of = [under_way](StepBeforeStop::Entry& entry) {
        {
            const std::lock_guard lock(entry.mutex);
            entry.running = false;
        }
        entry.ended.notify_all();
        {
            const std::lock_guard lock(under_way->mutex);
            under_way->left -= 1;
        }
        under_way->done.notify_all();
    };
    for (const auto& entry : taken) {
        bool started = false;
        try {
            Expected<Thread> thread = spawn_thread("stop-step", 0, [entry, stop, end_of] {
                try {
                    entry->step(stop);
                } catch (...) {
                    // What a step could not do stays undone: the stop goes on all the same.
                }
                end_of(*entry);
            });
            if (thread) {
                thread.value().detach();
                started = true;
            }
        } catch (...) {
            // No memory to start it with.
        }
        if (!started) end_of(*entry);  // no thread to run it on: it is not run
    }
    std::unique_lock lock(under_way->mutex);
    under_way->done.wait_for(lock, std::chrono::milliseconds(stop_wait_for_steps),
                             [&] { return under_way->left == 0; });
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

bool begin_removal(const std::string& path) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // Taken by an early end that has begun: it removes the directory itself.
    if (std::find(r.taken_directories.begin(), r.taken_directories.end(), path) !=
        r.taken_directories.end()) {
        return false;
    }
    std::erase(r.directories, path);
    ++r.removals_under_way;
    return true;
}

void end_removal() {
    Registry& r = registry();
    {
        const std::lock_guard lock(r.mutex);
        --r.removals_under_way;
    }
    r.removal_ended.notify_all();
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
        r.taken_directories.insert(r.taken_directories.end(), directories.begin(),
                                   directories.end());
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
    for (const std::string& directory : directories) (void)remove_tree(directory);
    // A home that its scenario began to remove as the end came (its tool ended by the same
    // console event, say) is left to that removal, which the end waits for.
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.removal_ended.wait_for(lock, END_WAITS_FOR_REMOVALS,
                             [&] { return r.removals_under_way == 0; });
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
