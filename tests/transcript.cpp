#include "tests/transcript.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/env.h"
#include "platform/file_tree.h"
#include "platform/fs.h"
#include "platform/rerun_script.h"
#include "platform/self.h"
#include "platform/tempdir.h"
#include "runner/render.h"

namespace transcript {

namespace {

// Names of the files of one launch's folder; the folder's README describes them.
constexpr const char* PAYLOAD_FILE = "payload.json";
constexpr const char* HOME_BEFORE = "home-before";
constexpr const char* HOME_AFTER = "home-after";

// A step of writing that failed, with the path it concerns.
struct WriteError {
    std::string path;
    platform::IoError error;
};

// Writes folders and files one after the other, until one fails: every later step is passed
// over, and that first failure is what the writing comes to.
class FolderWriter {
  public:
    void folder(const std::string& path) {
        if (!error_) keep(path, platform::create_folders(path));
    }
    void file(const std::string& path, std::string_view bytes) {
        if (!error_) keep(path, platform::write_file(path, bytes));
    }
    void program(const std::string& path, std::string_view bytes) {
        file(path, bytes);
        if (!error_) keep(path, platform::make_executable(path));
    }
    platform::Expected<void, WriteError> result() const {
        if (error_) return platform::Unexpected(*error_);
        return {};
    }

