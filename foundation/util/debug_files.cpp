/*
 * Holds one process-wide switch and, while it is on, replaces a named text file in the log folder,
 * with a failed open, write or close reported as false.
 */
#include "debug_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "app_paths.h"

namespace orv {
namespace {

std::atomic<bool> debugFiles{false};

bool IsPlainFileName(std::string_view name) {
  // A slash or ".." could lead out of the folder, and a NUL would cut the path short at c_str().
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

void SetDebugFiles(bool on) { debugFiles.store(on, std::memory_order_relaxed); }

bool DebugFilesOn() { return debugFiles.load(std::memory_order_relaxed); }

bool SaveDebugFile(std::string_view name, std::string_view text) {
  if (!DebugFilesOn() || !IsPlainFileName(name)) return false;
  std::error_code ec;
  const std::string folder = AppFolder() + "Logs";
  // With ec this does not throw; if the folder is missing, the open below fails.
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/" + std::string(name);
  // O_NOFOLLOW: a link planted under the name is not followed
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // an older file may have been made with wider rights
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  // One write may take only part: 6 of 10 bytes leaves 4, sent from offset 6.
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // close comes first so the descriptor is released even after a failed write.
  return ::close(fd) == 0 && ok;
}

}  // namespace orv
