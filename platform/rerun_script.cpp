/*
 * Builds, as text, the scripts that start one launch again, and the one-line forms of a command;
 * nothing here runs a command or touches a file. Both script builders go the same way: comment
 * block, fresh home, copied files, the run in its environment, then the exit status. Values pass
 * through the target shell's quoting helper before they join the script. Windows arguments are
 * quoted twice, first joined by the Windows rule and then made one PowerShell literal. The scripts
 * look for the input and the home files beside themselves, so these must be moved together.
 */
#include "platform/rerun_script.h"

#include <string_view>

#include "platform/command_line.h"

namespace platform {

namespace {

// The Windows quoting rule looks only at ASCII characters (blanks, quotes, backslashes), so it can
// work on UTF-8 bytes carried one to a wide character, and give them back unchanged.
std::wstring widen_bytes(std::string_view bytes) {
    std::wstring wide;
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would be
    // sign-extended to a different wide value.
    for (const char c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// Keeps the low byte of each character, so it is lossless only for text from widen_bytes plus the
// ASCII that the joining adds.
std::string narrow_bytes(std::wstring_view wide) {
    std::string bytes;
    for (const wchar_t c : wide) bytes.push_back(static_cast<char>(c));
    return bytes;
}

// A word as /bin/sh reads it back unchanged: bare when it holds only characters that no shell
// treats specially, else in single quotes, with each single quote written as '\''.
std::string sh_quote(std::string_view word) {
    constexpr std::string_view plain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
    // An empty word must not stay bare, because the shell would drop the argument; it comes out as
    // ''.
    if (!word.empty() && word.find_first_not_of(plain) == std::string_view::npos) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, a literal one
            // added and a new one opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Tells whether a name can stand unquoted in an assignment, export or unset: ASCII letters, digits
// and underscores, with no digit first.
bool is_shell_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return name.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
           std::string_view::npos;
}

// A PowerShell string literal in single quotes. PowerShell takes the typographic single quotes
// (U+2018 to U+201B) for quotes too, so each of them is doubled like the plain one.
std::string ps_quote(std::string_view text) {
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            quoted += "''";
            continue;
        }
        // These marks are the UTF-8 bytes E2 80 98 to E2 80 9B. The length check keeps a sequence
        // cut off at the end from being read past; its bytes are copied as they are.
        if (text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size()) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x98 && last <= 0x9B) {
                const std::string_view mark = text.substr(i, 3);
                quoted.append(mark).append(mark);
                // Skips two bytes here and the third by the loop's own step.
                i += 2;
                continue;
            }
        }
        quoted += c;
    }
    return quoted + "'";
}

// Comment lines, one per entry; a line break inside an entry starts another comment line.
std::string comment_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "#";
        if (!line.empty()) text += " ";
        for (const char c : line) {
            // Every new line gets its own #, so entry text cannot turn into script code. Carriage
            // returns are dropped: "a\r\nb" gives "# a" and "# b".
            if (c == '\n') {
                text += "\n# ";
            } else if (c != '\r') {
                text += c;
            }
        }
        text += "\n";
    }
    return text;
}

constexpr const char* WHAT_IT_DOES =
    "#\n"
    "# The same command line, environment changes and standard input as the launch had, over the\n"
    "# environment this script runs in, in a fresh home that starts with the files the home held\n"
    "# before the launch. The tool writes to this console; the script prints the home's path and\n"
    "# the exit status, exits with that status, and keeps the home for a look at its files.\n";

}  // namespace

std::string posix_command_line(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command) {
        // A non-empty line means a word came before, since even an empty word is written as two
        // quotes.
        if (!line.empty()) line += ' ';
        line += sh_quote(word);
    }
    return line;
}

std::string windows_command_line(const std::vector<std::string>& command) {
    // Without a program there is no command[0] to read below.
    if (command.empty()) return "";
    std::vector<std::wstring> args;
    for (std::size_t i = 1; i < command.size(); ++i) args.push_back(widen_bytes(command[i]));
    return narrow_bytes(join_command_line(widen_bytes(command[0]), args));
}

