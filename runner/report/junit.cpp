// One JUnit XML document on one line: the declaration when the run starts, everything else when it
// ends.
#include <vector>

#include "runner/byte_sink.h"
#include "runner/render.h"
#include "runner/report/decimal.h"
#include "runner/report/format_table.h"
#include "runner/report/report_base.h"
#include "runner/report/xml_text.h"

namespace runner {

namespace {

// The class name given to a unit test whose name has no "::".
constexpr std::string_view UNIT_CLASS_WITHOUT_PATH = "unit";

// The two names that identify a testcase, still unescaped; they pass through attribute() when the
// element is written.
struct JunitNames {
    std::string class_name;
    std::string test_name;
};

// Strips spaces, tabs, carriage returns and line feeds from both ends. Text made of nothing else
// gives an empty view, and that check has to come before substr, which throws on npos. The result
// points into the argument and must not outlive it.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

JunitNames junit_names(const TestDescriptor& desc) {
    const std::string_view name = desc.name;
    switch (desc.test_type) {
        case TestType::integration:
            return {"integration", std::string(name)};
        case TestType::unit: {
            // The last separator decides: "a::b::c" gives the class "a::b" and the name "c", the +
            // 2 skipping the "::" itself.
            const auto last = name.rfind("::");
            if (last == std::string_view::npos)
                return {std::string(UNIT_CLASS_WITHOUT_PATH), std::string(name)};
            return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
        }
        case TestType::doc: {
            // A doc test's name is "{where} - {what}"; a name that does not split into exactly
            // two parts keeps the whole name under a plain class rather than stopping the run.
            const auto dash = name.find(" - ");
            if (dash == std::string_view::npos || name.find(" - ", dash + 3) != std::string::npos)
                return {"doc", std::string(trim(name))};
            return {std::string(trim(name.substr(0, dash))),
                    std::string(trim(name.substr(dash + 3)))};
        }
        case TestType::unknown:
            break;
    }
    return {"unknown", std::string(name)};
}

// An attribute value from arbitrary bytes.
std::string attribute(std::string_view bytes) {
    return escape_xml_attribute(decode_utf8_lossy(bytes));
}

// Leaves the tag without its closing bracket, so that the caller can end it with "/>" or go on
// with child elements. The time is inserted as it stands, so it must hold no character that XML
// treats specially.
std::string testcase_open(const JunitNames& names, std::string_view time) {
    return "<testcase classname=\"" + attribute(names.class_name) + "\" name=\"" +
           attribute(names.test_name) + "\" time=\"" + std::string(time) + "\"";
}

// The captured bytes are decoded before they are wrapped, since the document declares itself UTF-8
// and a test may print anything.
std::string system_out(std::string_view captured) {
    return "<system-out>" + cdata_wrap(decode_utf8_lossy(captured)) + "</system-out>";
}

// Gathers results in finished_ and turns them into text only in write_run_end, because the suite's
// opening tag carries totals that are not known earlier. Memory therefore grows with the number of
// tests and with their captured output.
class JunitReport final : public ReportBase {
  public:
    JunitReport(std::unique_ptr<ByteSink> out, MachineSettings settings, ReportClock clock)
        : ReportBase(std::move(clock)), out_(std::move(out)), settings_(settings) {}

  private:
    platform::Expected<void> write_run_start(std::uint64_t, std::optional<std::uint64_t>) override {
        // No line feed follows, so the rest of the document continues on this line. The count and
        // the seed have no place in the declaration and are ignored.
        return write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }

    // The document is written whole at the end of the run.
    platform::Expected<void> write_result(const FinishedTest& test) override {
        // A copy is stored because the reference is only good for the duration of the call.
        finished_.push_back(test);
        return {};
    }

    platform::Expected<void> write_run_end() override {
        const RunCounts& c = tally().counts();
        std::string doc =
            "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" "
            "errors=\"0\" failures=\"" +
            std::to_string(c.failed) + "\" tests=\"" + std::to_string(c.total) + "\" skipped=\"" +
            std::to_string(c.ignored) + "\" >";
        // Testcases appear in the order the tests finished, which need not be the order they
        // started.
        for (const FinishedTest& test : finished_) doc += testcase(test);
        doc += "<system-out/><system-err/></testsuite></testsuites>\n";
        return write(doc);
    }

    // Returns one whole element, or an empty string for an outcome that has none, which the caller
    // can append without a check.
    std::string testcase(const FinishedTest& test) const {
        const JunitNames names = junit_names(test.desc);
        // The time attribute is always written, so a test that was not timed is given zero
        // seconds.
        const std::string time =
            shortest_decimal(test.exec_time ? duration_seconds(*test.exec_time) : 0.0);
        const TestOutcome& outcome = test.outcome;
        switch (outcome.kind) {
            case OutcomeKind::ok:
                if (settings_.show_output && !test.captured.empty())
                    return testcase_open(names, time) + ">" + system_out(test.captured) +
                           "</testcase>";
                return testcase_open(names, time) + "/>";
            case OutcomeKind::failed:
            case OutcomeKind::failed_with_message: {
                std::string text = testcase_open(names, time) + ">";
                // Only a failure with a message has a message attribute. Captured output follows
                // both forms, whatever show_output says.
                if (outcome.kind == OutcomeKind::failed) {
                    text += "<failure type=\"assert\"/>";
                } else {
                    text +=
                        "<failure message=\"" + attribute(outcome.message) + "\" type=\"assert\"/>";
                }
                if (!test.captured.empty()) text += system_out(test.captured);
                return text + "</testcase>";
            }
            case OutcomeKind::time_limit_exceeded:
                // This kind of failure carries no captured output, even when there is some.
                return testcase_open(names, time) + "><failure type=\"timeout\"/></testcase>";
            case OutcomeKind::ignored:
                // An ignored test gets no testcase; the suite's skipped count is where it shows.
                return {};
            case OutcomeKind::benchmarked:
                // The prefix keeps benchmarks apart from tests of the same module: a unit
                // benchmark named "a::b" gets the class "benchmark::a" and the name "b".
                return "<testcase classname=\"benchmark::" + attribute(names.class_name) +
                       "\" name=\"" + attribute(names.test_name) + "\" time=\"" +
                       shortest_decimal(outcome.bench.total_ns) + "\" />";
        }
        return {};
    }

    platform::Expected<void> write(std::string_view line) { return write_flushed(*out_, line); }

    std::unique_ptr<ByteSink> out_;
    MachineSettings settings_;
    std::vector<FinishedTest> finished_;
};

}  // namespace

std::unique_ptr<Report> make_junit_report(std::unique_ptr<ByteSink> out, MachineSettings settings,
                                          ReportClock clock) {
    return std::make_unique<JunitReport>(std::move(out), settings, std::move(clock));
}

}  // namespace runner
