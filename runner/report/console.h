// What the pretty and terse formats share: the colour channel, the name piece, the time suffix,
// the end-of-run sections and the summary line, and the listing.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/byte_sink.h"
#include "runner/report/report_base.h"
#include "runner/term/channel.h"
#include "runner/time_thresholds.h"

namespace runner {

struct ConsoleSettings {
    bool colour = false;
    bool several_threads = false;
    // How long a test runs before the notice that it is still running (the settings' interval);
    // the notice names it.
    std::chrono::nanoseconds notice_interval{};
    std::optional<TimeOptions> time_colouring;  // present when execution times are measured
    std::size_t name_width = 0;
    bool show_output = false;
};

// The colour numbers the console reports use.
enum class Colour { red = 1, green = 2, yellow = 3, cyan = 6 };

// Standard output through the colour channel; every piece is flushed as soon as it is written.
class ConsoleWriter {
  public:
    ConsoleWriter(std::unique_ptr<term::ColourChannel> channel, bool colour);

    platform::Expected<void> write(std::string_view text);
    // The word in the colour when colour is on, plain otherwise.
    platform::Expected<void> write_coloured(std::string_view word, Colour colour);

  private:
    std::unique_ptr<term::ColourChannel> channel_;
    bool colour_;
};

// "test {name} ... " or "test {name} - {mode} ... "; a benchmark's name is padded to `width`.
std::string name_piece(const TestDescriptor& desc, std::size_t width);

class ConsoleReport : public ReportBase {
  public:
    ConsoleReport(std::unique_ptr<term::ColourChannel> channel, ConsoleSettings settings,
                  ReportClock clock);

    platform::Expected<void> test_still_running(const TestDescriptor& desc) override;

  protected:
    // "running {n} tests", with the shuffle seed when there is one.
    platform::Expected<void> write_run_start(std::uint64_t count,
                                             std::optional<std::uint64_t> shuffle_seed) override;
    // " <{time}>", coloured by the thresholds of the test's kind, when times are measured.
    platform::Expected<void> write_time_suffix(const FinishedTest& test);
    // The header, the output blocks of entries with output, the header again and sorted names.
    platform::Expected<void> write_section(std::string_view title,
                                           const std::vector<SectionEntry>& list);
    platform::Expected<void> write_summary();

    ConsoleWriter out_;
    ConsoleSettings settings_;
};

// "{name}: {kind}" for every listed test, never coloured, and after the last, when `with_counts`,
// an empty line (unless nothing was listed) and "{n} tests, {m} benchmarks".
std::unique_ptr<ListingReport> make_console_listing(std::unique_ptr<ByteSink> out,
                                                    bool with_counts);

}  // namespace runner
