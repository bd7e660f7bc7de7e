// JSON lines: one object per event, written whole as the event arrives.
#include "runner/byte_sink.h"
#include "runner/render.h"
#include "runner/report/decimal.h"
#include "runner/report/format_table.h"
#include "runner/report/json_escape.h"
#include "runner/report/report_base.h"

namespace runner {

namespace {

// A JSON string body: invalid UTF-8 replaced first, so that every line is valid JSON.
std::string text(std::string_view bytes) { return json_escape(decode_utf8_lossy(bytes)); }

std::string number(std::uint64_t value) { return std::to_string(value); }

// Builds each object as one string and hands it to write in a single call, line feed included, so
// that an object is not pieced together from several writes. Counts and the verdict come from the
// tally of ReportBase; the class itself keeps only the sink and the settings.
class JsonReport final : public ReportBase {
  public:
    JsonReport(std::unique_ptr<ByteSink> out, MachineSettings settings, ReportClock clock)
        : ReportBase(std::move(clock)), out_(std::move(out)), settings_(settings) {}

    platform::Expected<void> test_started(const TestDescriptor& desc) override {
        // The name is what ties this object to the later result, so both put it through the same
        // text() conversion.
        return write("{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" +
                     text(desc.name) + "\" }\n");
    }

    // Writes a "timeout" event and touches no count: the test's outcome still comes from
    // write_result once it finishes.
    platform::Expected<void> test_still_running(const TestDescriptor& desc) override {
        return write("{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"" +
                     text(desc.name) + "\" }\n");
    }

  private:
    platform::Expected<void> write_run_start(std::uint64_t count,
                                             std::optional<std::uint64_t> shuffle_seed) override {
        // The leading comma belongs to the optional part, so without a seed the object closes
        // right after test_count. A seed of 0 is still written, since it is the optional that is
        // tested and not its value.
        std::string seed = shuffle_seed ? ", \"shuffle_seed\": " + number(*shuffle_seed) : "";
        return write("{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": " +
                     number(count) + seed + " }\n");
    }

    platform::Expected<void> write_result(const FinishedTest& test) override {
        const TestOutcome& outcome = test.outcome;
        // A benchmark gets an object of its own shape and returns here, so event_word is not asked
        // about it and the object has no event key.
        if (outcome.kind == OutcomeKind::benchmarked) {
            // A throughput of zero counts as none and drops the key.
            const std::string throughput =
                outcome.bench.mb_per_second != 0
                    ? ", \"mib_per_second\": " + number(outcome.bench.mb_per_second)
                    : "";
            return write("{ \"type\": \"bench\", \"name\": \"" + text(test.desc.name) +
                         "\", \"median\": " + shortest_decimal(outcome.bench.median_ns) +
                         ", \"deviation\": " + shortest_decimal(outcome.bench.deviation_ns) +
                         throughput + " }\n");
        }
        // From here the object stays open while optional keys are added, each bringing its own
        // leading comma; the brace is closed only at the return.
        std::string line = "{ \"type\": \"test\", \"name\": \"" + text(test.desc.name) +
                           "\", \"event\": \"" + event_word(outcome.kind) + "\"";
        // The key is absent, not zero, when the test was not timed.
        if (test.exec_time)
            line += ", \"exec_time\": " + shortest_decimal(duration_seconds(*test.exec_time));
        // A passing test's output is written only when show_output asks for it, that of other
        // outcomes whenever there is some. An empty capture gives no key in either case.
        if (!test.captured.empty() && (outcome.kind != OutcomeKind::ok || settings_.show_output))
            line += ", \"stdout\": \"" + text(test.captured) + "\"";
        // At most one of these keys is added. A plain failure gets none, and an ignored test gets
        // one only when its descriptor carries a message.
        if (outcome.kind == OutcomeKind::failed_with_message) {
            line += ", \"message\": \"" + text(outcome.message) + "\"";
        } else if (outcome.kind == OutcomeKind::ignored && test.desc.ignore_message) {
            line += ", \"message\": \"" + text(*test.desc.ignore_message) + "\"";
        } else if (outcome.kind == OutcomeKind::time_limit_exceeded) {
            line += ", \"reason\": \"time limit exceeded\"";
        }
        return write(line + " }\n");
    }

