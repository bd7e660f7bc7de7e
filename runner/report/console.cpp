/*
 * Composes the text that people read during a run and in a listing, and passes each finished piece
 * on at once. The run side sends everything through ConsoleWriter, which holds the colour channel
 * and flushes it after a successful write; the listing side writes to a byte sink of its own and
 * uses no colour. Counts and the verdict come from the tally of the base classes, and
 * write_summary calls the tally's finish before it reads them. A failed write is returned to the
 * caller, and the remaining pieces of that call are not written.
 */
#include "runner/report/console.h"

#include <algorithm>

#include "runner/render.h"
#include "runner/report/decimal.h"
#include "runner/time_thresholds.h"

namespace runner {

namespace {

class ConsoleListing final : public ListingBase {
  public:
    ConsoleListing(std::unique_ptr<ByteSink> out, bool with_counts)
        : out_(std::move(out)), with_counts_(with_counts) {}

    // With two tests and one benchmark this writes an empty line and "2 tests, 1 benchmark". With
    // neither, the empty line is left out and "0 tests, 0 benchmarks" stands alone.
    platform::Expected<void> listing_finished() override {
        if (!with_counts_) return {};
        const ListCounts& c = tally().counts();
        std::string text = c.tests != 0 || c.benchmarks != 0 ? "\n" : "";
        text += counted(c.tests, "test") + ", " + counted(c.benchmarks, "benchmark") + "\n";
        return write_flushed(*out_, text);
    }

  private:
    platform::Expected<void> write_listed(const TestDescriptor& desc) override {
        return write_flushed(*out_,
                             std::string(desc.name) + ": " + std::string(kind_word(desc)) + "\n");
    }

    // Only a count of exactly one takes the singular, so zero gives "0 tests".
    static std::string counted(std::uint64_t count, const std::string& word) {
        if (count == 1) return "1 " + word;
        return std::to_string(count) + " " + word + "s";
    }