  private:
    void keep(const std::string& path, const platform::Expected<void>& step) {
        if (!step) error_ = WriteError{path, step.error()};
    }
    std::optional<WriteError> error_;
};

// What failed, said from the transcript's folder: the reason alone for the folder itself, and
// after the path relative to it for what is inside it.
std::string failure_text(const WriteError& error, const std::string& folder) {
    const std::string reason = runner::plain(error.error);
    if (error.path == folder) return reason;
    const std::string inside = platform::join_path(folder, "");
    if (error.path.rfind(inside, 0) == 0) {
        return error.path.substr(inside.size()) + ": " + reason;
    }
    return error.path + ": " + reason;
}

// The bounds of the copies of the home that a transcript keeps: a tool can leave a tree of any
// depth and files of any size, and the copies are test equipment, not a second home. Past each
// bound the rest is left out, and the copy says what; the copies' cost in memory and on disk
// follows from these, whatever the tool left.
constexpr std::size_t HOME_COPY_DEPTH = 16;              // folders this far down are not entered
constexpr std::size_t HOME_COPY_FILE_BYTES = 1 << 20;    // of any one file
constexpr std::size_t TRANSCRIPT_HOME_BYTES = 16 << 20;  // of the files of all the copies
constexpr std::size_t TRANSCRIPT_HOME_ENTRIES = 10000;   // files and folders of all the copies

// What the home holds now, within what `budget` still allows, which it takes from. Whatever
// keeps part of it out is said in its notes; nothing here fails the scenario.
HomeSnapshot snapshot(const std::string& home, CopyBudget& budget) noexcept {
    HomeSnapshot result;
    try {
        const platform::CopyBounds bounds{HOME_COPY_DEPTH, budget.entries, HOME_COPY_FILE_BYTES,
                                          budget.bytes};
        platform::Expected<platform::TreeCopy> copy = platform::copy_tree(home, bounds);
        if (!copy) {
            result.notes.push_back(runner::plain(copy.error()));
            return result;
        }
        bool depth_said = false;
        for (platform::TreeEntry& entry : copy.value().entries) {
            using Unentered = platform::TreeEntry::Unentered;
            if (entry.unentered == Unentered::depth && !depth_said) {
                result.notes.push_back("folders " + std::to_string(HOME_COPY_DEPTH + 1) +
                                       " levels down are copied without what they hold, the "
                                       "first being " +
                                       entry.path);
                depth_said = true;
            } else if (entry.unentered == Unentered::other_file_system) {
                result.notes.push_back(entry.path +
                                       ": another file system is mounted here, and is not copied");
            } else if (entry.error) {
                result.notes.push_back(entry.path + ": " + runner::plain(*entry.error));
                if (!entry.folder) continue;
            } else if (!entry.folder && entry.bytes.size() < entry.size) {
                result.notes.push_back(entry.path + ": only the first " +
                                       std::to_string(entry.bytes.size()) + " of its " +
                                       std::to_string(entry.size) + " bytes are copied");
            }
            budget.entries -= 1;
            budget.bytes -= entry.bytes.size();
            result.entries.push_back({std::move(entry.path), entry.folder, std::move(entry.bytes)});
        }
        if (copy.value().entries_left_out) {
            result.notes.push_back("the copies of the homes hold " +
                                   std::to_string(TRANSCRIPT_HOME_ENTRIES) +
                                   " files and folders at most, and the rest is left out");
        }
    } catch (...) {
        // Out of memory: what the copy holds so far stands, said to be short.
        result.notes.push_back("the copy ran out of memory, and the rest is left out");
    }
    return result;
}

// The home's files as they were, in `folder`; a listing that came up short is said beside it.
void put_home(FolderWriter& out, const std::string& folder, const HomeSnapshot& home) {
    out.folder(folder);
    for (const HomeEntry& entry : home.entries) {
        const std::string path = platform::join_path(folder, entry.path);
        if (entry.folder) {
            out.folder(path);
        } else {
            out.file(path, entry.bytes);
        }
    }
    if (home.notes.empty()) return;
    std::string notes;
    for (const std::string& note : home.notes) notes += note + "\n";
    out.file(folder + ".error.txt", notes);
}

std::string environment_text(const std::vector<platform::EnvChange>& env) {
    std::string text;
    for (const platform::EnvChange& change : env) {
        // A change without a value removes the variable: the lines read "set A=1" or "unset B".
        text += change.value ? "set " + change.name + "=" + *change.value : "unset " + change.name;
        text += "\n";
    }
    return text;
}

std::string status_text(const Launch& launch) {
    if (!launch.status) return "no exit status: " + launch.failure + "\n";
    std::string text = runner::debug(*launch.status) + "\n";
    if (launch.cutoff == platform::Cutoff::time_limit) {
        text += "the tool did not exit within the launch time limit, and was ended\n";
    }
    if (launch.cutoff == platform::Cutoff::stdout_bound ||
        launch.cutoff == platform::Cutoff::stderr_bound) {
        text += std::string("the tool wrote more than the bound to ") +
                (launch.cutoff == platform::Cutoff::stdout_bound ? "stdout" : "stderr") +
                ", and was ended; what it wrote within the bound is kept\n";
    }
    if (launch.output_held_open) {
        text +=
            "a process the tool started still held its output open after it exited, and was "
            "ended\n";
    }
    if (!launch.stopped_by.empty()) {
        text += "the run was stopped by " + launch.stopped_by + " while the launch was under way\n";
    }
    return text;
}

void put_launch(FolderWriter& out, const std::string& folder, const std::string& scenario,
                std::size_t number, const Launch& launch) {
    out.folder(folder);
    out.file(platform::join_path(folder, "command.txt"),
             "cd " + platform::command_line_text({launch.working_directory}) + "\n" +
                 platform::command_line_text(launch.command) + "\n");
    out.file(platform::join_path(folder, "environment.txt"), environment_text(launch.env));
    out.file(platform::join_path(folder, PAYLOAD_FILE), launch.payload);
    out.file(platform::join_path(folder, "stdout.txt"), launch.stdout_bytes);
    out.file(platform::join_path(folder, "stderr.txt"), launch.stderr_bytes);
    out.file(platform::join_path(folder, "status.txt"), status_text(launch));
    put_home(out, platform::join_path(folder, HOME_BEFORE), launch.home_before);
    put_home(out, platform::join_path(folder, HOME_AFTER), launch.home_after);

    const platform::RerunScript script = platform::rerun_script(
        {{"Reruns launch " + std::to_string(number) + " of the scenario " + scenario + " by hand."},
         launch.working_directory,
         launch.command,
         launch.env,
         launch.home,
         PAYLOAD_FILE,
         HOME_BEFORE,
         platform::parent_path(platform::current_executable_path().value_or(""))});
    const std::string script_path = platform::join_path(folder, script.file_name);
    if (script.executable) {
        out.program(script_path, script.text);
    } else {
        out.file(script_path, script.text);
    }
}

std::string readme_text(const std::string& scenario, const std::vector<Launch>& launches,
                        const std::string& script_name, const std::string& stop) {
    if (launches.empty()) {
        return "The scenario " + scenario + " failed before it launched the tool.\n";
    }
    const std::pair<std::string, const char*> files[] = {
        {"command.txt", "the folder the command started in, and the command line"},
        {"environment.txt", "the changes made to the suite's environment for the tool, in order"},
        {PAYLOAD_FILE, "the bytes given on standard input"},
        {"stdout.txt", "the bytes the tool wrote to standard output"},
        {"stderr.txt", "the bytes the tool wrote to standard error"},
        {"status.txt", "the exit status, as the failure report shows it"},
        {std::string(HOME_BEFORE) + "/", "the files of the home just before the launch"},
        {std::string(HOME_AFTER) + "/", "the files of the home just after the tool exited"},
        {script_name, "reruns the launch by hand in a fresh home"},
    };
    const std::size_t n = launches.size();
    std::string text =
        stop.empty()
            ? "The scenario " + scenario + " failed after " + std::to_string(n) +
                  (n == 1 ? " launch" : " launches") + " of the tool.\n"
            : "The run was stopped by " + stop + " during launch " + std::to_string(n) +
                  " of the tool in the scenario " + scenario +
                  ".\nThat launch holds what the tool had written until then, and the home as it "
                  "was then.\n";
    text += "Each launch-N folder holds one launch:\n";
    for (const auto& [name, what] : files) {
        text +=
            "  " + name + std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') + what + "\n";
    }
    return text;
}

// The line that ends the output of a failed scenario, from `text`: one line, whatever the paths
// in it hold.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text + "\n";
}

}  // namespace

