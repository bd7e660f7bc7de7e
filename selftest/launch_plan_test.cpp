// The launch floor's plan, made from the recorder's records of the suite's launches: only what
// differs from the environment the suite started with, the home's path wherever it stood, what a
// home must hold before each launch, and a text form that keeps every byte.
#include "bench/launch_plan.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/launch_record.h"

namespace {

using namespace std::string_literals;
using launch_plan::HomeText;
using launch_record::Entry;
using launch_record::Record;
using Kind = Entry::Kind;

// The tests rely on this path being matched as a whole inside other texts: its folder /tmp/homes,
// which TMPDIR names, is only a part of it and must stay uncut.
const std::string HOME = "/tmp/homes/.tmpAbc123";

// Payload, wait status and the home's contents stay at their defaults, so two of these records
// differ only in what a test then sets.
Record record_in(const std::string& home, std::vector<std::string> environment = {}) {
    Record record;
    record.command = {"/build/vorn", "hook-check"};
    record.environment = std::move(environment);
    record.home = home;
    return record;
}

TEST(LaunchPlan, HoldsTheVariablesThatDifferFromTheSuitesStartWithTheHomeCutOut) {
    // Each variable here meets a different fate: KEPT and TMPDIR reach the record unchanged and
    // stay out of the plan, CHANGED gets a new value, and GONE is missing from the record, so the
    // plan has to unset it.
    const std::vector<std::string> base = {"KEPT=same", "CHANGED=old", "GONE=x",
                                           "TMPDIR=/tmp/homes"};
    // CHANGED stands twice, and its later value must not win. NOVALUE has no equals sign and
    // yields no entry, which leaves four: three set and one unset.
    Record record = record_in(
        HOME, {"CHANGED=new", "KEPT=same", "QRB_HOME=" + HOME, "NESTED=" + HOME + "/sub:" + HOME,
               "TMPDIR=/tmp/homes", "CHANGED=later", "NOVALUE"});
    record.command = {"/build/vorn", "hook-check", "--in=" + HOME};
    record.payload = "{\"cwd\":\"" + HOME + "\"}";
    // On POSIX systems a wait status holds the exit code in its second byte, so this is exit code
    // 3. The plan carries the raw number, 768, not the decoded code.
    record.wait_status = 3 << 8;

    const std::vector<launch_plan::Launch> plan = launch_record::plan_scenario("s", base, {record});
    ASSERT_EQ(plan.size(), 1u);
    const launch_plan::Launch& launch = plan[0];
    EXPECT_EQ(launch.scenario, "s");
    EXPECT_FALSE(launch.same_home);
    // By name; the first of a name counts, as the tool's getenv sees it.
    ASSERT_EQ(launch.env.size(), 4u);
    EXPECT_EQ(launch.env[0].name, "CHANGED");
    EXPECT_EQ(launch.env[0].value, (HomeText{"new"}));
    EXPECT_EQ(launch.env[1].name, "NESTED");
    // A HomeText is the text cut at each place where the home stood, so n occurrences leave n + 1
    // pieces. Here the home opens and closes the value, which gives an empty piece on either side
    // of "/sub:".
    EXPECT_EQ(launch.env[1].value, (HomeText{"", "/sub:", ""}));
    EXPECT_EQ(launch.env[2].name, "QRB_HOME");
    EXPECT_EQ(launch.env[2].value, (HomeText{"", ""}));
    // Unset variables follow the set ones, so GONE comes last although it sorts before NESTED.
    EXPECT_EQ(launch.env[3].name, "GONE");
    EXPECT_EQ(launch.env[3].value, std::nullopt);
    EXPECT_EQ(launch.command,
              (std::vector<HomeText>{{"/build/vorn"}, {"hook-check"}, {"--in=", ""}}));
    EXPECT_EQ(launch_plan::with_home(launch.payload, "/elsewhere"), "{\"cwd\":\"/elsewhere\"}");
    EXPECT_EQ(launch.wait_status, 3 << 8);
}

// A fresh home is made to hold what the suite's held; a home used again gets only what changed
// in it since the launch before left it.
TEST(LaunchPlan, MakesEachHomeHoldWhatTheSuitesHeld) {
    // The first launch leaves `left` behind and the second finds `found`; the other two lists are
    // the paths that the plan's second launch must delete and write to get from one to the other.
    struct Case {
        const char* what;
        std::vector<Entry> left, found;
        // A directory stands for all that was below it: when d goes, d/f is not listed too. An
        // entry that changes its kind is both removed and written.
        std::vector<std::string> removed;
        std::vector<std::string> written;
    };
    const Entry sentinel{"last-seen-version.json", Kind::file, "{\"version\":\"9.9.9\"}"};
    const Entry dir{"d", Kind::directory, ""};
    const Entry in_dir{"d/f", Kind::file, "x"};
    const Case cases[] = {
        {"left as the launch before left it",
         {sentinel, dir, in_dir},
         {sentinel, dir, in_dir},
         {},
         {}},
        {"a file rewritten", {sentinel}, {{sentinel.path, Kind::file, "{}"}}, {}, {sentinel.path}},
        {"a file added", {}, {sentinel}, {}, {sentinel.path}},
        {"a directory removed with what it held", {dir, in_dir, sentinel}, {sentinel}, {"d"}, {}},
        {"a directory replaced by a file", {dir, in_dir}, {{"d", Kind::file, ""}}, {"d"}, {"d"}},
        {"a file replaced by a directory holding one",
         {{"d", Kind::file, ""}},
         {dir, in_dir},
         {"d"},
         {"d", "d/f"}},
    };
    for (const Case& c : cases) {
        Record first = record_in(HOME), second = record_in(HOME);
        first.after = c.left;
        second.before = c.found;
        const auto plan = launch_record::plan_scenario("s", {}, {first, second});
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_TRUE(plan[1].same_home) << c.what;
        EXPECT_EQ(plan[1].removed, c.removed) << c.what;
        std::vector<std::string> written;
        for (const launch_plan::HomeEntry& entry : plan[1].written) written.push_back(entry.path);
        EXPECT_EQ(written, c.written) << c.what;
    }

    // Another home, even with what the one before was left holding, is made from nothing.
    Record first = record_in(HOME), second = record_in(HOME + "x");
    // With equal contents on both sides a reused home would need nothing written, so the three
    // entries expected below can come only from the change of path.
    first.after = second.before = {dir, in_dir, sentinel};
    const auto plan = launch_record::plan_scenario("s", {}, {first, second});
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_FALSE(plan[1].same_home);
    ASSERT_EQ(plan[1].written.size(), 3u);
    EXPECT_TRUE(plan[1].written[0].directory);
    EXPECT_EQ(plan[1].written[1].path, "d/f");
    EXPECT_EQ(plan[1].written[2].bytes, (HomeText{sentinel.bytes}));

    // What the floor cannot make ends the plan rather than leaving it out.
    Record with_link = record_in(HOME);
    with_link.before = {{"link", Kind::other, ""}};
    EXPECT_THROW(launch_record::plan_scenario("s", {}, {with_link}), std::runtime_error);
}

// The floor's launches, recorded as the suite's were, must be the suite's but for the homes'
// paths and the environments both started with.
TEST(LaunchPlan, TellsTheFirstWayTheFloorsLaunchesDifferFromTheSuites) {
    Record suite = record_in(HOME, {"TMPDIR=/tmp/homes", "QRB_HOME=" + HOME, "SHELL=/bin/sh"});
    suite.payload = "{\"session_id\":\"s\"}";
    // The seed file's bytes are the home's own path, so the comparison must look past the path
    // inside files as well as in variables.
    suite.before = {{"seed", Kind::file, HOME}};
    suite.after = {{"last-seen-version.json", Kind::file, "{}"}, {"seed", Kind::file, HOME}};
    const std::vector<std::string> suite_base = {"TMPDIR=/tmp/homes", "SHELL=/bin/sh"};
    const std::string other_home = "/tmp/floor/.tmpXyz789";
    Record floor = suite;
    floor.home = other_home;
    // The variables stand in another order than the suite's, and TMPDIR has another value; neither
    // counts as a difference, since TMPDIR matches the base of its own side.
    floor.environment = {"QRB_HOME=" + other_home, "TMPDIR=/tmp/floor", "SHELL=/bin/sh"};
    floor.before = {{"seed", Kind::file, other_home}};
    floor.after = {{"last-seen-version.json", Kind::file, "{}"}, {"seed", Kind::file, other_home}};
    const std::vector<std::string> floor_base = {"TMPDIR=/tmp/floor", "SHELL=/bin/sh"};
    EXPECT_EQ(launch_record::first_difference({suite}, suite_base, {floor}, floor_base),
              std::nullopt);

    // Each change is made to a copy of the matching floor record, so the message must name that
    // one difference. A null change stands for a second launch instead, as the count is no field
    // of a record.
    const struct {
        const char* says;
        void (*change)(Record&);
    } cases[] = {
        {"2 launches instead of 1", nullptr},
        {"launch 1 differs in what its home held", [](Record& r) { r.before.clear(); }},
        {"launch 1 differs in its command", [](Record& r) { r.command.pop_back(); }},
        {"launch 1 differs in its environment",
         [](Record& r) { r.environment.push_back("VORN_ECHO_COMMUNE=1"); }},
        {"launch 1 differs in its payload", [](Record& r) { r.payload += "\n"; }},
        {"launch 1 differs in how it ended", [](Record& r) { r.wait_status = 1 << 8; }},
        {"launch 1 differs in what its home held after it",
         [](Record& r) { r.after.erase(r.after.begin()); }},
    };
    for (const auto& c : cases) {
        std::vector<Record> floor_launches = {floor};
        if (c.change == nullptr) {
            floor_launches.push_back(floor);
        } else {
            c.change(floor_launches[0]);
        }
        EXPECT_EQ(launch_record::first_difference({suite}, suite_base, floor_launches, floor_base),
                  c.says);
    }
}

TEST(LaunchPlan, TextKeepsEveryByteAndRefusesWhatIsCutShort) {
    launch_plan::Launch launch;
    launch.scenario = "second_invocation";
    launch.same_home = true;
    launch.removed = {"gone"};
    // The bytes hold a newline, a digit with a colon and a NUL, which a reader that searched for
    // separators would trip over. The s suffix keeps the NUL: without it the string would end
    // there.
    launch.written = {{"d", true, {""}}, {"d/f", false, {"a\n1:\0b"s, "", ""}}};
    launch.command = {{"/build/vorn"}, {"--at=", "/x"}};
    launch.env = {{"SET", HomeText{"", ":9"}}, {"REMOVED", std::nullopt}};
    launch.payload = {"{\"session_id\":\"s\"}\n"};
    launch.wait_status = 15;
    // Only the command is set, since a launch without one is refused, as the last check shows.
    launch_plan::Launch bare;
    bare.command = {{"/bin/true"}};
    const std::string text = launch_plan::plan_text({launch, bare});

    const std::vector<launch_plan::Launch> read = launch_plan::read_plan(text);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].scenario, launch.scenario);
    EXPECT_TRUE(read[0].same_home);
    EXPECT_EQ(read[0].removed, launch.removed);
    ASSERT_EQ(read[0].written.size(), 2u);
    EXPECT_TRUE(read[0].written[0].directory);
    EXPECT_EQ(read[0].written[1].bytes, launch.written[1].bytes);
    EXPECT_EQ(read[0].command, launch.command);
    ASSERT_EQ(read[0].env.size(), 2u);
    EXPECT_EQ(read[0].env[0].value, launch.env[0].value);
    EXPECT_EQ(read[0].env[1].value, std::nullopt);
    EXPECT_EQ(read[0].payload, launch.payload);
    EXPECT_EQ(read[0].wait_status, 15);
    EXPECT_FALSE(read[1].same_home);
    EXPECT_EQ(read[1].payload, HomeText{});

    // Length 0 and a cut exactly between the two launches are among these, so neither an empty
    // text nor a plan with its last launch missing may pass as a shorter plan.
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_THROW(launch_plan::read_plan(text.substr(0, length)), std::runtime_error) << length;
    }
    EXPECT_THROW(launch_plan::read_plan(text + "0:\n"), std::runtime_error);
    EXPECT_THROW(launch_plan::read_plan(launch_plan::plan_text({launch_plan::Launch{}})),
                 std::runtime_error);
}

}  // namespace
