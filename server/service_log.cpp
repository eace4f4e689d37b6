/*
 * Appends a batch of lines to a log file as one block of text, under a lock shared by the whole
 * process.
 */
#include "service_log.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace orv {

const char* const kServiceLogFile = "LogOrvAdm.txt";

namespace {
std::mutex g_logMutex;
}

void AppendServiceLog(const std::string& file, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  // Taken only once the text is joined, so other writers wait just for the file work.
  std::lock_guard lock(g_logMutex);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) throw std::runtime_error("cannot open " + file + ": " + std::strerror(errno));
  out << text;
  // Pushes the buffer out now, so a failed write shows in the check below and not unnoticed in the
  // destructor.
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace orv
