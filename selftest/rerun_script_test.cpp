// The text of the scripts that rerun one launch by hand, and of the command lines a transcript
// shows: the PowerShell script's literals and lines, and both forms of a command line. The shell
// script is run in transcript_posix_test.cpp.
#include "platform/rerun_script.h"

#include <gtest/gtest.h>

namespace selftest {
namespace {

const platform::RerunLaunch LAUNCH{
    {"Reruns launch 2 of the scenario x by hand."},
    "C:\\work dir\\it's",
    {"bin\\vorn.exe", "hook-check", "a b", "say \"hi\"", "dir\\ x\\"},
    {{"QRB_HOME", "C:\\old home"},
     {"VORN_ECHO_COMMUNE", std::nullopt},
     {"QUOTED", "it\xE2\x80\x99s 'so'"},
     {"VORN_ECHO_COMMUNE", "1"}},
    "C:\\old home",
    "payload.json",
    "home-before"};

TEST(RerunScript, PowerShellKeepsEveryLiteralAndAppliesTheChangesInOrder) {
    const std::string text = platform::powershell_rerun_script(LAUNCH);
    // UTF-8 with a byte-order mark, the comment first.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF# Reruns launch 2 of the scenario x by hand.\n#\n", 0), 0u)
        << text;
    const std::vector<std::string> lines = {
        // Single quotes, with each quote doubled, the typographic ones too.
        "$start.WorkingDirectory = 'C:\\work dir\\it''s'\n",
        "$start.FileName = [System.IO.Path]::GetFullPath([System.IO.Path]::Combine("
        "'C:\\work dir\\it''s', 'bin\\vorn.exe'))\n",
        // The C runtime's rule: quoted where needed, a quote escaped, a final backslash doubled
        // inside quotes.
        "$start.Arguments = 'hook-check \"a b\" \"say \\\"hi\\\"\" \"dir\\ x\\\\\"'\n",
        // The old home's path becomes the fresh home's.
        "$start.EnvironmentVariables['QRB_HOME'] = $freshHome\n"
        "$start.EnvironmentVariables.Remove('VORN_ECHO_COMMUNE')\n"
        "$start.EnvironmentVariables['QUOTED'] = 'it\xE2\x80\x99\xE2\x80\x99s ''so'''\n"
        "$start.EnvironmentVariables['VORN_ECHO_COMMUNE'] = '1'\n",
        "$payload = [System.IO.File]::ReadAllBytes((Join-Path $PSScriptRoot 'payload.json'))\n",
        "$files = Join-Path $PSScriptRoot 'home-before'\n",
        "exit $tool.ExitCode\n",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(text.find("\n" + line), std::string::npos) << line << "\nin:\n" << text;
    }
}

TEST(RerunScript, CommandLinesReadBackAsTheArgumentsWere) {
    const struct {
        std::vector<std::string> command;
        std::string posix;
        std::string windows;
    } cases[] = {
        {{"/usr/bin/vorn", "hook-check"},
         "/usr/bin/vorn hook-check",
         "\"/usr/bin/vorn\" hook-check"},
        {{"wine64", "C:\\a b\\vorn.exe", "hook-check"},
         "wine64 'C:\\a b\\vorn.exe' hook-check",
         "\"wine64\" \"C:\\a b\\vorn.exe\" hook-check"},
        {{"./vorn", "it's", "", "$HOME"},
         "./vorn 'it'\\''s' '' '$HOME'",
         "\"./vorn\" it's \"\" $HOME"},
        {{"v\xC3\xB6rn", "\"q\"\\"},
         "'v\xC3\xB6rn' '\"q\"\\'",
         "\"v\xC3\xB6rn\" \"\\\"q\\\"\\\\\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::posix_command_line(c.command), c.posix);
        EXPECT_EQ(platform::windows_command_line(c.command), c.windows);
    }
}

}  // namespace
}  // namespace selftest
