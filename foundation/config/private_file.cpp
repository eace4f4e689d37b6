/*
 * Takes the group's and others' mode bits off a file, working on an open descriptor so that the
 * check and the change concern the same file even if its path is renamed in between.
 */
#include "private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orv {

bool CloseToOthers(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::runtime_error(std::strerror(errno));
  if ((st.st_mode & 077) == 0) return false;
  // The mask keeps the owner's, set-id and sticky bits: 0640 becomes 0600.
  if (::fchmod(fd, st.st_mode & 07700) != 0) throw std::runtime_error(std::strerror(errno));
  return true;
}

bool CloseFileToOthers(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  try {
    const bool closed = CloseToOthers(fd);
    ::close(fd);
    return closed;
  } catch (const std::exception& e) {
    ::close(fd);
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace orv
