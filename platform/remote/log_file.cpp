#include "log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace orv::remote {

void AppendLogLine(const std::string& path, std::string_view text) {
  AppendLogLines(path, {std::string(text)});
}

void AppendLogLines(const std::string& path, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string line;
  for (const auto& text : lines) {
    for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
    line += '\n';
  }

  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
  std::size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (error != 0) throw std::system_error(error, std::generic_category(), "cannot write " + path);
}

}  // namespace orv::remote
