// Scripts that rerun one launch of a program by hand: the same command line, environment changes
// and standard input, in a fresh home that starts with the files the home held before the launch.
// A POSIX shell script, and a PowerShell script for Windows: both are pure text, made and tested
// on every OS, and the build picks this OS's one.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

struct RerunLaunch {
    std::vector<std::string> comment;  // lines at the top of the script, each without '#'
    std::string working_directory;     // where the command starts
    std::vector<std::string> command;  // the program, then its arguments
    std::vector<EnvChange> env;        // applied in order over the environment the script has
    std::string home;                  // a value equal to it stands for the fresh home instead
    std::string input_file;            // beside the script: the command's standard input
    std::string home_files;            // beside the script: copied into the fresh home first
    // The folder of the program that made the launch, where Windows looked first for a program
    // given by a bare name.
    std::string program_folder;
};

struct RerunScript {
    std::string file_name;  // rerun.sh, or rerun.ps1
    std::string text;
    bool executable = false;  // to be marked as a program
};

// A shell script for /bin/sh: it prints the fresh home's path and, at the end, the exit status
// on standard error, and exits with that status. It stops when it cannot go to the working
// directory. The environment changes go through env(1), so that every name an environment can
// hold reaches the tool; a name none can hold is said, and left out. (A program whose path holds
// '=', which env would take for a setting, starts through the shell, which passes on only the
// names it can take.)
std::string posix_rerun_script(const RerunLaunch& launch);

// A PowerShell script, in UTF-8 with a byte-order mark so that Windows PowerShell 5 reads it as
// UTF-8; it prints the same two lines and exits with the tool's exit code. It gives the tool the
// input's bytes and nothing else (no byte-order mark, whatever the console's code page), and
// looks for a program given by a bare name where the system looked for it at the launch.
std::string powershell_rerun_script(const RerunLaunch& launch);

// The command line as a shell of this OS reads it, and as the Windows C runtime splits it.
std::string posix_command_line(const std::vector<std::string>& command);
std::string windows_command_line(const std::vector<std::string>& command);

// This OS's script, and this OS's form of the command line.
RerunScript rerun_script(const RerunLaunch& launch);
std::string command_line_text(const std::vector<std::string>& command);

}  // namespace platform
