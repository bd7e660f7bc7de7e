// The suite against the bare launches it makes: `primer_first_run --test-threads 1` and
// bench_launch_floor, a minimal program that performs the same launches of the tool (same
// commands, payloads, environment changes and homes, in the same order) and nothing else, both
// bare and with the structure the suite must have (a thread per scenario, a writer and two
// readers per launch), each timed as a whole process, taking turns, in one run. Goal: the suite
// takes at most 1.03 times as long as the structure floor; the ratio to the bare floor adds what
// those threads cost.
//
// The floor's launches come from the suite itself: before any timing, each scenario the suite
// lists runs once alone, with bench_launch_recorder in front of the tool through the runner
// variable, and the records of its launches become the floor's plan (see launch_record.h); the
// floor then replays the plan once through the recorder too, and its records must show the same
// launches. A scenario that fails there or makes no launch, or a floor whose launches differ,
// ends the benchmark: the figures would compare unlike work.
//
//     bench_suite_launches [ROUNDS]   (default 30; CI runs a short mode of 3)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/bench_util.h"
#include "bench/launch_plan.h"
#include "bench/launch_record.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/tempdir.h"
#include "platform/thread.h"

extern char** environ;

namespace {

const std::string BUILD = PFR_BINARY_DIR;
constexpr const char* RUNNER_VARIABLE = PFR_RUNNER_VARIABLE;
constexpr const char* RECORD_VARIABLE = "PFR_LAUNCH_RECORD";

// The value of `result`; its error, said after `what`, ends the benchmark.
template <typename T>
T value_or_throw(platform::Expected<T> result, const std::string& what) {
    if (!result) {
        const platform::IoError& error = result.error();
        throw std::runtime_error(what + ": " + error.text +
                                 (error.inner ? ": " + error.inner->text : ""));
    }
    if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// What `command` prints on its standard output; a command that fails ends the benchmark.
std::string output_of(const std::vector<std::string>& command,
                      const std::vector<platform::EnvChange>& env = {}) {
    auto output = platform::run_child(command, env, "", bench::start_thread);
    if (!output.has_value()) throw std::runtime_error(command.front() + " could not be run");
    if (!output.value().status.success()) {
        throw std::runtime_error(command.front() + " failed; its output:\n" +
                                 output.value().stdout_bytes.str() +
                                 output.value().stderr_bytes.str());
    }
    return output.value().stdout_bytes.str();
}

// The names of the scenarios the suite lists, in its order.
std::vector<std::string> listed_scenarios(const std::string& suite) {
    const std::string listing = output_of({suite, "--list"});
    const std::string test = ": test";
    std::vector<std::string> names;
    for (std::size_t start = 0, end = 0; start < listing.size(); start = end + 1) {
        end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        if (line.ends_with(test)) names.push_back(line.substr(0, line.size() - test.size()));
    }
    return names;
}

// A folder of the benchmark's own, removed with all it holds when the benchmark ends.
class Scratch {
  public:
    Scratch() : path_(value_or_throw(platform::create_temp_dir(), "a temporary folder")) {}
    Scratch(Scratch&&) = delete;
    ~Scratch() { (void)platform::remove_dir_all(path_); }
    std::string in(std::string_view name) const { return platform::join_path(path_, name); }

  private:
    std::string path_;
};

// This process's environment with `changes` made, as a child started with them begins.
std::vector<std::string> environment_with(const std::vector<platform::EnvChange>& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool changed = false;
        for (const platform::EnvChange& change : changes) {
            changed = changed || text.starts_with(change.name + "=");
        }
        if (!changed) environment.push_back(text);
    }
    for (const platform::EnvChange& change : changes) {
        if (change.value) environment.push_back(change.name + "=" + *change.value);
    }
    return environment;
}

// The launches of the suite, recorded, and the floor's plan made from them.
struct Recording {
    std::vector<launch_record::Record> launches;  // in the suite's order
    std::vector<std::string> environment;         // what the suite started with
    std::string plan;                             // the plan's path
};

// Where the recorder makes its records and looks for the homes, in `scratch`.
struct RecorderFiles {
    explicit RecorderFiles(const Scratch& scratch)
        : recorder(BUILD + "/bench_launch_recorder"),
          homes(scratch.in("homes")),
          records(scratch.in("launches")) {
        if (recorder.find(' ') != std::string::npos) {
            throw std::runtime_error(
                "the runner variable is split at spaces, so the recorder's path (" + recorder +
                ") must hold none");
        }
        value_or_throw(platform::make_private_dir(homes), homes);
    }
    // The records of the launches that `command` makes, with `changes` (which must point the
    // recorder at the homes and the records).
    std::vector<launch_record::Record> launches_of(const std::vector<std::string>& command,
                                                   const std::vector<platform::EnvChange>& changes,
                                                   const std::string& what) const {
        (void)platform::remove_file(records);
        try {
            output_of(command, changes);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("recording the launches of " + what + ": " + error.what());
        }
        const platform::Expected<std::string> text = platform::read_file(records);
        return text ? launch_record::read_records(text.value())
                    : std::vector<launch_record::Record>();
    }

