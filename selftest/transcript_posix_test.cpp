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

// Runs a rerun script with its fresh home in `tmp` and `env` over this process's environment,
// as a program or by `shell`.
Rerun rerun(const std::string& script, const ScratchDir& tmp,
            std::vector<platform::EnvChange> env = {}, const std::string& shell = "") {
    env.push_back({"TMPDIR", tmp.path()});
    const ChildResult result = run_child(
        shell.empty() ? std::vector<std::string>{script} : std::vector<std::string>{shell, script},
        env);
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
// removed variables (a later change of a name wins), also those whose names the shell cannot
// take or holds read-only, the fresh home in place of the old one, the standard input's bytes,
// and the home's files; a name no environment can hold is said and left out. Run by sh and by
// bash, whose read-only variables differ.
TEST(RerunScript, EveryValueReachesTheToolUnchanged) {
    const ScratchDir tmp;
    const ScratchDir homes;
    const std::string folder = tmp / "dir with 'quotes' and $HOME";
    std::filesystem::create_directories(folder);
    // In perl, since a shell drops from its environment the names it cannot take.
    const std::string tool = folder + "/tool";
    write_file(
        std::filesystem::path(tool),
        "#!/usr/bin/perl\n"
        "use Cwd;\n"
        "print getcwd(), \"\\n\", map({\"[$_]\"} @ARGV), \"\\n\";\n"
        "printf \"ODD=[%s]\\nHOME_AT=[%s]\\nGONE=%s\\n\", $ENV{ODD}, $ENV{HOME_AT},\n"
        "    exists $ENV{GONE} ? $ENV{GONE} : 'removed';\n"
        "for (sort keys %ENV) {\n"
        "    print \"<$_>=<$ENV{$_}>\\n\" if /^(NOT-A-NAME|1ST|has space|UID|two\\nlines)$/;\n"
        "}\n"
        "local $/;\n"
        "my $input = <STDIN>;\n"
        "open(my $out, '>', \"$ENV{HOME_AT}/input\") or die;\n"
        "print $out $input;\n"
        "exit 3;\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const std::string odd = "it's \"$x\" `y` \\ *\nand a second line";
    const platform::RerunLaunch launch{
        {"Reruns a launch made up for a test.", "A comment line\nwith a break in it"},
        folder,
        {"./tool", "it's", "$HOME", "", "a  b", "*"},
        {{"ODD", "first"},
         {"GONE", "set"},
         {"HOME_AT", "/the/old/home"},
         {"NOT-A-NAME", "x"},
         {"1ST", "digit first"},
         {"has space", "y"},
         {"UID", "not the shell's"},
         {"two\nlines", "z"},
         {"a=b", "no environment holds this name"},
         {"", "nor this one"},
         {"ODD", odd},
         {"GONE", std::nullopt}},
        "/the/old/home",
        "the input",
        "home files",
        ""};
    const std::string script = tmp / "launch/rerun.sh";
    write_file(tmp.fs_path() / "launch/rerun.sh", platform::posix_rerun_script(launch));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string input("{\"k\":1}\0\nafter", 14);
    write_file(tmp.fs_path() / "launch/the input", input);
    write_file(tmp.fs_path() / "launch/home files/sub/.hidden", "kept");

    for (const char* shell : {"/bin/sh", "bash"}) {
        SCOPED_TRACE(shell);
        if (std::string(shell) == "bash" && !program_runs({"bash", "-c", "true"})) continue;
        const Rerun run = rerun(script, homes, {{"GONE", "inherited"}}, shell);
        EXPECT_EQ(run.result.status.code, 3u) << run.result.err;
        EXPECT_EQ(run.result.out,
                  folder + "\n[it's][$HOME][][a  b][*]\nODD=[" + odd + "]\nHOME_AT=[" + run.home +
                      "]\nGONE=removed\n<1ST>=<digit first>\n<NOT-A-NAME>=<x>\n"
                      "<UID>=<not the shell's>\n<has space>=<y>\n<two\nlines>=<z>\n");
        EXPECT_EQ(read_file(run.home + "/input"), input);
        EXPECT_EQ(read_file(run.home + "/sub/.hidden"), "kept");
        EXPECT_NE(run.result.err.find("rerun: no environment can hold the name of a variable the "
                                      "launch changed, so it is left out: a=b\n"),
                  std::string::npos)
            << run.result.err;
        EXPECT_NE(run.result.err.find("rerun: exit status 3\n"), std::string::npos);
    }
    const std::string text = platform::posix_rerun_script(launch);
    EXPECT_EQ(text.rfind("#!/bin/sh\n# Reruns a launch made up for a test.\n# A comment line\n"
                         "# with a break in it\n",
                         0),
              0u)
        << text;
}

// A working directory that is not there stops the script before the tool starts, with the
// shell's word for why, and the status 1; a program whose name env would take for a setting
// (it holds '=') still starts.
TEST(RerunScript, StopsWhenItCannotGoToTheWorkingDirectory) {
    const ScratchDir tmp;
    const std::string ran = tmp / "ran";
    const std::string tool = write_script(tmp / "a=tool", "touch '" + ran + "'");
    write_file(tmp.fs_path() / "launch/input", "");
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there);
        const ScratchDir homes;
        const platform::RerunLaunch launch{{},           there ? tmp.path() : tmp / "gone",
                                           {tool},       {{"SET", "x"}},
                                           "/old",       "input",
                                           "home files", ""};
        const std::string script = tmp / "launch/rerun.sh";
        write_file(tmp.fs_path() / "launch/rerun.sh", platform::posix_rerun_script(launch));
        const Rerun run = rerun(script, homes, {}, "/bin/sh");
        EXPECT_EQ(run.result.status.code, there ? 0u : 1u) << run.result.err;
        EXPECT_EQ(std::filesystem::exists(ran), there);
        EXPECT_EQ(run.result.err.find(tmp / "gone") != std::string::npos, !there) << run.result.err;
        EXPECT_EQ(run.result.err.find("rerun: exit status") != std::string::npos, there)
            << run.result.err;
    }
}

}  // namespace
}  // namespace selftest