// How long a stop waits for a launch whose outputs communicate has just given back to be
// finished: the scenario's thread is between the two, and finishes it at once.
constexpr std::chrono::milliseconds FINISH_WAIT_AFTER_RETURN{200};

ScenarioTranscript::ScenarioTranscript(std::string scenario, std::string outputs_dir)
    : scenario_(std::move(scenario)),
      outputs_dir_(std::move(outputs_dir)),
      copies_left_{TRANSCRIPT_HOME_ENTRIES, TRANSCRIPT_HOME_BYTES} {
    if (!outputs_dir_.empty()) {
        stop_step_.emplace([this](const std::string& stop) { write_after_stop(stop); });
    }
}

namespace {

// What the home holds now, within `budget`, which is taken from while `mutex` is held and not
// while the home is copied.
HomeSnapshot snapshot_within(const std::string& home, CopyBudget& budget, std::mutex& mutex) {
    CopyBudget left;
    {
        const std::lock_guard lock(mutex);
        left = budget;
    }
    const CopyBudget before = left;
    HomeSnapshot copy = snapshot(home, left);
    const std::lock_guard lock(mutex);
    budget.entries -= std::min(budget.entries, before.entries - left.entries);
    budget.bytes -= std::min(budget.bytes, before.bytes - left.bytes);
    return copy;
}

}  // namespace

std::shared_ptr<platform::RunningOutputs> ScenarioTranscript::start_launch(
    const std::string& home, const std::vector<std::string>& command,
    const std::vector<platform::EnvChange>& env, std::string_view payload) noexcept {
    if (outputs_dir_.empty()) return nullptr;
    try {
        Launch launch;
        launch.command = command;
        launch.working_directory = platform::current_directory().value_or(".");
        launch.env = env;
        launch.payload = std::string(payload);
        launch.home = home;
        launch.home_before = snapshot_within(home, copies_left_, mutex_);
        launch.failure = "the launch was abandoned before the tool's end was seen";
        auto running = std::make_shared<platform::RunningOutputs>();
        const std::lock_guard lock(mutex_);
        if (taken_) return nullptr;
        launches_.push_back(std::move(launch));
        launch_under_way_ = true;
        finished_after_stop_ = false;
        running_ = running;
        return running;
    } catch (...) {
        const std::lock_guard lock(mutex_);
        launch_under_way_ = false;
        running_.reset();
        lost_launches_ += 1;
        return nullptr;
    }
}

