// The shell scripts that rerun one launch by hand, run as a person runs them: from a transcript
// the suite wrote, and from a launch made up of values that a shell would change if they were not
// quoted.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/fs.h"
#include "platform/rerun_script.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

struct Rerun {
    ChildResult result;
    std::string home;  // the fresh home the script made and named
};

// Runs a rerun script with its fresh home in `tmp` and `env` over this process's environment.
Rerun rerun(const std::string& script, const ScratchDir& tmp,
            std::vector<platform::EnvChange> env = {}) {
    env.push_back({"TMPDIR", tmp.path()});
    const ChildResult result = run_child({script}, env);
    std::smatch home;
    std::regex_search(result.err, home, std::regex("^rerun: home (.*)$", std::regex::multiline));
    return {result, home.empty() ? "" : home[1].str()};
}

// The transcripts of a crash and of a tool that fails its second run in a home: each script,
// given the same fault, does again what the launch did, from the home the launch started with.
TEST(TranscriptRerun, TheScriptOfALaunchDoesByHandWhatTheLaunchDid) {
    const ScratchDir tmp;
    const ScratchDir outputs;
    const ScratchDir rerun_homes;
    for (const char* fault : {"crash-message", "fail-second-run"}) {
        run_suite(SUITE,
                  {{"TMPDIR", tmp.path()},
                   {"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()},
                   {"VORN_STANDIN_FAULT", fault}},
                  {"--exact", FIRST_INSTALL, SECOND_RUN});
    }
    // The crash reported as the report showed it: its message, then the status.
    const std::string crash = outputs / FIRST_INSTALL + "/launch-1/rerun.sh";
    const Rerun crashed = rerun(crash, rerun_homes, {{"VORN_STANDIN_FAULT", "crash-message"}});
    EXPECT_EQ(crashed.result.status.code, 1u);
    EXPECT_EQ(crashed.result.out, "");
    EXPECT_NE(crashed.result.err.find(CRASH_MESSAGE + "rerun: exit status 1\n"), std::string::npos)
        << crashed.result.err;

    // The first launch, rerun: the same output, and the sentinel in the fresh home.
    const std::string launches = outputs / SECOND_RUN;
    const Rerun first = rerun(launches + "/launch-1/rerun.sh", rerun_homes,
                              {{"VORN_STANDIN_FAULT", "fail-second-run"}});
    EXPECT_EQ(first.result.status.code, 0u) << first.result.err;
    EXPECT_EQ(first.result.out, read_file(launches + "/launch-1/stdout.txt"));
    EXPECT_EQ(read_file(first.home + "/last-seen-version.json"), SEEDED);
    // The second starts from what the first left, and so fails as it did.
    const Rerun second = rerun(launches + "/launch-2/rerun.sh", rerun_homes,
                               {{"VORN_STANDIN_FAULT", "fail-second-run"}});
    EXPECT_EQ(second.result.status.code, 1u) << second.result.err;
    EXPECT_NE(second.home, first.home);
    // A fresh home each time; the script keeps it, for a look at its files.
    EXPECT_EQ(rerun_homes.entries().size(), 3u);
}

// Every value reaches the tool as the launch had it: arguments, the folder it starts in, set and
// removed variables (a later change of a name wins), the fresh home in place of the old one, the
// standard input's bytes, and the home's files.
TEST(RerunScript, EveryValueReachesTheToolUnchanged) {
    const ScratchDir tmp;
    const ScratchDir homes;
    const std::string folder = tmp / "dir with 'quotes' and $HOME";
    std::filesystem::create_directories(folder);
    const std::string tool = write_script(
        folder + "/tool",
        "pwd\n"
        "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo\n"
        "printf 'ODD=[%s]\\nHOME_AT=[%s]\\nGONE=%s\\n' \"$ODD\" \"$HOME_AT\" \"${GONE-removed}\"\n"
        "cat >\"$HOME_AT/input\"\n"
        "exit 3");
    const std::string odd = "it's \"$x\" `y` \\ *\nand a second line";
    const platform::RerunLaunch launch{
        {"Reruns a launch made up for a test.", "A comment line\nwith a break in it"},
        folder,
        {"./tool", "it's", "$HOME", "", "a  b", "*"},
        {{"ODD", "first"},
         {"GONE", "set"},
         {"HOME_AT", "/the/old/home"},
         {"NOT-A-NAME", "x"},
         {"ODD", odd},
         {"GONE", std::nullopt}},
        "/the/old/home",
        "the input",
        "home files"};
    const std::string script = tmp / "launch/rerun.sh";
    write_file(tmp.fs_path() / "launch/rerun.sh", platform::posix_rerun_script(launch));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string input("{\"k\":1}\0\nafter", 14);
    write_file(tmp.fs_path() / "launch/the input", input);
    write_file(tmp.fs_path() / "launch/home files/sub/.hidden", "kept");

    const Rerun run = rerun(script, homes, {{"GONE", "inherited"}});
    EXPECT_EQ(run.result.status.code, 3u) << run.result.err;
    EXPECT_EQ(run.result.out, folder + "\n[it's][$HOME][][a  b][*]\nODD=[" + odd + "]\nHOME_AT=[" +
                                  run.home + "]\nGONE=removed\n");
    EXPECT_EQ(read_file(run.home + "/input"), input);
    EXPECT_EQ(read_file(run.home + "/sub/.hidden"), "kept");
    EXPECT_NE(run.result.err.find("rerun: exit status 3\n"), std::string::npos);
    const std::string text = platform::posix_rerun_script(launch);
    EXPECT_EQ(text.rfind("#!/bin/sh\n# Reruns a launch made up for a test.\n# A comment line\n"
                         "# with a break in it\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("# not a shell variable name, so left as it is: NOT-A-NAME\n"),
              std::string::npos);
}

}  // namespace
}  // namespace selftest
