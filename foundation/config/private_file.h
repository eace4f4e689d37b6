#pragma once
// Files that hold a secret (the database password, the connection key) are
// the service user's alone: one open to the group or others is closed to
// them, never read as it is.
#include <string>

namespace orv {

// Clears the group's and others' mode bits of the open file; true when any
// was set. Throws std::runtime_error with the system's reason when the mode
// cannot be read or changed.
bool CloseToOthers(int fd);
// The same for the file at `path`; false when there is no such file.
bool CloseFileToOthers(const std::string& path);

}  // namespace orv
