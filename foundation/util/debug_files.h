#pragma once
// Files written only to help a developer: the last statement a query ran, the
// last answer of a call. They are off unless the process turns them on (they
// may hold customers' data). When on, each goes into the Logs folder beside
// the program under its own name, replacing the earlier file, readable by the
// program's user only. A file that cannot be written is skipped: a debugging
// aid never fails the work it records.
#include <string_view>

namespace orv {

void SetDebugFiles(bool on);
bool DebugFilesOn();

// Writes the text as Logs/<name> when debug files are on; True when written.
// The name must be a plain file name (no folder part).
bool SaveDebugFile(std::string_view name, std::string_view text);

}  // namespace orv
