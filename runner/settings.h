// The settings of one process, resolved once at the entry from the command line and the
// environment (runner/settings_resolution.h) and never changed after. Each part takes its own
// piece of them and reads neither the command line nor the environment itself. Every field that
// a setting's row fills (runner/settings_table.h) is here, in the piece of the part that uses it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "runner/selection.h"
#include "runner/time_thresholds.h"

namespace runner {

enum class ColourMode { auto_, always, never };

// What follows a panic report (runner/panic.h): the one-time hint line (off), a backtrace of at
// most 101 frames with a closing note (short_), or every frame (full).
enum class BacktraceStyle { off, short_, full };

// What the report of a run or a listing takes.
struct ReportSettings {
    // The name of a row of the format table (runner/report/format_table.h): the first row's when
    // none is asked for.
    std::string format = "pretty";
    // Whether a console format colours its words; never for a listing.
    bool colour = false;
    bool show_output = false;
    // Whether tests run on several threads, which changes when a test's line is written.
    bool several_threads = false;
    std::optional<std::string> logfile;

    bool operator==(const ReportSettings&) const = default;
};

// How the tests of a run are timed. The execution measures, limits and notices; the report of a
// run is given the same value (runner/report/factory.h), to show what was measured.
struct TimingSettings {
    // Present when execution times are measured: the report shows them in the colours of these
    // thresholds, and a test over its critical time fails when they are enforced.
    std::optional<TimeOptions> time_options;
    // How long a test runs before the report hears that it is still running (several threads
    // only); the notice names it.
    std::chrono::nanoseconds notice_interval = std::chrono::seconds(60);

    bool operator==(const TimingSettings&) const = default;
};

inline constexpr std::size_t DEFAULT_TEST_STACK = 2 * 1024 * 1024;
// The least stack a test thread gets, whatever the stack-size variable asks for (0 included): a
// failure's panic report with a full backtrace, and the suite's scenarios, need well under it.
inline constexpr std::size_t MIN_TEST_STACK = 512 * 1024;

// What running the selected tests takes.
struct ExecutionSettings {
    std::size_t thread_count = 1;
    std::size_t test_stack_size = DEFAULT_TEST_STACK;
    TimingSettings timing;
    // Whether what a test prints is captured, to be shown by the report, or goes straight out.
    bool capture = true;
    bool fail_fast = false;
    // False when only benchmarks run (--bench alone): the tests are reported as ignored.
    bool run_tests = true;
    // Benchmarks are measured, after the tests, rather than run once as tests.
    bool measure_benchmarks = false;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;

    bool operator==(const ExecutionSettings&) const = default;
};

// The files a test engine that runs this program asks for (runner/engine.h).
struct EngineFiles {
    std::optional<std::string> shard_status_file;    // touched when a run starts
    std::optional<std::string> premature_exit_file;  // present while the run goes on
    std::optional<std::string> junit_file;           // gets the run's JUnit document

    bool operator==(const EngineFiles&) const = default;
};

// What a test engine's variables ask of the selection, as their texts (runner/engine.h).
struct EngineSettings {
    std::optional<std::string> total_shards;
    std::optional<std::string> shard_index;
    std::optional<std::string> test_filter;

    bool operator==(const EngineSettings&) const = default;
};

// What the command line and the variables ask for that the resolution settles, with what only a
// run knows, into the pieces of Settings; no part reads it.
struct SettingRequests {
    // The report's colour, decided with the capture, the format and the terminal.
    ColourMode colour = ColourMode::auto_;
    // The thread count: else the thread-count variable's, else the logical processors.
    std::optional<std::uint64_t> test_threads;
    // The shard and the filter of a test engine.
    EngineSettings engine;

    bool operator==(const SettingRequests&) const = default;
};

struct Settings {
    // The style of panic reports; the entry sets it before the command line is read, so that even
    // a panic about the command line shows the one asked for.
    BacktraceStyle backtrace = BacktraceStyle::off;
    bool list = false;
    Selection selection;
    ReportSettings report;
    // A run's only, as are the engine's files.
    ExecutionSettings execution;
    EngineFiles engine_files;
    SettingRequests requested;

    bool operator==(const Settings&) const = default;
};

}  // namespace runner
