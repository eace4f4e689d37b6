#pragma once
// What the reading of the parameter lines (ConnectionParams::fromLines) refuses
// or caps, said once at a program's start with the value used.
#include <string>
#include <vector>

namespace orv::fb {

// The ceiling of LockTimeout, in seconds: a value above it is taken as it.
inline constexpr int kMaxLockTimeoutSeconds = 3600;

// One line for each setting of `lines` that is refused or capped, with the
// value used ("LockTimeout=abc recusado: deve ser um inteiro de 1 a 3600 s;
// usado 10").
std::vector<std::string> RefusedSettings(const std::vector<std::string>& lines);

// The same for the parameter file at `path`, each line led by the path;
// nothing when it cannot be read.
std::vector<std::string> RefusedSettingsOfFile(const std::string& path);

}  // namespace orv::fb
