/*
 * Selects the PowerShell script and the Windows quoting for this OS; the script is not marked
 * executable.
 */
#include "platform/rerun_script.h"

namespace platform {

RerunScript rerun_script(const RerunLaunch& launch) {
    return {"rerun.ps1", powershell_rerun_script(launch), false};
}

std::string command_line_text(const std::vector<std::string>& command) {
    return windows_command_line(command);
}

}  // namespace platform
