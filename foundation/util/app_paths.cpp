/*
 * Finds the folder of the loaded module, unless SetAppFolder has put another in its place. The
 * override is read under the mutex at each call.
 */
#include "app_paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace orv {
namespace {

std::mutex g_mutex;
std::string g_override;

std::string withSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string folderOf(const std::string& file) {
  const auto slash = file.rfind('/');
  // "/srv/app/mod.so" gives "/srv/app/"; a bare file name gives "./".
  return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

// The file this code was loaded from: the executable, or the shared library
// (the Apache module) that linked it.
std::string moduleFile() {
  Dl_info info{};
  // A relative name would depend on the working directory, so only an absolute one is taken.
  if (dladdr(reinterpret_cast<void*>(&moduleFile), &info) && info.dli_fname && info.dli_fname[0] == '/') {
    char real[PATH_MAX];
    if (realpath(info.dli_fname, real)) return real;
    return info.dli_fname;
  }
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the text is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return "./";
}

}  // namespace

std::string AppFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  // Worked out once, at the first call without an override.
  static const std::string folder = folderOf(moduleFile());
  return folder;
}

void SetAppFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  // Empty skips withSlash, which would turn it into "/" and leave an override set.
  g_override = folder.empty() ? std::string() : withSlash(folder);
}

}  // namespace orv
