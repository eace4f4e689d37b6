#pragma once
// The program entry of OrvAdmServerService. Install and uninstall write or
// remove the systemd unit and nothing else. A run, in its fixed order: the
// working folder, the control signals, the files holding the database
// password closed to others, the start-up units, the configuration, the
// service object; then the service on the main loop until a stop signal.
// Returns the process's exit status: 2, with the usage on standard error, for
// a command line it does not take (checked before anything is made).
#include <string>
#include <vector>

namespace orv {

// Folder where install and uninstall put the systemd unit: the environment
// variable ORV_SYSTEMD_UNIT_DIR, else "/etc/systemd/system".
std::string SystemdUnitFolder();

int RunServiceProgram(const std::vector<std::string>& args);

}  // namespace orv
