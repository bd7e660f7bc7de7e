// What every report gathers during a run or a listing: the counts, the lists the end of a run
// reads, and the run's execution time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/report/events.h"

namespace runner {

// The clock a report measures the run's execution time with; the steady clock when empty.
using ReportClock = std::function<std::chrono::steady_clock::time_point()>;

// One entry of an end-of-run section (successes, failures): a finished test's name and a copy of
// its output.
struct SectionEntry {
    std::string name;
    std::string output;  // captured bytes; for a failure with a message followed by "note: {}"
    std::optional<std::string> ignore_message;
};

class RunTally {
  public:
    // The successes are listed only when `keep_successes` (--show-output asks for their section):
    // in a long run of passing tests the list would be the run's largest memory.
    explicit RunTally(ReportClock clock, bool keep_successes = false);

    // Notes the start of the run once, at the first event.
    void begin();
    void set_filtered_out(std::uint64_t count);
    void set_total(std::uint64_t count);
    void record(const FinishedTest& test);
    // Notes the end of the run and returns its execution time.
    std::chrono::nanoseconds finish();

    const RunCounts& counts() const { return counts_; }
    bool succeeded() const { return counts_.failed == 0; }
    const std::vector<SectionEntry>& successes() const { return successes_; }
    const std::vector<SectionEntry>& failures() const { return failures_; }
    const std::vector<SectionEntry>& time_limit_failures() const { return time_limit_failures_; }
    const std::vector<SectionEntry>& ignored() const { return ignored_; }

  private:
    ReportClock clock_;
    bool keep_successes_ = false;
    std::optional<std::chrono::steady_clock::time_point> start_;
    RunCounts counts_;
    std::vector<SectionEntry> successes_;
    std::vector<SectionEntry> failures_;
    std::vector<SectionEntry> time_limit_failures_;
    std::vector<SectionEntry> ignored_;
};

// "test" or "benchmark", the kind word of a listed entry.
std::string_view kind_word(const TestDescriptor& desc);

class ListTally {
  public:
    void record(const TestDescriptor& desc);
    const ListCounts& counts() const { return counts_; }

  private:
    ListCounts counts_;
};

}  // namespace runner
