// Transcripts of the launches of the tool that a failed scenario made. When
// TEST_UNDECLARED_OUTPUTS_DIR is set, a scenario keeps, for each launch, what it gave the tool and
// what came back; when it fails, it leaves them in a folder named after it there, and its captured
// output ends with one line naming that folder. A run that is stopped (a stop signal, a console
// event) while a launch is under way leaves that scenario's folder too, with what the tool had
// printed until then, before the stop ends the process; nothing is reported of it. A passing
// scenario, and any scenario of a run without the variable, leaves nothing and prints nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/early_end.h"
#include "platform/io_error.h"
#include "platform/process.h"

namespace transcript {

inline constexpr const char* OUTPUTS_VARIABLE = "TEST_UNDECLARED_OUTPUTS_DIR";

// A file or folder of the home, by its path relative to the home.
struct HomeEntry {
    std::string path;  // '/' between the components
    bool folder = false;
    std::string bytes;  // a file's content
};

// What the home held at one moment; each note says what is left out of it, and why.
struct HomeSnapshot {
    std::vector<HomeEntry> entries;
    std::vector<std::string> notes;
};

// What the copies of the home that one transcript keeps may still take.
struct CopyBudget {
    std::size_t entries;
    std::size_t bytes;
};

// One launch of the tool as the transcript keeps it.
struct Launch {
    std::vector<std::string> command;
    std::string working_directory;
    std::vector<platform::EnvChange> env;
    std::string payload;
    std::string home;
    HomeSnapshot home_before;
    HomeSnapshot home_after;
    std::optional<platform::ExitStatus> status;
    std::string stdout_bytes;
    std::string stderr_bytes;
    bool output_held_open = false;  // a process it started still held an output once it exited
    std::string failure;            // without a status: why the launch gave none
    // What ended the tool before it exited by itself, if anything did.
    platform::Cutoff cutoff = platform::Cutoff::none;
    // The stop request (its signal or event) that came while the launch was under way, if one did.
    std::string stopped_by;
};

// The record of one scenario's launches, one of the scenario's own objects: each launch goes in
// as it starts, with what the tool is given and what the home holds, and is completed with what
// came back as soon as the tool has ended. A launch that never finishes (a helper thread that
// could not be started) stays in it as abandoned. With no outputs folder it keeps nothing.
// Nothing that goes wrong while it records changes the scenario's result: the transcript and its
// line say what is missing instead. The folder is written once at most: after a failure, or by
// a stop request that comes while a launch is under way (a step before the stop, which runs on a
// thread of its own, see platform::StepBeforeStop), whichever comes first. Once a stop has begun,
// no failure writes it: what the stop's clean-up causes is no failure of the tool's.
class ScenarioTranscript {
  public:
    ScenarioTranscript(std::string scenario, std::string outputs_dir);
    ScenarioTranscript(ScenarioTranscript&&) = delete;

    // Records a launch that is about to start, and gives where its outputs are to be read while
    // it runs (see platform::RunningOutputs); nothing when nothing is kept.
    std::shared_ptr<platform::RunningOutputs> start_launch(
        const std::string& home, const std::vector<std::string>& command,
        const std::vector<platform::EnvChange>& env, std::string_view payload) noexcept;
    void finish_launch(const platform::Expected<platform::ChildOutput>& output) noexcept;

    // For a scenario that failed: writes its folder and gives the line that names it, or that
    // says why it could not be written; nothing when nothing is kept, or once a stop has begun. A
    // launch still under way gets the home as it is now.
    std::optional<std::string> write_after_failure() noexcept;

    // For a stop request (`stop` names its signal or event): when a launch is under way, writes
    // the folder with what the tool has printed so far, a status that says the run was stopped,
    // and the home as it is now; a launch that ended once the stop had begun is written as it
    // ended, its status saying that the run was stopped meanwhile. Nothing otherwise, but it
    // waits for a failure's writing under way to end. The stop reports nothing, so no line is
    // given.
    void write_after_stop(const std::string& stop) noexcept;

  private:
    std::string incompleteness(const std::vector<Launch>& launches) const;

    std::string scenario_;
    std::string outputs_dir_;  // empty: nothing is kept
    // Guards what follows; held only briefly, never while a home is copied or a folder written.
    mutable std::mutex mutex_;
    std::condition_variable launch_finished_;
    std::vector<Launch> launches_;
    CopyBudget copies_left_;
    bool launch_under_way_ = false;  // the last launch started and never finished
    // The last launch finished once a stop had begun: the stop's event may have reached the tool
    // too (a console's Ctrl-C reaches every process of the console), so it counts as cut short.
    bool finished_after_stop_ = false;
    // The last launch finished, and its home is being copied: a stop that takes the record
    // meanwhile copies the home itself.
    bool home_after_pending_ = false;
    std::shared_ptr<platform::RunningOutputs> running_;  // the outputs of the launch under way
    std::size_t lost_launches_ = 0;                      // launches that could not be recorded
    bool taken_ = false;  // the folder is being written, or has been: nothing more is recorded
    bool writing_after_failure_ = false;  // write_after_failure is writing the folder now
    std::condition_variable written_after_failure_;
    // Last, so that it goes first: once a stop has run it, it waits for it to end.
    std::optional<platform::StepBeforeStop> stop_step_;
};

// Writes the folder of `scenario`'s launches into `outputs_dir` (replacing an earlier one of the
// same name) and gives its path; the error that stopped it otherwise. With `stop`, the last launch
// was under way when the run was stopped by it.
platform::Expected<std::string> write_transcript(const std::string& outputs_dir,
                                                 const std::string& scenario,
                                                 const std::vector<Launch>& launches,
                                                 const std::string& stop = "");

}  // namespace transcript
