/*
 * Turns messages into single log lines and appends them to files, opening and closing the file for
 * each append. Plain lines go straight from AppendLogLines to Append; error lines first pass a
 * per-text repeat filter, then are formatted, and may rotate the file before they are appended.
 * FileMutex covers each append in the process, while the filter's own mutex is released before the
 * file lock is taken, so a suppressed repeat never waits for the disk.
 */
#include "log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "safe_text.h"

namespace orv::remote {
namespace {

// A function-local static is built on first use, so a log line written during static
// initialisation finds the mutex ready.
std::mutex& FileMutex() {
  static std::mutex mutex;
  return mutex;
}

// Appends the bytes (with FileMutex held); returns the file's size before them.
std::uint64_t Append(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
  struct stat st {};
  const std::uint64_t before = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  std::size_t done = 0;
  int error = 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped; an
  // interrupted call is retried.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept at once, as close may overwrite errno before the throw.
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (error != 0) throw std::system_error(error, std::generic_category(), "cannot write " + path);
  return before;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// "LogOrvAdm.txt" and 2: "LogOrvAdm.2.txt".
std::string Numbered(const std::string& path, unsigned n) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot inside a directory name is no extension: "/var/log.d/app" and 2 give "/var/log.d/app.2".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? path.substr(0, dot) : path;
  return stem + "." + std::to_string(n) + (hasExt ? path.substr(dot) : "");
}

}  // namespace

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
  std::lock_guard lock(FileMutex());
  Append(path, line);
}

ErrorLog::ErrorLog(std::string path, ErrorLogLimits limits, Clock clock)
    : path_(std::move(path)), limits_(limits), clock_(std::move(clock)) {}

// Runs without a lock, hence localtime_r, which fills the caller's own struct.
std::string ErrorLog::Line(std::chrono::system_clock::time_point at, std::string_view client,
                           std::string_view text, std::size_t repeated) const {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " " + (client.empty() ? "-" : SafeText(client, 64)) + " " +
                     SafeText(text, limits_.maxTextBytes);
  if (repeated > 0) line += " (repetida " + std::to_string(repeated) + " vez(es))";
  return line + "\n";
}

// The size includes the line about to be written. With keepFiles 3, file 3 is deleted, 2 becomes
// 3, 1 becomes 2 and the current file becomes 1; going from the highest number down keeps a rename
// from overwriting a file not yet moved.
void ErrorLog::Rotate(std::uint64_t size) {
  if (size < limits_.maxFileBytes) return;
  if (limits_.keepFiles == 0) {
    ::unlink(path_.c_str());
    return;
  }
  ::unlink(Numbered(path_, limits_.keepFiles).c_str());
  for (unsigned n = limits_.keepFiles; n > 1; --n) {
    ::rename(Numbered(path_, n - 1).c_str(), Numbered(path_, n).c_str());
  }
  ::rename(path_.c_str(), Numbered(path_, 1).c_str());
}

void ErrorLog::Write(std::string_view text, std::string_view client) {
  const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
  std::size_t repeated = 0;
  {
    std::lock_guard lock(mutex_);
    // The client is not part of the key, so the same text from several clients counts as one.
    const std::string key = SafeText(text, limits_.maxTextBytes);
    auto it = seen_.find(key);
    // The window runs from the last written line, not the last repeat: with 60 s, a text written
    // at 0 s and repeated at 20 s and 59 s is written again at 61 s with a count of 2.
    if (it != seen_.end() && now - it->second.written < limits_.repeatWindow) {
      ++it->second.repeated;
      return;
    }
    if (it != seen_.end()) {
      repeated = it->second.repeated;
      it->second = {now, 0};
    } else {
      if (seen_.size() >= limits_.trackedTexts) {
        // Forget the text written longest ago (its count, if any, is lost with it).
        auto oldest = seen_.begin();
        for (auto i = seen_.begin(); i != seen_.end(); ++i) {
          if (i->second.written < oldest->second.written) oldest = i;
        }
        seen_.erase(oldest);
      }
      seen_.emplace(key, Seen{now, 0});
    }
  }
  const auto line = Line(now, client, text, repeated);
  std::lock_guard lock(FileMutex());
  // Measuring, rotating and appending share one hold of the lock, so no other line slips in
  // between.
  Rotate(FileSize(path_) + line.size());
  Append(path_, line);
}

}  // namespace orv::remote
