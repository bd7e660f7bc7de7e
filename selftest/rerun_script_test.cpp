// The text of the scripts that rerun one launch by hand, and of the command lines a transcript
// shows: the PowerShell script's literals and lines, read back by PowerShell's rules for quotes,
// and both forms of a command line. The shell script is run in transcript_posix_test.cpp; no
// PowerShell runs here, so what the PowerShell script does is checked in its text and its
// order, and what .NET does with it is not checked.
#include "platform/rerun_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
    "home-before",
    "C:\\suite folder"};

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

// The quote characters of PowerShell, in UTF-8: the five that open and close a string in single
// quotes, and the four that do so for one in double quotes.
const std::vector<std::string> SINGLE_QUOTES = {"'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                                "\xE2\x80\x9B"};
const std::vector<std::string> DOUBLE_QUOTES = {"\"", "\xE2\x80\x9C", "\xE2\x80\x9D",
                                                "\xE2\x80\x9E"};

// The quote character that starts `text` at `at`, if any, of `quotes`.
std::string quote_at(std::string_view text, std::size_t at,
                     const std::vector<std::string>& quotes) {
    for (const std::string& quote : quotes) {
        if (text.substr(at, quote.size()) == quote) return quote;
    }
    return "";
}

// A string in single quotes as PowerShell reads it: its value, and where its opening quote
// stands.
struct Literal {
    std::string value;
    std::size_t at;
};

// The strings in single quotes of a script, read by PowerShell's rules: any of the five single
// quotes opens one and ends it, and two of them in a row stand for the second; a comment runs
// from '#' to the end of the line, and a string in double quotes (any of the four double quotes,
// a backtick taking the next character as it is) holds no string of the other kind.
std::vector<Literal> single_quoted_literals(std::string_view text) {
    std::vector<Literal> literals;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '#') {
            at = text.find('\n', at);
            if (at == std::string_view::npos) break;
            continue;
        }
        if (const std::string open = quote_at(text, at, DOUBLE_QUOTES); !open.empty()) {
            for (at += open.size(); at < text.size();) {
                if (text[at] == '`') {
                    at += 2;
                    continue;
                }
                const std::string close = quote_at(text, at, DOUBLE_QUOTES);
                if (close.empty()) {
                    ++at;
                    continue;
                }
                at += close.size();
                const std::string doubled = quote_at(text, at, DOUBLE_QUOTES);
                if (doubled.empty()) break;
                at += doubled.size();
            }
            continue;
        }
        const std::string open = quote_at(text, at, SINGLE_QUOTES);
        if (open.empty()) {
            ++at;
            continue;
        }
        Literal literal{"", at};
        for (at += open.size(); at < text.size();) {
            const std::string close = quote_at(text, at, SINGLE_QUOTES);
            if (close.empty()) {
                literal.value += text[at++];
                continue;
            }
            at += close.size();
            const std::string doubled = quote_at(text, at, SINGLE_QUOTES);
            if (doubled.empty()) break;
            literal.value += doubled;
            at += doubled.size();
        }
        literals.push_back(std::move(literal));
    }
    return literals;
}

// The value of the string in single quotes that follows the first `statement` of `script`.
std::string literal_after(const std::string& script, const std::string& statement) {
    const std::size_t at = script.find(statement);
    if (at == std::string::npos) return "(no " + statement + ")";
    for (const Literal& literal : single_quoted_literals(script)) {
        if (literal.at == at + statement.size()) return literal.value;
    }
    return "(no literal after " + statement + ")";
}

// Every value a launch holds, whatever quote characters of either kind, backticks, dollars and
// line breaks it holds, is read back by PowerShell as one string with that value, in the place
// it has in the script.
TEST(RerunScript, PowerShellReadsEveryValueBackWhateverQuotesItHolds) {
    std::string nasty = "a `b` $c $(d) ";
    for (const std::string& quote : SINGLE_QUOTES) nasty += quote + "x" + quote + quote;
    for (const std::string& quote : DOUBLE_QUOTES) nasty += quote + "y" + quote + quote;
    nasty += "\r\nend";
    const std::vector<std::string> values = {nasty, "'", "\xE2\x80\x99", "", "plain"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const platform::RerunLaunch launch{
            {"Comment " + value},
            "C:\\work" + value,
            {"C:\\bin" + value + "\\vorn.exe", "hook-check"},
            {{"NAME" + value, "value" + value}, {"GONE" + value, std::nullopt}},
            "C:\\old home",
            "payload" + value + ".json",
            "home" + value,
            "C:\\suite" + value};
        const std::string script = platform::powershell_rerun_script(launch);
        EXPECT_EQ(literal_after(script, "\n$start.WorkingDirectory = "), "C:\\work" + value);
        EXPECT_EQ(literal_after(script, "GetFullPath([System.IO.Path]::Combine("),
                  "C:\\work" + value);
        EXPECT_EQ(literal_after(script, "\n$start.EnvironmentVariables["), "NAME" + value);
        EXPECT_EQ(literal_after(script, "\n$start.EnvironmentVariables.Remove("), "GONE" + value);
        EXPECT_EQ(literal_after(script, "ReadAllBytes((Join-Path $PSScriptRoot "),
                  "payload" + value + ".json");
        EXPECT_EQ(literal_after(script, "\n$files = Join-Path $PSScriptRoot "), "home" + value);
        std::vector<std::string> decoded;
        for (const Literal& literal : single_quoted_literals(script)) {
            decoded.push_back(literal.value);
        }
        for (const std::string& expected :
             {"C:\\bin" + value + "\\vorn.exe", "value" + value, std::string("Stop")}) {
            EXPECT_NE(std::find(decoded.begin(), decoded.end(), expected), decoded.end())
                << expected << "\nin:\n"
                << script;
        }
    }
}