void ScenarioTranscript::finish_launch(
    const platform::Expected<platform::ChildOutput>& output) noexcept {
    // What came back is recorded at once, before the home is copied, so that a stop that comes
    // meanwhile finds the outputs in the record rather than in readers that have given them up.
    std::string home;
    {
        const std::lock_guard lock(mutex_);
        if (!launch_under_way_ || taken_) return;
        launch_under_way_ = false;
        finished_after_stop_ = platform::stop_requested();
        home_after_pending_ = true;
        running_.reset();
        Launch& launch = launches_.back();
        try {
            if (output) {
                launch.status = output.value().status;
                launch.stdout_bytes = output.value().stdout_bytes.str();
                launch.stderr_bytes = output.value().stderr_bytes.str();
                launch.output_held_open = output.value().output_held_open;
                launch.cutoff = output.value().cutoff;
            } else {
                launch.failure = runner::debug(output.error());
            }
        } catch (...) {
            launch.status.reset();
            launch.stdout_bytes.clear();
            launch.stderr_bytes.clear();
            launch.failure = "what the tool gave back could not be recorded, for want of memory";
        }
        home = launch.home;
    }
    launch_finished_.notify_all();
    HomeSnapshot after;
    try {
        after = snapshot_within(home, copies_left_, mutex_);
    } catch (...) {
        after.notes = {"the copy ran out of memory"};
    }
    const std::lock_guard lock(mutex_);
    home_after_pending_ = false;
    if (!taken_) launches_.back().home_after = std::move(after);
}

std::optional<std::string> ScenarioTranscript::write_after_failure() noexcept {
    if (outputs_dir_.empty()) return std::nullopt;
    try {
        std::vector<Launch> launches;
        bool under_way = false;
        {
            const std::lock_guard lock(mutex_);
            if (taken_ || platform::stop_requested()) return std::nullopt;
            taken_ = true;
            writing_after_failure_ = true;
            launches.swap(launches_);
            under_way = launch_under_way_;
        }
        // A stop that comes meanwhile waits for this to end, for a short while at most.
        const auto done = [this] {
            {
                const std::lock_guard lock(mutex_);
                writing_after_failure_ = false;
            }
            written_after_failure_.notify_all();
        };
        std::optional<std::string> line;
        const std::string folder = platform::join_path(
            platform::absolute_path(outputs_dir_).value_or(outputs_dir_), scenario_);
        const std::string not_written = "transcript not written to " + folder;
        try {
            if (under_way) {
                launches.back().home_after =
                    snapshot_within(launches.back().home, copies_left_, mutex_);
            }
            const auto written = write_transcript(outputs_dir_, scenario_, launches);
            line = written ? one_line("transcript: " + written.value() + incompleteness(launches))
                           : one_line(not_written + ": " + written.error().text);
        } catch (const std::exception& e) {
            line = one_line(not_written + ": " + e.what());
        }
        done();
        return line;
    } catch (...) {
        const std::lock_guard lock(mutex_);
        writing_after_failure_ = false;
        written_after_failure_.notify_all();
        return std::nullopt;
    }
}