std::string posix_rerun_script(const RerunLaunch& launch) {
    std::string text = "#!/bin/sh\n" + comment_lines(launch.comment) + WHAT_IT_DOES;
    // Made absolute before the later cd, so that the input file is still found when the script was
    // called by a relative path.
    text += "here=$(cd \"$(dirname \"$0\")\" && pwd) || exit 1\n";
    text += "home=$(mktemp -d \"${TMPDIR:-/tmp}/rerun-home.XXXXXX\") || exit 1\n";
    // The quoted variable and the quoted name touch, so the shell reads them as one word.
    const std::string files = "\"$here\"/" + sh_quote(launch.home_files);
    text += "if [ -d " + files + " ]; then cp -R " + files + "/. \"$home\" || exit 1; fi\n";
    text += "echo \"rerun: home $home\" >&2\n";
    text += "cd " + sh_quote(launch.working_directory) + " || exit 1\n";
    // Written after mktemp and cp, so that a changed PATH or TMPDIR affects the command and not
    // the preparation.
    for (const EnvChange& change : launch.env) {
        if (!is_shell_name(change.name)) {
            text += "# not a shell variable name, so left as it is: " + change.name + "\n";
        } else if (!change.value) {
            text += "unset " + change.name + "\n";
        } else {
            // Only a whole value equal to the old home is redirected; double quotes let $home
            // expand, where sh_quote would keep it literal.
            const std::string value =
                *change.value == launch.home ? "\"$home\"" : sh_quote(*change.value);
            text += change.name + "=" + value + "; export " + change.name + "\n";
        }
    }
    text +=
        posix_command_line(launch.command) + " <\"$here\"/" + sh_quote(launch.input_file) + "\n";
    // Saved at once, because the echo that follows overwrites $?.
    text += "status=$?\n";
    text += "echo \"rerun: exit status $status\" >&2\n";
    text += "exit \"$status\"\n";
    return text;
}

std::string powershell_rerun_script(const RerunLaunch& launch) {
    std::string text = "\xEF\xBB\xBF" + comment_lines(launch.comment) + WHAT_IT_DOES;
    // Makes a failing cmdlet end the script, as "|| exit 1" does in the shell version.
    text += "$ErrorActionPreference = 'Stop'\n";
    text +=
        "$freshHome = Join-Path ([System.IO.Path]::GetTempPath()) "
        "('rerun-home.' + [System.IO.Path]::GetRandomFileName())\n";
    text += "New-Item -ItemType Directory -Path $freshHome | Out-Null\n";
    text += "$files = Join-Path $PSScriptRoot " + ps_quote(launch.home_files) + "\n";
    text += "if (Test-Path -LiteralPath $files) {\n";
    text +=
        "    Get-ChildItem -LiteralPath $files -Force | Copy-Item -Destination $freshHome "
        "-Recurse -Force\n";
    text += "}\n";
    text += "[Console]::Error.WriteLine(\"rerun: home $freshHome\")\n";
    text += "$start = New-Object System.Diagnostics.ProcessStartInfo\n";
    const std::string directory = ps_quote(launch.working_directory);
    // A relative program is found from the working directory, as it was at the launch.
    const std::string program = launch.command.empty() ? "''" : ps_quote(launch.command.front());
    text += "$start.FileName = [System.IO.Path]::GetFullPath([System.IO.Path]::Combine(" +
            directory + ", " + program + "))\n";
    // The program goes into FileName, so only the words after it are joined here.
    std::vector<std::wstring> args;
    for (std::size_t i = 1; i < launch.command.size(); ++i) {
        args.push_back(widen_bytes(launch.command[i]));
    }
    text += "$start.Arguments = " + ps_quote(narrow_bytes(join_arguments(args))) + "\n";
    text += "$start.WorkingDirectory = " + directory + "\n";
    // Both the redirected input and the changed environment need the process to be started without
    // the system shell.
    text += "$start.UseShellExecute = $false\n";
    text += "$start.RedirectStandardInput = $true\n";
    // EnvironmentVariables begins as a copy of the script's environment, so these changes reach
    // the tool alone.
    for (const EnvChange& change : launch.env) {
        const std::string name = ps_quote(change.name);
        if (!change.value) {
            text += "$start.EnvironmentVariables.Remove(" + name + ")\n";
        } else {
            const std::string value =
                *change.value == launch.home ? "$freshHome" : ps_quote(*change.value);
            text += "$start.EnvironmentVariables[" + name + "] = " + value + "\n";
        }
    }
    text += "$tool = [System.Diagnostics.Process]::Start($start)\n";
    text += "$payload = [System.IO.File]::ReadAllBytes((Join-Path $PSScriptRoot " +
            ps_quote(launch.input_file) + "))\n";
    text += "# A tool that exits without reading its input is no error here.\n";
    // Writing to the base stream passes the bytes on without any text encoding.
    text +=
        "try { $tool.StandardInput.BaseStream.Write($payload, 0, $payload.Length) } catch { }\n";
    // Closing gives the tool its end of input; one that reads to the end would otherwise keep
    // WaitForExit waiting.
    text += "try { $tool.StandardInput.Close() } catch { }\n";
    text += "$tool.WaitForExit()\n";
    // The hexadecimal form makes Windows status codes readable: -1073741819 prints as 0xC0000005.
    text += "[Console]::Error.WriteLine(('rerun: exit status {0} (0x{0:X8})' -f $tool.ExitCode))\n";
    text += "exit $tool.ExitCode\n";
    return text;
}

}  // namespace platform