// The payload goes to the tool's standard input as its bytes: read whole from the file beside
// the script, written to the input's byte stream after the start, which is closed then; the
// tool starts with an input encoding that writes no byte-order mark (the console's is put
// back after), and its start asks for a redirected input.
TEST(RerunScript, PowerShellSendsThePayloadsBytesAndNothingElse) {
    const std::string script = platform::powershell_rerun_script(LAUNCH);
    const auto line_of = [&script](const std::string& statement) {
        const std::size_t at = script.find("\n" + statement + "\n");
        EXPECT_NE(at, std::string::npos) << statement << "\nin:\n" << script;
        return at;
    };
    const std::size_t redirected = line_of("$start.RedirectStandardInput = $true");
    const std::size_t plain = line_of("$plainInput = New-Object System.Text.UTF8Encoding $false");
    const std::size_t swapped = line_of("if ($swapped) { [Console]::InputEncoding = $plainInput }");
    const std::size_t started = line_of("    $tool = [System.Diagnostics.Process]::Start($start)");
    const std::size_t restored =
        line_of("    if ($swapped) { [Console]::InputEncoding = $consoleInput }");
    const std::size_t read = script.find("\n$payload = [System.IO.File]::ReadAllBytes(");
    const std::size_t written = line_of(
        "try { $tool.StandardInput.BaseStream.Write($payload, 0, $payload.Length) } catch { }");
    const std::size_t closed = line_of("try { $tool.StandardInput.Close() } catch { }");
    EXPECT_LT(redirected, started);
    EXPECT_LT(plain, swapped);
    EXPECT_LT(swapped, started);
    EXPECT_LT(started, restored);
    EXPECT_LT(restored, read);
    EXPECT_LT(read, written);
    EXPECT_LT(written, closed);
    EXPECT_EQ(literal_after(script, "ReadAllBytes((Join-Path $PSScriptRoot "), "payload.json");
    // The payload is never written as text, which would go through the encoding.
    EXPECT_EQ(script.find("StandardInput.Write("), std::string::npos);
}

// A program given by its bare name (a runner wrapper found on PATH) is looked for where the
// system looked at the launch, the name itself last; a path is taken from the working folder.
TEST(RerunScript, PowerShellStartsABareNameAsTheLaunchDid) {
    struct Case {
        std::string program;
        std::string file_name;   // the literal that FileName is set to first
        std::string looked_for;  // the name looked for in the folders, or none for a path
    };
    const std::vector<Case> cases = {
        {"wine64", "wine64", "wine64.exe"},
        {"run.cmd", "run.cmd", "run.cmd"},
        {"bin\\vorn.exe", "C:\\work dir\\it's", ""},
        {"C:\\tools\\wine64.exe", "C:\\work dir\\it's", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        platform::RerunLaunch launch = LAUNCH;
        launch.command.front() = c.program;
        const std::string script = platform::powershell_rerun_script(launch);
        if (c.looked_for.empty()) {
            EXPECT_EQ(
                literal_after(
                    script,
                    "$start.FileName = [System.IO.Path]::GetFullPath([System.IO.Path]::Combine("),
                c.file_name);
            EXPECT_EQ(script.find("foreach ($folder"), std::string::npos);
            continue;
        }
        EXPECT_EQ(literal_after(script, "\n$start.FileName = "), c.file_name);
        EXPECT_EQ(literal_after(script, "\nforeach ($folder in @("), "C:\\suite folder");
        EXPECT_EQ(literal_after(script, "\nforeach ($folder in @('C:\\suite folder', "),
                  "C:\\work dir\\it's");
        EXPECT_EQ(literal_after(script, "    $found = Join-Path $folder "), c.looked_for);
        EXPECT_EQ(script.find("Combine("), std::string::npos) << script;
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
