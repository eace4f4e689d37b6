#include "base/day_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "format_settings.h"
#include "redact.h"

namespace orv {

std::string DayLogFilePath(const std::string& folder, TDateTime day) {
  const std::string name = "Log_" + FormatDateTime("yyyy_mm_dd", day) + ".txt";
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void AppendDayLogLines(const std::string& folder, TDateTime day, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (const auto& line : lines) text += http::Redact(line) + "\n";
  const std::string path = DayLogFilePath(folder, day);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  // One write: lines of two clients never interleave.
  const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(text.size())) throw std::runtime_error(path + ": write failed");
}

}  // namespace orv
