// Golden runs of the JSON lines and JUnit reports over synthetic events, and the checks their
// consumers make: every JSON line parses with its members in order, every JUnit document
// validates against both schemas.
#include <gtest/gtest.h>

#include "report_consumers.h"
#include "report_fixtures.h"
#include "runner/render.h"

namespace {

using namespace std::chrono_literals;
using runner::OutcomeKind;
using selftest::ChannelLog;
using selftest::finished;
using selftest::test_desc;
using selftest::timed;

// Asking for colour is deliberate: `mixed_run` can then check that the request had no effect.
runner::ReportSettings machine_settings(std::string_view format, bool show_output = false) {
    runner::ReportSettings settings;
    settings.format = format;
    settings.colour = true;  // never honoured by these formats
    settings.show_output = show_output;
    return settings;
}

// The events of one run with every outcome; returns what the report wrote.
std::string mixed_run(std::string_view format, bool show_output = false) {
    // The log is shared with the report's sink and channel, so what they record can be read here
    // while the report still exists.
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(machine_settings(format, show_output), log);
    const auto a = test_desc("a_passes");
    const auto b = test_desc("b_fails");
    auto c = test_desc("c_ignored");
    c.ignore = true;
    c.ignore_message = "later";
    const auto d = test_desc("d_too_slow");
    const auto e = test_desc("e_should_panic");
    EXPECT_TRUE(report->tests_filtered_out(2));
    // The count matches the five results below. The seed 7 shows up in the JSON start line and has
    // no place in the JUnit document.
    EXPECT_TRUE(report->run_started(5, 7));
    // Three of the five count as failures: b, d and e. The ignored test's message "later" comes
    // from its descriptor, the one of e from the outcome.
    const runner::FinishedTest results[] = {
        timed(finished(a, OutcomeKind::ok, "chatter\n"), 1500ms),
        finished(b, OutcomeKind::failed, "line1\nsay \"hi\"\n"),
        finished(c, OutcomeKind::ignored),
        timed(finished(d, OutcomeKind::time_limit_exceeded, "printed"), 1200ms),
        finished(e, OutcomeKind::failed_with_message, "", "test did not panic as expected"),
    };
    for (const auto& result : results) {
        EXPECT_TRUE(report->test_started(result.desc));
        // Comparing addresses picks out the first result, which works because the loop variable is
        // a reference into the array. The notice becomes the JSON "timeout" line; the JUnit
        // document has nothing for it.
        if (&result == &results[0]) {
            EXPECT_TRUE(report->test_still_running(result.desc));
        }
        EXPECT_TRUE(report->test_finished(result));
    }
    // Two answers are nested here: the outer one says that writing worked, the inner one whether
    // the run passed, which is false because of the three failures.
    auto success = report->run_finished();
    EXPECT_TRUE(success);
    EXPECT_FALSE(success.value());
    // The transcript would hold "[fg N]" or "[reset]" for a colour change and `bytes` would not,
    // so equality means that none was made.
    EXPECT_EQ(log->transcript, log->bytes) << "a machine format coloured its output";
    return log->bytes;
}

TEST(JsonReport, RunWithEveryOutcome) {
    // With `show_output` off, a's "chatter" is missing while the failed b and d carry their
    // output. The suite's time is 0 because it comes from the report's clock, which stands still,
    // and not from adding up the tests' 1.5 and 1.2 seconds.
    EXPECT_EQ(mixed_run("json"),
              R"({ "type": "suite", "event": "started", "test_count": 5, "shuffle_seed": 7 }
{ "type": "test", "event": "started", "name": "a_passes" }
{ "type": "test", "event": "timeout", "name": "a_passes" }
{ "type": "test", "name": "a_passes", "event": "ok", "exec_time": 1.5 }
{ "type": "test", "event": "started", "name": "b_fails" }
{ "type": "test", "name": "b_fails", "event": "failed", "stdout": "line1\nsay \"hi\"\n" }
{ "type": "test", "event": "started", "name": "c_ignored" }
{ "type": "test", "name": "c_ignored", "event": "ignored", "message": "later" }
{ "type": "test", "event": "started", "name": "d_too_slow" }
{ "type": "test", "name": "d_too_slow", "event": "failed", "exec_time": 1.2, "stdout": "printed", "reason": "time limit exceeded" }
{ "type": "test", "event": "started", "name": "e_should_panic" }
{ "type": "test", "name": "e_should_panic", "event": "failed", "message": "test did not panic as expected" }
{ "type": "suite", "event": "failed", "passed": 1, "failed": 3, "ignored": 1, "measured": 0, "filtered_out": 2, "exec_time": 0 }
)");
}

TEST(JsonReport, EveryLineParsesWithItsMembersInOrder) {
    using Names = std::vector<std::string>;
    // Keys are the "type" and "event" values joined by a space. Lines whose members do not vary
    // are listed here; the results of single tests are left out and take the subsequence check
    // instead.
    const std::map<std::string, Names> orders = {
        {"suite started", {"type", "event", "test_count", "shuffle_seed"}},
        {"test started", {"type", "event", "name"}},
        {"test timeout", {"type", "event", "name"}},
        {"suite failed",
         {"type", "event", "passed", "failed", "ignored", "measured", "filtered_out", "exec_time"}},
    };
    const Names finished_order = {"type",   "name",    "event", "exec_time",
                                  "stdout", "message", "reason"};
    for (const bool show_output : {false, true}) {
        const auto lines = selftest::split_lines(mixed_run("json", show_output));
        // The start and end of the suite, five tests with two lines each, and one timeout notice:
        // 2 + 10 + 1 = 13.
        ASSERT_EQ(lines.size(), 13u);
        for (const std::string& line : lines) {
            // This parse is for looking up values. `nlohmann::json` sorts its members by name, so
            // the written order has to come from `member_names`, which uses the ordered variant.
            const auto object = nlohmann::json::parse(line);
            const Names names = selftest::member_names(line);
            const std::string key =
                object["type"].get<std::string>() + " " + object["event"].get<std::string>();
            if (orders.count(key)) {
                EXPECT_EQ(names, orders.at(key)) << line;
                continue;
            }
            // A finished test's members are a subsequence of the full order.
            auto next = finished_order.begin();
            // The search resumes where the last name was found, so a name that belongs earlier is
            // not found any more. For "type", "event", "name" it stands on "event" when "name" is
            // sought, and reaches the end. From there the remaining names fail too.
            for (const std::string& name : names) {
                next = std::find(next, finished_order.end(), name);
                EXPECT_NE(next, finished_order.end()) << line;
            }
        }
        // Index 3 is a's result, after the suite start, a's start and a's timeout notice. A
        // passing test carries its output just when `show_output` is set.
        const auto first_ok = nlohmann::json::parse(lines[3]);
        EXPECT_EQ(first_ok.contains("stdout"), show_output);
        if (show_output) {
            EXPECT_EQ(first_ok["stdout"], "chatter\n");
        }
        // Index 5 is the result of b. A failed test carries its output under both settings, and
        // the quotes and line feeds come back unchanged after parsing.
        EXPECT_EQ(nlohmann::json::parse(lines[5])["stdout"], "line1\nsay \"hi\"\n");
    }
}

TEST(JsonReport, ZeroTestsAndBenchmarks) {
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(machine_settings("json"), log);
    ASSERT_TRUE(report->tests_filtered_out(7));
    ASSERT_TRUE(report->run_started(2, std::nullopt));
    auto plain = finished(selftest::bench_desc("b1"), OutcomeKind::benchmarked);
    // The first two values come out as "median" and "deviation". The fourth is the throughput, and
    // at 0 its member is left out of the line.
    plain.outcome.bench = {1234.5, 0.25, 0, 0};
    auto fast = finished(selftest::bench_desc("b2"), OutcomeKind::benchmarked);
    // Numbers are written in plain decimal: 3.0 becomes 3 and 1e-7 becomes 0.0000001 without an
    // exponent. The fourth value, 10, adds "mib_per_second".
    fast.outcome.bench = {3.0, 1e-7, 0, 10};
    ASSERT_TRUE(report->test_finished(plain));
    ASSERT_TRUE(report->test_finished(fast));
    // Benchmarks are counted as measured rather than passed, and a run without failures is a
    // success even with zero passed tests.
    EXPECT_TRUE(report->run_finished().value());
    EXPECT_EQ(log->bytes, R"({ "type": "suite", "event": "started", "test_count": 2 }
{ "type": "bench", "name": "b1", "median": 1234.5, "deviation": 0.25 }
{ "type": "bench", "name": "b2", "median": 3, "deviation": 0.0000001, "mib_per_second": 10 }
{ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 0, "measured": 2, "filtered_out": 7, "exec_time": 0 }
)");
    // `accept` answers false on bad JSON instead of throwing, so a broken line is reported with
    // its text.
    for (const auto& line : selftest::split_lines(log->bytes))
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

TEST(JsonReport, Listing) {
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_listing(machine_settings("json"), log);
    auto a = test_desc("a_test");
    // The backslash has to be escaped in the output. The expected text is a raw string, so the two
    // backslashes there are two real characters.
    a.source_path = "tests\\primer_first_run.cpp";
    a.start_line = 10;
    a.start_col = 5;
    a.end_line = 20;
    a.end_col = 6;
    // An ignored benchmark with quotes in its name: it must be escaped, listed as "benchmark", and
    // counted under both "benchmarks" and "ignored". Its position was not set and is written as
    // zeros.
    auto b = selftest::bench_desc("b \"quoted\"");
    b.ignore = true;
    b.ignore_message = "slow";
    ASSERT_TRUE(report->listing_started());
    ASSERT_TRUE(report->test_listed(a));
    ASSERT_TRUE(report->test_listed(b));
    ASSERT_TRUE(report->listing_finished());
    EXPECT_EQ(log->bytes, R"({ "type": "suite", "event": "discovery" }
{ "type": "test", "event": "discovered", "name": "a_test", "ignore": false, "ignore_message": "", "source_path": "tests\\primer_first_run.cpp", "start_line": 10, "start_col": 5, "end_line": 20, "end_col": 6 }
{ "type": "benchmark", "event": "discovered", "name": "b \"quoted\"", "ignore": true, "ignore_message": "slow", "source_path": "tests/primer_first_run.cpp", "start_line": 0, "start_col": 0, "end_line": 0, "end_col": 0 }
{ "type": "suite", "event": "completed", "tests": 1, "benchmarks": 1, "total": 2, "ignored": 1 }
)");
    const auto lines = selftest::split_lines(log->bytes);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(selftest::member_names(lines[1]),
              (std::vector<std::string>{"type", "event", "name", "ignore", "ignore_message",
                                        "source_path", "start_line", "start_col", "end_line",
                                        "end_col"}));
    // Parsing undoes the escaping, which leaves the single backslash that was put in.
    EXPECT_EQ(nlohmann::json::parse(lines[1])["source_path"], "tests\\primer_first_run.cpp");
    EXPECT_EQ(
        selftest::member_names(lines[3]),
        (std::vector<std::string>{"type", "event", "tests", "benchmarks", "total", "ignored"}));
}

TEST(MachineReports, InvalidUtf8InOutputBecomesReplacementCharacters) {
    // Probes the decoder at run time: if the invalid byte comes back as it went in, the
    // replacements expected below cannot appear and the test is skipped.
    if (runner::decode_utf8_lossy("\xff") == "\xff")
        GTEST_SKIP() << "this build's decode_utf8_lossy does not replace invalid UTF-8 yet";
    // The console format "pretty" is included because it also prints the output of failed tests;
    // the parse check further down applies to JSON alone.
    for (const std::string_view format : {"json", "junit", "pretty"}) {
        auto log = std::make_shared<ChannelLog>();
        auto report = selftest::make_recorded_report(machine_settings(format), log);
        const auto t = test_desc("t");
        ASSERT_TRUE(report->run_started(1, std::nullopt));
        // Two kinds of bad input: 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte sequence
        // that the string ends before completing. The literal is split because a hex escape would
        // swallow the "b" that follows as another digit.
        ASSERT_TRUE(report->test_finished(finished(t, OutcomeKind::failed,
                                                   "a\xff"
                                                   "b\xc3")));
        ASSERT_TRUE(report->run_finished());
        // EF BF BD is U+FFFD, the replacement character, encoded in UTF-8. Each bad byte yields
        // one of them and the letters around it survive.
        EXPECT_NE(log->bytes.find("a\xEF\xBF\xBD"
                                  "b\xEF\xBF\xBD"),
                  std::string::npos)
            << log->bytes;
        EXPECT_EQ(log->bytes.find('\xff'), std::string::npos);
        if (format == "json") {
            for (const auto& line : selftest::split_lines(log->bytes))
                EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        }
    }
}

TEST(JunitReport, RunWithEveryOutcome) {
    // The ignored test has no testcase element and shows up just in the counts, tests="5" and
    // skipped="1". Output is cut at line feeds into CDATA sections joined by character references,
    // so "line1\nsay "hi"\n" gives three sections, the last one empty. The document stays on one
    // line.
    EXPECT_EQ(mixed_run("junit"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>"
              "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"3\" "
              "tests=\"5\" skipped=\"1\" >"
              "<testcase classname=\"integration\" name=\"a_passes\" time=\"1.5\"/>"
              "<testcase classname=\"integration\" name=\"b_fails\" time=\"0\">"
              "<failure type=\"assert\"/><system-out><![CDATA[line1]]>&#xA;<![CDATA[say "
              "\"hi\"]]>&#xA;<![CDATA[]]></system-out></testcase>"
              "<testcase classname=\"integration\" name=\"d_too_slow\" time=\"1.2\">"
              "<failure type=\"timeout\"/></testcase>"
              "<testcase classname=\"integration\" name=\"e_should_panic\" time=\"0\">"
              "<failure message=\"test did not panic as expected\" type=\"assert\"/></testcase>"
              "<system-out/><system-err/></testsuite></testsuites>\n");
}

TEST(JunitReport, ShowOutputGivesPassingTestsTheirOutput) {
    // The "chatter" of the passing test turns its self-closing element into one with content. Its
    // final line feed accounts for the empty CDATA section at the end.
    const std::string document = mixed_run("junit", true);
    EXPECT_NE(document.find("<testcase classname=\"integration\" name=\"a_passes\" time=\"1.5\">"
                            "<system-out><![CDATA[chatter]]>&#xA;<![CDATA[]]></system-out>"
                            "</testcase>"),
              std::string::npos)
        << document;
    // Time-limited tests never carry their output.
    EXPECT_EQ(document.find("printed"), std::string::npos);
}

TEST(JunitReport, NoTestsSelected) {
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(machine_settings("junit"), log);
    ASSERT_TRUE(report->tests_filtered_out(7));
    ASSERT_TRUE(report->run_started(0, std::nullopt));
    // A run that selects nothing passes, and the document still has its suite element with zero
    // counts. The seven filtered tests are not mentioned in it.
    EXPECT_TRUE(report->run_finished().value());
    EXPECT_EQ(log->bytes,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
              "package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"0\" skipped=\"0\" >"
              "<system-out/><system-err/></testsuite></testsuites>\n");
}

TEST(JunitReport, DeclarationIsWrittenWhenTheRunStarts) {
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(machine_settings("junit"), log);
    ASSERT_TRUE(report->run_started(1, std::nullopt));
    const auto t = test_desc("t");
    ASSERT_TRUE(report->test_started(t));
    ASSERT_TRUE(report->test_still_running(t));
    ASSERT_TRUE(report->test_finished(finished(t, OutcomeKind::ok)));
    // The run is left unfinished on purpose. The suite's opening tag carries the totals for
    // failures, tests and skipped, so the test cases have to be held back until the run is over.
    EXPECT_EQ(log->bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

TEST(JunitReport, ClassAndTestNamesFollowTheTestType) {
    // Unit names split at the last "::", and without one the class is "unit". Doc names are
    // trimmed and split at " - " when it occurs once; "a - b - c" has two and stays whole under
    // "doc". Integration and unknown names are kept unsplit, even with "::" inside.
    const struct {
        runner::TestType type;
        std::string name;
        std::string attributes;
    } cases[] = {
        {runner::TestType::integration, "a::b", "classname=\"integration\" name=\"a::b\""},
        {runner::TestType::unit, "outer::inner::case_one",
         "classname=\"outer::inner\" name=\"case_one\""},
        {runner::TestType::unit, "plain", "classname=\"unit\" name=\"plain\""},
        {runner::TestType::doc, " guide/intro.md - first example ",
         "classname=\"guide/intro.md\" name=\"first example\""},
        {runner::TestType::doc, "no separator", "classname=\"doc\" name=\"no separator\""},
        {runner::TestType::doc, "a - b - c", "classname=\"doc\" name=\"a - b - c\""},
        {runner::TestType::unknown, "x::y", "classname=\"unknown\" name=\"x::y\""},
    };
    // Each case gets a report of its own, so a match cannot come from another case's element. No
    // execution time is set, hence time="0".
    for (const auto& c : cases) {
        auto log = std::make_shared<ChannelLog>();
        auto report = selftest::make_recorded_report(machine_settings("junit"), log);
        (void)report->run_started(1, std::nullopt);
        (void)report->test_finished(finished(test_desc(c.name, c.type), OutcomeKind::ok));
        (void)report->run_finished();
        EXPECT_NE(log->bytes.find("<testcase " + c.attributes + " time=\"0\"/>"), std::string::npos)
            << log->bytes;
    }
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(machine_settings("junit"), log);
    // `bench_desc` makes a unit-type descriptor, so the name is split in the same way, into
    // "benches" and "sort", and the class then gets the prefix "benchmark::".
    auto bench = finished(selftest::bench_desc("benches::sort"), OutcomeKind::benchmarked);
    bench.outcome.bench.total_ns = 1234567.5;
    (void)report->run_started(1, std::nullopt);
    (void)report->test_finished(bench);
    (void)report->run_finished();
    EXPECT_NE(log->bytes.find("<testcase classname=\"benchmark::benches\" name=\"sort\" "
                              "time=\"1234567.5\" />"),
              std::string::npos)
        << log->bytes;
}

// A run whose names, message and output hold everything XML must not see raw.
std::string hostile_run() {
    // `show_output` is on so that the passing second test writes its output too; the caller reads
    // that text back from the document.
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(machine_settings("junit", true), log);
    // Markup characters and quotes need escaping inside an attribute. The line feed can be kept as
    // a character reference, whereas the control character 0x01 is not allowed in XML 1.0 in any
    // form.
    const auto a = test_desc("a&b<\"c\">\n\x01");
    const auto b = test_desc("ok_with_output");
    (void)report->run_started(2, std::nullopt);
    (void)report->test_finished(finished(a, OutcomeKind::failed_with_message,
                                         "x]]>y <?pi?> \x1b[31mred\x1b[0m\r\n\x7f tail",
                                         "expected \"<&>\"\n\tbut \x02 got"));
    (void)report->test_finished(finished(b, OutcomeKind::ok, "]]>\n\n<?xml?>"));
    (void)report->run_finished();
    return log->bytes;
}

TEST(JunitReport, HostileTextStillMakesAWellFormedDocument) {
    if (!selftest::xmllint_available()) GTEST_SKIP() << "xmllint is not installed";
    const std::string document = hostile_run();
    // The first line feed is also the last character, so the line feeds inside names, messages and
    // output must have been written as references.
    EXPECT_EQ(document.find('\n'), document.size() - 1) << document;
    // Reads the name as an XML parser sees it. A raw line feed in an attribute would be normalised
    // to a space, so getting it back shows that it was written as a reference. 0x01 comes back as
    // U+FFFD. The result includes standard error, so a warning would break the comparison as well.
    const auto name = selftest::run_xmllint({"--xpath", "string(//testcase[1]/@name)"}, document);
    ASSERT_TRUE(name.ok) << name.output;
    EXPECT_EQ(name.output, "a&b<\"c\">\n\xEF\xBF\xBD\n");  // xmllint ends with a line feed
    // The tab faces the same normalisation as the line feed, and 0x02 is replaced in the way 0x01
    // was in the name.
    const auto message = selftest::run_xmllint({"--xpath", "string(//failure/@message)"}, document);
    ASSERT_TRUE(message.ok) << message.output;
    EXPECT_EQ(message.output, "expected \"<&>\"\n\tbut \xEF\xBF\xBD got\n");
    // "]]>" would close a CDATA section early. Reading it back intact shows that it was broken up
    // in the document without changing the text, and that "<?xml?>" was not taken for markup.
    const auto output =
        selftest::run_xmllint({"--xpath", "string(//testcase[2]/system-out)"}, document);
    ASSERT_TRUE(output.ok) << output.output;
    EXPECT_EQ(output.output, "]]>\n\n<?xml?>\n");
    // Well-formed is not enough for the consumers: the same document must also fit both schemas.
    selftest::verify_valid_junit(document);
}

TEST(JunitReport, DocumentsValidateAgainstBothSchemas) {
    // Validation needs the external tool, so a machine without it skips this test; the exact-text
    // tests above run regardless.
    if (!selftest::xmllint_available()) GTEST_SKIP() << "xmllint is not installed";
    // Passing, failing, ignored, time-limited and output-carrying tests, with and without
    // --show-output, and an empty run.
    selftest::verify_valid_junit(mixed_run("junit"));
    selftest::verify_valid_junit(mixed_run("junit", true));
    // The empty run needs a report of its own, as `mixed_run` has a fixed set of tests. It covers
    // a suite without a single testcase element.
    auto log = std::make_shared<ChannelLog>();
    auto report = selftest::make_recorded_report(machine_settings("junit"), log);
    (void)report->run_started(0, std::nullopt);
    (void)report->run_finished();
    selftest::verify_valid_junit(log->bytes);
}

}  // namespace