    std::unique_ptr<ByteSink> out_;
    bool with_counts_;
};

// The order of the checks is the precedence: an ignored test shows no mode even when it is also
// expected to panic, and a test with both should_panic and no_run set shows only "should panic".
std::optional<std::string_view> mode_label(const TestDescriptor& desc) {
    if (desc.ignore) return std::nullopt;
    if (desc.should_panic.kind != ShouldPanicKind::no) return "should panic";
    if (desc.compile_fail) return "compile fail";
    if (desc.no_run) return "compile";
    return std::nullopt;
}

}  // namespace

ConsoleWriter::ConsoleWriter(std::unique_ptr<term::ColourChannel> channel, bool colour)
    : channel_(std::move(channel)), colour_(colour) {}

// The flush matters for pieces without a line end, such as the one from name_piece, which could
// otherwise stay in a buffer while the test runs.
platform::Expected<void> ConsoleWriter::write(std::string_view text) {
    if (auto status = channel_->write(text); !status) return status;
    return channel_->flush();
}

// The coloured path uses the channel directly instead of calling write(), so that the word and the
// reset after it go out before one common flush.
platform::Expected<void> ConsoleWriter::write_coloured(std::string_view word, Colour colour) {
    if (!colour_) return write(word);
    if (auto set = channel_->set_foreground(static_cast<int>(colour)); !set)
        return platform::Unexpected(set.error());
    if (auto status = channel_->write(word); !status) return status;
    if (auto reset = channel_->reset(); !reset) return platform::Unexpected(reset.error());
    return channel_->flush();
}

std::string name_piece(const TestDescriptor& desc, std::size_t width) {
    std::string name(desc.name);
    // The padding counts bytes and stands before any mode: "ab" with a width of 5 gets three
    // spaces. A name as long as the width or longer is kept whole.
    if (desc.test_fn.is_bench() && name.size() < width) name.append(width - name.size(), ' ');
    const auto mode = mode_label(desc);
    if (!mode) return "test " + name + " ... ";
    return "test " + name + " - " + std::string(*mode) + " ... ";
}

ConsoleReport::ConsoleReport(std::unique_ptr<term::ColourChannel> channel, ConsoleSettings settings,
                             ReportClock clock)
    : ReportBase(std::move(clock), settings.show_output),
      out_(std::move(channel), settings.colour),
      settings_(std::move(settings)) {}

platform::Expected<void> ConsoleReport::write_run_start(std::uint64_t count,
                                                        std::optional<std::uint64_t> shuffle_seed) {
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (shuffle_seed) line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    return out_.write(line + "\n");
}

platform::Expected<void> ConsoleReport::test_still_running(const TestDescriptor& desc) {
    // The cast drops fractions, so an interval of 1500 ms is reported as 1 second.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(settings_.notice_interval);
    return out_.write("test " + std::string(desc.name) + " has been running for over " +
                      std::to_string(seconds.count()) + " seconds\n");
}

platform::Expected<void> ConsoleReport::write_time_suffix(const FinishedTest& test) {
    if (!settings_.time_colouring || !test.exec_time) return {};
    // The leading space is part of the suffix, so callers append it directly after the outcome
    // word.
    const std::string suffix = " <" + test_time_text(*test.exec_time) + ">";
    switch (time_level(*settings_.time_colouring, test.desc.test_type, *test.exec_time)) {
        case TimeLevel::critical:
            return out_.write_coloured(suffix, Colour::red);
        case TimeLevel::warn:
            return out_.write_coloured(suffix, Colour::yellow);
        case TimeLevel::normal:
            break;
    }
    return out_.write(suffix);
}

platform::Expected<void> ConsoleReport::write_section(std::string_view title,
                                                      const std::vector<SectionEntry>& list) {
    const std::string header = "\n" + std::string(title) + ":\n";
    std::string text = header;
    // Without any output the blocks and their empty line are skipped, but the header still appears
    // twice in a row.
    const bool any_output = std::any_of(list.begin(), list.end(),
                                        [](const SectionEntry& e) { return !e.output.empty(); });
    if (any_output) {
        text += "\n";
        for (const SectionEntry& entry : list) {
            // Blocks keep the order of the list, unlike the names below, and entries without
            // output appear only among those names.
            if (entry.output.empty()) continue;
            text +=
                "---- " + entry.name + " stdout ----\n" + decode_utf8_lossy(entry.output) + "\n";
        }
    }
    text += header;
    // The views point into the entries of `list`, so sorting them moves no strings and leaves the
    // caller's list in its order.
    std::vector<std::string_view> names;
    names.reserve(list.size());
    for (const SectionEntry& entry : list) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    for (const std::string_view name : names) text += "    " + std::string(name) + "\n";
    return out_.write(text);
}

platform::Expected<void> ConsoleReport::write_summary() {
    // Finishing first keeps the time spent writing the summary out of the reported run time.
    const auto run_time = tally().finish();
    if (auto status = out_.write("\ntest result: "); !status) return status;
    // The line goes out in three pieces because only the verdict is coloured.
    const auto status = tally().succeeded() ? out_.write_coloured("ok", Colour::green)
                                            : out_.write_coloured("FAILED", Colour::red);
    if (!status) return status;
    const RunCounts& c = tally().counts();
    return out_.write(". " + std::to_string(c.passed) + " passed; " + std::to_string(c.failed) +
                      " failed; " + std::to_string(c.ignored) + " ignored; " +
                      std::to_string(c.measured) + " measured; " + std::to_string(c.filtered_out) +
                      " filtered out; finished in " + run_time_text(run_time) + "\n\n");
}

std::unique_ptr<ListingReport> make_console_listing(std::unique_ptr<ByteSink> out,
                                                    bool with_counts) {
    return std::make_unique<ConsoleListing>(std::move(out), with_counts);
}

}  // namespace runner
