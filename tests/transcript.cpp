#include "tests/transcript.h"

#include <exception>
#include <utility>

#include "platform/env.h"
#include "platform/file_tree.h"
#include "platform/fs.h"
#include "platform/rerun_script.h"
#include "platform/tempdir.h"
#include "runner/capture.h"
#include "runner/render.h"

namespace transcript {

namespace {

ScenarioTranscript* running = nullptr;

// Names of the files of one launch's folder; the folder's README describes them.
constexpr const char* PAYLOAD_FILE = "payload.json";
constexpr const char* HOME_BEFORE = "home-before";
constexpr const char* HOME_AFTER = "home-after";

// A step of writing that failed, with the path it concerns.
struct WriteError {
    std::string path;
    std::string reason;
};

[[noreturn]] void fail(const std::string& path, const platform::IoError& error) {
    throw WriteError{path, runner::plain(error)};
}

// What failed, said from the transcript's folder: the reason alone for the folder itself, and
// after the path relative to it for what is inside it.
std::string failure_text(const WriteError& error, const std::string& folder) {
    if (error.path == folder) return error.reason;
    const std::string inside = platform::join_path(folder, "");
    if (error.path.rfind(inside, 0) == 0) {
        return error.path.substr(inside.size()) + ": " + error.reason;
    }
    return error.path + ": " + error.reason;
}

void make_folder(const std::string& path) {
    if (auto made = platform::create_folders(path); !made) fail(path, made.error());
}

void put_file(const std::string& path, std::string_view bytes) {
    if (auto written = platform::write_file(path, bytes); !written) fail(path, written.error());
}

// How far down the copy of a home goes: a tool can leave a tree of any depth, and the copy is
// test equipment, not a second home.
constexpr std::size_t HOME_COPY_DEPTH = 16;

HomeSnapshot snapshot(const std::string& home) {
    HomeSnapshot result;
    auto entries = platform::list_tree(home, HOME_COPY_DEPTH);
    if (!entries) {
        result.error = runner::plain(entries.error());
        return result;
    }
    for (platform::TreeEntry& entry : entries.value()) {
        if (!entry.entered && !result.error) {
            result.error = "folders " + std::to_string(HOME_COPY_DEPTH + 1) +
                           " levels down are copied without what they hold, the first being " +
                           entry.path;
        }
        HomeEntry kept{std::move(entry.path), entry.folder, {}};
        if (!kept.folder) {
            auto bytes = platform::read_file(platform::join_path(home, kept.path));
            if (!bytes) {
                result.error = kept.path + ": " + runner::plain(bytes.error());
                continue;
            }
            kept.bytes = std::move(bytes).value();
        }
        result.entries.push_back(std::move(kept));
    }
    return result;
}

// The home's files as they were, in `folder`; a listing that came up short is said beside it.
void put_home(const std::string& folder, const HomeSnapshot& home) {
    make_folder(folder);
    for (const HomeEntry& entry : home.entries) {
        const std::string path = platform::join_path(folder, entry.path);
        if (entry.folder) {
            make_folder(path);
        } else {
            put_file(path, entry.bytes);
        }
    }
    if (home.error) put_file(folder + ".error.txt", *home.error + "\n");
}

std::string environment_text(const std::vector<platform::EnvChange>& env) {
    std::string text;
    for (const platform::EnvChange& change : env) {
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
    return text;
}

void put_launch(const std::string& folder, const std::string& scenario, std::size_t number,
                const Launch& launch) {
    make_folder(folder);
    put_file(platform::join_path(folder, "command.txt"),
             "cd " + platform::command_line_text({launch.working_directory}) + "\n" +
                 platform::command_line_text(launch.command) + "\n");
    put_file(platform::join_path(folder, "environment.txt"), environment_text(launch.env));
    put_file(platform::join_path(folder, PAYLOAD_FILE), launch.payload);
    put_file(platform::join_path(folder, "stdout.txt"), launch.stdout_bytes);
    put_file(platform::join_path(folder, "stderr.txt"), launch.stderr_bytes);
    put_file(platform::join_path(folder, "status.txt"), status_text(launch));
    put_home(platform::join_path(folder, HOME_BEFORE), launch.home_before);
    put_home(platform::join_path(folder, HOME_AFTER), launch.home_after);

    const platform::RerunScript script = platform::rerun_script(
        {{"Reruns launch " + std::to_string(number) + " of the scenario " + scenario + " by hand."},
         launch.working_directory,
         launch.command,
         launch.env,
         launch.home,
         PAYLOAD_FILE,
         HOME_BEFORE});
    const std::string script_path = platform::join_path(folder, script.file_name);
    put_file(script_path, script.text);
    if (script.executable) {
        if (auto marked = platform::make_executable(script_path); !marked) {
            fail(script_path, marked.error());
        }
    }
}

std::string readme_text(const std::string& scenario, const std::vector<Launch>& launches,
                        const std::string& script_name) {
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
    std::string text = "The scenario " + scenario + " failed after " + std::to_string(n) +
                       (n == 1 ? " launch" : " launches") +
                       " of the tool.\nEach launch-N folder holds one launch:\n";
    for (const auto& [name, what] : files) {
        text +=
            "  " + name + std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') + what + "\n";
    }
    return text;
}

}  // namespace

ScenarioTranscript::ScenarioTranscript(std::string scenario)
    : scenario_(std::move(scenario)),
      outputs_dir_(platform::env_bytes(OUTPUTS_VARIABLE).value_or("")),
      exceptions_at_start_(std::uncaught_exceptions()) {
    if (!outputs_dir_.empty()) running = this;
}

ScenarioTranscript::~ScenarioTranscript() {
    if (running == this) running = nullptr;
    if (outputs_dir_.empty() || std::uncaught_exceptions() <= exceptions_at_start_) return;
    const std::string folder = platform::join_path(
        platform::absolute_path(outputs_dir_).value_or(outputs_dir_), scenario_);
    std::string line;
    try {
        auto written = write_transcript(outputs_dir_, scenario_, launches_);
        line = written ? "transcript: " + written.value()
                       : "transcript not written to " + folder + ": " + written.error().text;
    } catch (const std::exception& e) {
        line = "transcript not written to " + folder + ": " + e.what();
    } catch (...) {
        line = "transcript not written to " + folder;
    }
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    try {
        runner::print_err(line + "\n");
    } catch (...) {
    }
}

ScenarioTranscript* current() { return running; }

LaunchRecord::LaunchRecord(const std::string& home, const std::vector<std::string>& command,
                           const std::vector<platform::EnvChange>& env, std::string_view payload)
    : transcript_(current()) {
    if (transcript_ == nullptr) return;
    Launch launch;
    launch.command = command;
    launch.working_directory = platform::current_directory().value_or(".");
    launch.env = env;
    launch.payload = std::string(payload);
    launch.home = home;
    launch.home_before = snapshot(home);
    launch_ = std::move(launch);
}

LaunchRecord::~LaunchRecord() {
    if (!launch_) return;
    try {
        launch_->failure = "the launch was abandoned before the tool's end was seen";
        launch_->home_after = snapshot(launch_->home);
        transcript_->add(std::move(*launch_));
    } catch (...) {
        // Out of memory while a failure unwinds: the launch is left out rather than the process
        // ended.
    }
}

void LaunchRecord::finish(const platform::Expected<platform::ChildOutput>& output) {
    if (!launch_) return;
    if (output) {
        launch_->status = output.value().status;
        launch_->stdout_bytes = output.value().stdout_bytes.str();
        launch_->stderr_bytes = output.value().stderr_bytes.str();
        launch_->output_held_open = output.value().output_held_open;
        launch_->cutoff = output.value().cutoff;
    } else {
        launch_->failure = runner::debug(output.error());
    }
    launch_->home_after = snapshot(launch_->home);
    transcript_->add(std::move(*launch_));
    launch_.reset();
}

platform::Expected<std::string> write_transcript(const std::string& outputs_dir,
                                                 const std::string& scenario,
                                                 const std::vector<Launch>& launches) {
    const std::string folder =
        platform::join_path(platform::absolute_path(outputs_dir).value_or(outputs_dir), scenario);
    try {
        // An earlier run's transcript of the same scenario would mix with this one's.
        platform::remove_dir_all(folder);
        make_folder(folder);
        const std::string script_name = platform::rerun_script({}).file_name;
        put_file(platform::join_path(folder, "README.txt"),
                 readme_text(scenario, launches, script_name));
        for (std::size_t k = 0; k < launches.size(); ++k) {
            put_launch(platform::join_path(folder, "launch-" + std::to_string(k + 1)), scenario,
                       k + 1, launches[k]);
        }
    } catch (const WriteError& e) {
        return platform::Unexpected(
            platform::IoError::with_message(platform::ErrorKind::Other, failure_text(e, folder)));
    }
    return folder;
}

}  // namespace transcript