    // The verdict is the tally's own and is not worked out here from the counts, so it agrees with
    // what the base class holds.
    platform::Expected<void> write_run_end() override {
        const auto run_time = tally().finish();
        const RunCounts& c = tally().counts();
        // The first literal is made a std::string because the conditional yields a plain character
        // pointer, and two such pointers cannot be joined with +.
        return write(std::string("{ \"type\": \"suite\", \"event\": \"") +
                     (tally().succeeded() ? "ok" : "failed") +
                     "\", \"passed\": " + number(c.passed) + ", \"failed\": " + number(c.failed) +
                     ", \"ignored\": " + number(c.ignored) + ", \"measured\": " +
                     number(c.measured) + ", \"filtered_out\": " + number(c.filtered_out) +
                     ", \"exec_time\": " + shortest_decimal(duration_seconds(run_time)) + " }\n");
    }

    static const char* event_word(OutcomeKind kind) {
        switch (kind) {
            case OutcomeKind::ok:
                return "ok";
            case OutcomeKind::ignored:
                return "ignored";
            // An exceeded time limit lands here too and reads "failed"; the reason key tells it
            // apart. A new outcome kind would also be reported as failed until it gets a case of
            // its own.
            default:
                return "failed";
        }
    }

    platform::Expected<void> write(std::string_view line) { return write_flushed(*out_, line); }

    std::unique_ptr<ByteSink> out_;
    MachineSettings settings_;
};

// The discovery: an object per listed test, with its position, and the counts at the end.
class JsonListing final : public ListingBase {
  public:
    explicit JsonListing(std::unique_ptr<ByteSink> out) : out_(std::move(out)) {}

    platform::Expected<void> listing_started() override {
        return write("{ \"type\": \"suite\", \"event\": \"discovery\" }\n");
    }

    platform::Expected<void> listing_finished() override {
        // The total is the sum of tests and benchmarks alone: 3 tests and 1 benchmark give 4,
        // whatever the ignored count is.
        const ListCounts& c = tally().counts();
        return write("{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": " +
                     number(c.tests) + ", \"benchmarks\": " + number(c.benchmarks) +
                     ", \"total\": " + number(c.tests + c.benchmarks) +
                     ", \"ignored\": " + number(c.ignored) + " }\n");
    }

  private:
    // Unlike in a run's result, no key is optional here. A test without a message gets an empty
    // ignore_message, so a reader has to go by the ignore flag to tell whether the test is
    // ignored.
    platform::Expected<void> write_listed(const TestDescriptor& desc) override {
        return write("{ \"type\": \"" + std::string(kind_word(desc)) +
                     "\", \"event\": \"discovered\", \"name\": \"" + text(desc.name) +
                     "\", \"ignore\": " + (desc.ignore ? "true" : "false") +
                     ", \"ignore_message\": \"" + text(desc.ignore_message.value_or("")) +
                     "\", \"source_path\": \"" + text(desc.source_path) + "\", \"start_line\": " +
                     number(desc.start_line) + ", \"start_col\": " + number(desc.start_col) +
                     ", \"end_line\": " + number(desc.end_line) +
                     ", \"end_col\": " + number(desc.end_col) + " }\n");
    }

    platform::Expected<void> write(std::string_view line) { return write_flushed(*out_, line); }

    std::unique_ptr<ByteSink> out_;
};

}  // namespace

std::unique_ptr<Report> make_json_report(std::unique_ptr<ByteSink> out, MachineSettings settings,
                                         ReportClock clock) {
    return std::make_unique<JsonReport>(std::move(out), settings, std::move(clock));
}

std::unique_ptr<ListingReport> make_json_listing(std::unique_ptr<ByteSink> out) {
    return std::make_unique<JsonListing>(std::move(out));
}

}  // namespace runner
