// The copies of the home that a transcript keeps, from the built suite run against tools that
// leave odd homes: a link in the home's place, files far larger than a copy keeps, more entries
// than it keeps. The copies take only what the home holds and only so much of it, say what they
// leave out, and never change a scenario's result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/file_tree.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// The bounds of the copies of the home in one transcript.
constexpr std::uintmax_t FILE_BOUND = 1 << 20;
constexpr std::uintmax_t TOTAL_BOUND = 16 << 20;
constexpr std::size_t ENTRIES_BOUND = 10000;

struct Run {
    SuiteRun run;
    std::string outputs;
};

// Runs `scenarios` of the suite (one thread) with `tool` standing in for `vorn`, its homes in
// `tmp` and its transcripts in `outputs`; `limited` runs it under an address-space limit far
// below the sizes the tools below claim.
ChildResult run_with_tool(const ScratchDir& tmp, const ScratchDir& outputs, const std::string& tool,
                          const std::vector<std::string>& scenarios,
                          std::vector<platform::EnvChange> extra = {}, bool limited = false) {
    std::string command =
        std::string(limited ? "ulimit -v 400000 && " : "") + "exec \"$0\" --test-threads 1 --exact";
    for (const std::string& scenario : scenarios) command += " " + scenario;
    std::vector<platform::EnvChange> env =
        suite_environment({{"TMPDIR", tmp.path()},
                           {"TEST_BIN_EXE_vorn", tool},
                           {"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()}});
    env.insert(env.end(), extra.begin(), extra.end());
    return run_child({"/bin/sh", "-c", command, SUITE}, env);
}

// The entries of a copy of the home, by their path inside it.
std::map<std::string, std::uintmax_t> copied_files(const std::filesystem::path& copy) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(copy, error)) {
        files[std::filesystem::relative(entry.path(), copy).string()] =
            entry.is_regular_file() ? entry.file_size() : 0;
    }
    return files;
}

// A tool that moves its home away and leaves a link to another folder in its place: the copy
// of the home after the launch takes nothing of that folder (neither its plain nor its
// read-only file), says why, and the line says the transcript is incomplete. What the link
// named is left as it was.
TEST(TranscriptHome, AHomeReplacedByALinkIsNotFollowed) {
    const ScratchDir tmp, outputs, tools, secrets;
    write_file(secrets.fs_path() / "secret", "the secret");
    write_file(secrets.fs_path() / "read-only", "not for the transcript");
    ASSERT_EQ(::chmod((secrets / "read-only").c_str(), 0400), 0);
    const std::string tool = write_script(
        tools / "tool", "cat >/dev/null\nmv \"$QRB_HOME\" \"$QRB_HOME.moved\" && ln -s \"" +
                            secrets.path() + "\" \"$QRB_HOME\" && exit 1\nexit 9");
    const ChildResult result = run_with_tool(tmp, outputs, tool, {PRIMED});
    EXPECT_EQ(failed_tests(result.out), std::set<std::string>{PRIMED}) << result.out;
    const std::string launch = outputs / PRIMED + "/launch-1";
    EXPECT_EQ(read_file(launch + "/status.txt"), "ExitStatus(ExitStatus(1))\n");
    EXPECT_EQ(copied_files(launch + "/home-after"), (std::map<std::string, std::uintmax_t>{}));
    EXPECT_EQ(read_file(launch + "/home-after.error.txt"),
              std::string(platform::NOT_OWN_FOLDER) + "\n");
    EXPECT_NE(result.out.find("transcript: " + outputs / PRIMED +
                              " (incomplete: launch-1/home-after.error.txt says what is left "
                              "out)\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(read_file(secrets.fs_path() / "secret"), "the secret");
    EXPECT_EQ(read_file(secrets.fs_path() / "read-only"), "not for the transcript");
}

// A tool that leaves files far larger than a copy keeps (sparse, so that they cost no disk):
// every scenario passes as it does without transcripts, in a process whose address space is far
// smaller than one of the files. Failing, each copy keeps the first bytes of each file up to
// the bound of one file and of all the copies together, says so for each file it cut, and the
// line says the transcript is incomplete.
TEST(TranscriptHome, LargeFilesCostTheirBoundAndNeverChangeAResult) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations do not fit under a memory limit";
#endif
    const ScratchDir tmp, outputs, tools;
    const std::string tool = write_script(tools / "tool",
                                          "for n in 01 02 03 04 05 06 07 08 09 10 11 12; do\n"
                                          "  truncate -s 4G \"$QRB_HOME/big-$n\" || exit 9\n"
                                          "done\nexec " +
                                              STANDIN + " \"$@\"");
    const ChildResult passing =
        run_with_tool(tmp, outputs, tool, {FIRST_INSTALL, SECOND_RUN}, {}, true);
    EXPECT_EQ(passing.status.code, 0u) << passing.out << passing.err;
    EXPECT_EQ(outputs.entries(), std::vector<std::string>{});

    const ChildResult failing = run_with_tool(tmp, outputs, tool, {FIRST_INSTALL, SECOND_RUN},
                                              {{"VORN_STANDIN_FAULT", "fail-second-run"}}, true);
    EXPECT_EQ(failed_tests(failing.out), std::set<std::string>{SECOND_RUN}) << failing.out;
    const std::string folder = outputs / SECOND_RUN;
    std::uintmax_t total = 0;
    for (const char* copy :
         {"launch-1/home-after", "launch-2/home-before", "launch-2/home-after"}) {
        SCOPED_TRACE(copy);
        const auto files = copied_files(folder + "/" + copy);
        for (const auto& [path, size] : files) {
            EXPECT_LE(size, FILE_BOUND) << path;
            total += size;
        }
        EXPECT_EQ(files.count("big-12"), 1u);
        const std::string notes = read_file(folder + "/" + copy + ".error.txt");
        for (const char* big : {"big-01", "big-12"}) {
            EXPECT_NE(notes.find(std::string(big) + ": only the first "), std::string::npos)
                << notes;
        }
    }
    EXPECT_LE(total, TOTAL_BOUND);
    EXPECT_GE(total, TOTAL_BOUND - FILE_BOUND);
    EXPECT_NE(failing.out.find(
                  "transcript: " + folder +
                  " (incomplete: launch-1/home-after.error.txt and 2 more say what is left out)\n"),
              std::string::npos)
        << failing.out;
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
}

// A tool that leaves more files than the copies keep: the copies of one transcript hold no more
// than their bound of entries together, and say that the rest is left out.
TEST(TranscriptHome, TheCopiesKeepNoMoreEntriesThanTheirBound) {
    const ScratchDir tmp, outputs, tools;
    const std::string tool =
        write_script(tools / "tool",
                     "(cd \"$QRB_HOME\" && seq 1 6000 | xargs touch) || exit 9\n"
                     "exec " +
                         STANDIN + " \"$@\"");
    const ChildResult result = run_with_tool(tmp, outputs, tool, {SECOND_RUN},
                                             {{"VORN_STANDIN_FAULT", "fail-second-run"}});
    EXPECT_EQ(failed_tests(result.out), std::set<std::string>{SECOND_RUN}) << result.out;
    const std::string folder = outputs / SECOND_RUN;
    std::size_t entries = 0;
    for (const char* copy : {"launch-1/home-before", "launch-1/home-after", "launch-2/home-before",
                             "launch-2/home-after"}) {
        entries += copied_files(folder + "/" + copy).size();
    }
    EXPECT_EQ(entries, ENTRIES_BOUND);
    EXPECT_NE(read_file(folder + "/launch-2/home-before.error.txt")
                  .find("the copies of the homes hold 10000 files and folders at most, and the "
                        "rest is left out\n"),
              std::string::npos);
}

}  // namespace
}  // namespace selftest
