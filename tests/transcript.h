// Transcripts of the launches of the tool that a failed scenario made. When
// TEST_UNDECLARED_OUTPUTS_DIR is set, a scenario keeps, for each launch, what it gave the tool and
// what came back; when it fails, it leaves them in a folder named after it there, and its captured
// output ends with one line naming that folder. A passing scenario, and any scenario of a run
// without the variable, leaves nothing and prints nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What the home held at one moment; `error` says why the listing is short or empty.
struct HomeSnapshot {
    std::vector<HomeEntry> entries;
    std::optional<std::string> error;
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
};

// The transcript of one scenario, held by its frame from its start to its end. It is the current
// transcript meanwhile (at most one scenario runs at a time), so that each launch is recorded in
// it. Ending while its scenario fails, it writes the folder and the line.
class ScenarioTranscript {
  public:
    explicit ScenarioTranscript(std::string scenario);
    ScenarioTranscript(ScenarioTranscript&&) = delete;
    ~ScenarioTranscript();

    // Where the folder goes; empty when the variable is unset or empty, and nothing is kept.
    const std::string& outputs_dir() const { return outputs_dir_; }
    void add(Launch launch) { launches_.push_back(std::move(launch)); }

  private:
    std::string scenario_;
    std::string outputs_dir_;
    int exceptions_at_start_;
    std::vector<Launch> launches_;
};

// The transcript of the scenario that is running, or null (outside a scenario, or with nothing to
// keep).
ScenarioTranscript* current();

// One launch in the current transcript, if there is one: made just before the launch, with what
// the tool is given and what the home holds; finish() adds what came back, as soon as it is there.
// A launch that never finishes (a helper thread that could not be started) is still added, as
// abandoned.
class LaunchRecord {
  public:
    LaunchRecord(const std::string& home, const std::vector<std::string>& command,
                 const std::vector<platform::EnvChange>& env, std::string_view payload);
    LaunchRecord(LaunchRecord&&) = delete;
    ~LaunchRecord();

    void finish(const platform::Expected<platform::ChildOutput>& output);

  private:
    ScenarioTranscript* transcript_;
    std::optional<Launch> launch_;
};

// Writes the folder of `scenario`'s launches into `outputs_dir` (replacing an earlier one of the
// same name) and gives its path; the error that stopped it otherwise.
platform::Expected<std::string> write_transcript(const std::string& outputs_dir,
                                                 const std::string& scenario,
                                                 const std::vector<Launch>& launches);

}  // namespace transcript
