/*
 * Selects the /bin/sh forms for this OS, with the script marked as executable.
 */
#include "platform/rerun_script.h"

namespace platform {

RerunScript rerun_script(const RerunLaunch& launch) {
    return {"rerun.sh", posix_rerun_script(launch), true};
}

std::string command_line_text(const std::vector<std::string>& command) {
    return posix_command_line(command);
}

}  // namespace platform
