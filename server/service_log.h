#pragma once
// The service log "LogOrvAdm.txt" in the program's folder: one entry a line,
// no time stamp, never truncated. Every writer of the process appends under
// one lock, so concurrent entries never lose a line.
#include <string>
#include <vector>

namespace orv {

extern const char* const kServiceLogFile;  // "LogOrvAdm.txt"

// Appends the lines to the file (created when missing). Throws when the file
// cannot be written.
void AppendServiceLog(const std::string& file, const std::vector<std::string>& lines);

}  // namespace orv