void ScenarioTranscript::write_after_stop(const std::string& stop) noexcept {
    if (outputs_dir_.empty()) return;
    try {
        std::vector<Launch> launches;
        bool under_way = false;
        bool home_after_pending = false;
        std::optional<platform::RunningOutputs::SoFar> so_far;
        {
            std::unique_lock lock(mutex_);
            // A failure's folder is left to be written whole; the stop gives up on it at its
            // own time.
            written_after_failure_.wait(lock, [this] { return !writing_after_failure_; });
            if (taken_) return;
            // Outputs that communicate has given back are about to be in the launch's record.
            launch_finished_.wait_for(lock, FINISH_WAIT_AFTER_RETURN, [this] {
                return !launch_under_way_ || running_ == nullptr || !running_->returned();
            });
            if (launch_under_way_ && running_ != nullptr) {
                const std::shared_ptr<platform::RunningOutputs> running = running_;
                lock.unlock();
                so_far = running->so_far();
                lock.lock();
                // Given back while they were being copied: the record is about to hold them.
                if (so_far->returned) {
                    so_far.reset();
                    launch_finished_.wait_for(lock, FINISH_WAIT_AFTER_RETURN,
                                              [this] { return !launch_under_way_; });
                }
            }
            if (taken_ || !(launch_under_way_ || finished_after_stop_)) return;
            taken_ = true;
            launches.swap(launches_);
            under_way = launch_under_way_;
            home_after_pending = home_after_pending_;
        }
        Launch& stopped = launches.back();
        if (!under_way) {
            stopped.stopped_by = stop;  // it ended as the stop came, as its status says
            if (home_after_pending) {
                stopped.home_after = snapshot_within(stopped.home, copies_left_, mutex_);
            }
        } else {
            stopped.failure =
                "the run was stopped by " + stop +
                " while the launch was under way, and the tool was ended with the run";
            if (so_far) {
                stopped.stdout_bytes = std::move(so_far->stdout_bytes);
                stopped.stderr_bytes = std::move(so_far->stderr_bytes);
            }
            stopped.home_after = snapshot_within(stopped.home, copies_left_, mutex_);
        }
        (void)write_transcript(outputs_dir_, scenario_, launches, stop);
    } catch (...) {
        // No memory, or a folder that cannot be written: the stop goes on, and nothing is said.
    }
}

// What the line says of a transcript that holds less than its launches left: the files that say
// what is missing, and the launches that could not be recorded at all.
std::string ScenarioTranscript::incompleteness(const std::vector<Launch>& launches) const {
    std::vector<std::string> notes;
    for (std::size_t k = 0; k < launches.size(); ++k) {
        const std::string folder = "launch-" + std::to_string(k + 1);
        for (const auto& [copy, name] : {std::pair(&launches[k].home_before, HOME_BEFORE),
                                         std::pair(&launches[k].home_after, HOME_AFTER)}) {
            if (!copy->notes.empty()) {
                notes.push_back(platform::join_path(folder, std::string(name) + ".error.txt"));
            }
        }
    }
    std::string said;
    if (!notes.empty()) {
        said = notes.front() +
               (notes.size() == 1 ? " says"
                                  : " and " + std::to_string(notes.size() - 1) + " more say") +
               " what is left out";
    }
    std::size_t lost = 0;
    {
        const std::lock_guard lock(mutex_);
        lost = lost_launches_;
    }
    if (lost > 0) {
        if (!said.empty()) said += "; ";
        said += std::to_string(lost) + (lost == 1 ? " launch is" : " launches are") +
                " missing, for want of memory to record them";
    }
    return said.empty() ? "" : " (incomplete: " + said + ")";
}

platform::Expected<std::string> write_transcript(const std::string& outputs_dir,
                                                 const std::string& scenario,
                                                 const std::vector<Launch>& launches,
                                                 const std::string& stop) {
    const std::string folder =
        platform::join_path(platform::absolute_path(outputs_dir).value_or(outputs_dir), scenario);
    // An earlier run's transcript of the same scenario would mix with this one's.
    platform::remove_dir_all(folder);
    FolderWriter out;
    out.folder(folder);
    const std::string script_name = platform::rerun_script({}).file_name;
    out.file(platform::join_path(folder, "README.txt"),
             readme_text(scenario, launches, script_name, stop));
    for (std::size_t k = 0; k < launches.size(); ++k) {
        put_launch(out, platform::join_path(folder, "launch-" + std::to_string(k + 1)), scenario,
                   k + 1, launches[k]);
    }
    if (const auto written = out.result(); !written) {
        return platform::Unexpected(platform::IoError::with_message(
            platform::ErrorKind::Other, failure_text(written.error(), folder)));
    }
    return folder;
}

}  // namespace transcript
