#pragma once
// The integration's day file "Log_yyyy_mm_dd.txt": lines appended, never
// rewritten, readable by the service's user only. Every line is redacted.
#include <string>
#include <vector>

#include "date_time.h"

namespace orv {

// The file's path for a day, in folder ("" = the current folder).
std::string DayLogFilePath(const std::string& folder, TDateTime day);
// Appends the lines; throws std::runtime_error when the file cannot be written.
void AppendDayLogLines(const std::string& folder, TDateTime day, const std::vector<std::string>& lines);

}  // namespace orv
