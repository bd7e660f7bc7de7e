#include "platform/rerun_script.h"

#include <algorithm>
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

// Whether an environment can hold a variable of this name: any bytes but '=' and NUL, at least
// one of them.
bool is_environment_name(std::string_view name) {
    return !name.empty() &&
           name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

// What the changes, applied in order, come to for each name they touch, in the order the names
// first come: its value, or its removal.
std::vector<EnvChange> final_changes(const std::vector<EnvChange>& env) {
    std::vector<EnvChange> result;
    for (const EnvChange& change : env) {
        auto same = std::find_if(result.begin(), result.end(),
                                 [&](const EnvChange& kept) { return kept.name == change.name; });
        if (same == result.end()) {
            result.push_back(change);
        } else {
            same->value = change.value;
        }
    }
    return result;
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

// The start of the tool in the PowerShell script. The input's bytes go to the tool as they are:
// the writer that the start puts on the tool's input writes its encoding's preamble first, a
// byte-order mark where the console's input is UTF-8, so the tool starts with an input encoding
// that has none, and the console's is put back.
constexpr const char* START_WITH_PLAIN_INPUT =
    R"($plainInput = New-Object System.Text.UTF8Encoding $false
if ($start.PSObject.Properties['StandardInputEncoding']) {
    $start.StandardInputEncoding = $plainInput
}
$consoleInput = [Console]::InputEncoding
$swapped = $consoleInput.GetPreamble().Length -gt 0
if ($swapped) { [Console]::InputEncoding = $plainInput }
try {
    $tool = [System.Diagnostics.Process]::Start($start)
} finally {
    if ($swapped) { [Console]::InputEncoding = $consoleInput }
}
)";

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
    text += "here=$(cd \"$(dirname \"$0\")\" && pwd) || exit 1\n";
    text += "home=$(mktemp -d \"${TMPDIR:-/tmp}/rerun-home.XXXXXX\") || exit 1\n";
    const std::string files = "\"$here\"/" + sh_quote(launch.home_files);
    text += "if [ -d " + files + " ]; then cp -R " + files + "/. \"$home\" || exit 1; fi\n";
    text += "echo \"rerun: home $home\" >&2\n";
    text += "cd " + sh_quote(launch.working_directory) + " || exit 1\n";
    // The changes go through env, which takes any name an environment can hold, where the
    // shell's own assignments take only the names of its variables and fail on its read-only
    // ones; env removes first, then sets, so each name gets what its changes come to.
    std::string removals;
    std::string settings;
    for (const EnvChange& change : final_changes(launch.env)) {
        if (!is_environment_name(change.name)) {
            text +=
                "echo 'rerun: no environment can hold the name of a variable the launch "
                "changed, so it is left out:' " +
                sh_quote(change.name) + " >&2\n";
        } else if (!change.value) {
            removals += "    -u " + sh_quote(change.name) + " \\\n";
        } else if (*change.value == launch.home) {
            settings += "    " + sh_quote(change.name + "=") + "\"$home\" \\\n";
        } else {
            settings += "    " + sh_quote(change.name + "=" + *change.value) + " \\\n";
        }
    }
    // env takes a word with '=' for a setting, so such a program starts through the shell.
    std::vector<std::string> command = launch.command;
    if (!command.empty() && command.front().find('=') != std::string::npos) {
        command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\""});
    }
    text += "env \\\n" + removals + "    -- \\\n" + settings + "    " +
            posix_command_line(command) + " <\"$here\"/" + sh_quote(launch.input_file) + "\n";
    text += "status=$?\n";
    text += "echo \"rerun: exit status $status\" >&2\n";
    text += "exit \"$status\"\n";
    return text;
}

std::string powershell_rerun_script(const RerunLaunch& launch) {
    std::string text = "\xEF\xBB\xBF" + comment_lines(launch.comment) + WHAT_IT_DOES;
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
    const std::string program = launch.command.empty() ? "" : launch.command.front();
    if (program.find_first_of("\\/:") != std::string::npos) {
        // A path is found from the working directory, as it was at the launch.
        text += "$start.FileName = [System.IO.Path]::GetFullPath([System.IO.Path]::Combine(" +
                directory + ", " + ps_quote(program) + "))\n";
    } else {
        // A bare name is searched for as the system searched for it at the launch: in the folder
        // of the program that launched it, in the working directory, then where the system
        // looks (with ".exe" when it has no extension of its own).
        const std::string file =
            program.find('.') == std::string::npos ? program + ".exe" : program;
        text += "$start.FileName = " + ps_quote(program) + "\n";
        text += "foreach ($folder in @(" + ps_quote(launch.program_folder) + ", " + directory +
                ")) {\n";
        text += "    if (-not $folder) { continue }\n";
        text += "    $found = Join-Path $folder " + ps_quote(file) + "\n";
        text += "    if (Test-Path -LiteralPath $found -PathType Leaf) {\n";
        text += "        $start.FileName = $found\n";
        text += "        break\n";
        text += "    }\n";
        text += "}\n";
    }
    std::vector<std::wstring> args;
    for (std::size_t i = 1; i < launch.command.size(); ++i) {
        args.push_back(widen_bytes(launch.command[i]));
    }
    text += "$start.Arguments = " + ps_quote(narrow_bytes(join_arguments(args))) + "\n";
    text += "$start.WorkingDirectory = " + directory + "\n";
    text += "$start.UseShellExecute = $false\n";
    text += "$start.RedirectStandardInput = $true\n";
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
    text += START_WITH_PLAIN_INPUT;
    text += "$payload = [System.IO.File]::ReadAllBytes((Join-Path $PSScriptRoot " +
            ps_quote(launch.input_file) + "))\n";
    text += "# A tool that exits without reading its input is no error here.\n";
    text +=
        "try { $tool.StandardInput.BaseStream.Write($payload, 0, $payload.Length) } catch { }\n";
    text += "try { $tool.StandardInput.Close() } catch { }\n";
    text += "$tool.WaitForExit()\n";
    text += "[Console]::Error.WriteLine(('rerun: exit status {0} (0x{0:X8})' -f $tool.ExitCode))\n";
    text += "exit $tool.ExitCode\n";
    return text;
}

}  // namespace platform