    std::string recorder, homes, records;
};

// Every scenario the suite lists, run alone with the recorder in front of the tool, in a folder
// of homes of its own, and the plan of their launches, written into `scratch`.
Recording record_suite(const std::vector<std::string>& suite, const RecorderFiles& files,
                       const Scratch& scratch) {
    const std::vector<std::string> scenarios = listed_scenarios(suite.front());
    if (scenarios.empty()) throw std::runtime_error("the suite lists no scenario");
    // A runner that the suite is given already stays, behind the recorder.
    const std::optional<std::string> runner = platform::env_bytes(RUNNER_VARIABLE);
    const std::vector<platform::EnvChange> changes = {
        {"TMPDIR", files.homes},
        {RUNNER_VARIABLE, runner ? files.recorder + " " + *runner : files.recorder},
        {RECORD_VARIABLE, files.records}};
    Recording recording;
    recording.environment = environment_with(changes);
    std::vector<launch_plan::Launch> plan;
    for (const std::string& scenario : scenarios) {
        std::vector<std::string> command = suite;
        command.insert(command.end(), {"--exact", scenario});
        const std::vector<launch_record::Record> launches =
            files.launches_of(command, changes, scenario);
        if (launches.empty()) {
            throw std::runtime_error("the scenario " + scenario +
                                     " made no launch of the tool through the runner variable");
        }
        for (launch_plan::Launch& launch :
             launch_record::plan_scenario(scenario, recording.environment, launches)) {
            plan.push_back(std::move(launch));
        }
        recording.launches.insert(recording.launches.end(), launches.begin(), launches.end());
    }
    recording.plan = scratch.in("plan");
    value_or_throw(platform::write_file(recording.plan, launch_plan::plan_text(plan)),
                   recording.plan);
    return recording;
}

// The floor's launches, recorded the same way once, must be the suite's: the same homes before
// and after each, commands, environment changes, payloads and ends.
void check_floor(const std::string& floor, const Recording& suite, const RecorderFiles& files) {
    const std::vector<platform::EnvChange> changes = {{"TMPDIR", files.homes},
                                                      {RECORD_VARIABLE, files.records}};
    const std::vector<launch_record::Record> launches =
        files.launches_of({floor, "--through", files.recorder, suite.plan}, changes, "the floor");
    if (const std::optional<std::string> difference = launch_record::first_difference(
            suite.launches, suite.environment, launches, environment_with(changes))) {
        throw std::runtime_error("the floor's launches are not the suite's: " + *difference);
    }
}

double time_program(const std::vector<std::string>& command) {
    return bench::seconds_of([&] { output_of(command); });
}

}  // namespace

int main(int argc, char** argv) try {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_suite_launches [ROUNDS]\n");
        return 2;
    }
    const std::vector<std::string> suite_command = {BUILD + "/primer_first_run", "--test-threads",
                                                    "1"};
    const std::string floor_program = BUILD + "/bench_launch_floor";
    const Scratch scratch;
    const RecorderFiles files(scratch);
    const Recording recording = record_suite(suite_command, files, scratch);
    check_floor(floor_program, recording, files);
    const std::vector<std::string> floor_command = {floor_program, recording.plan};
    const std::vector<std::string> structure_command = {floor_program, "--structure",
                                                        recording.plan};
    std::vector<double> suite, floor, structure;
    for (int k = 0; k < rounds; ++k) {
        // Taking turns at going first, so that none always runs on a warmer machine.
        const std::pair<const std::vector<std::string>*, std::vector<double>*> programs[] = {
            {&suite_command, &suite}, {&floor_command, &floor}, {&structure_command, &structure}};
        for (int turn = 0; turn < 3; ++turn) {
            const auto& [command, times] = programs[(k + turn) % 3];
            times->push_back(time_program(*command));
        }
    }
    const double s = bench::median(suite), f = bench::median(floor);
    const double t = bench::median(structure);
    std::printf("primer_first_run --test-threads 1: median %.2f ms over %d runs\n", s * 1e3,
                rounds);
    std::printf("the launches alone (floor):        median %.2f ms over %d runs\n", f * 1e3,
                rounds);
    std::printf("the launches in the suite's threads: median %.2f ms over %d runs\n", t * 1e3,
                rounds);
    std::printf("ratio %.3f to the structure floor (goal: at most 1.03)\n", s / t);
    std::printf("ratio %.3f to the bare floor\n", s / f);
    // A figure that cannot be right means the measurement broke.
    return std::isfinite(s / f) && std::isfinite(s / t) && s > 0 && f > 0 && t > 0 ? 0 : 1;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_suite_launches: %s\n", error.what());
    return 1;
}
