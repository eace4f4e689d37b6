#include "warning_log.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

struct Sink {
  std::mutex mutex;
  TWarningSink write;
};

Sink& TheSink() {
  static Sink sink;
  return sink;
}

}  // namespace

void SetWarningSink(TWarningSink sink) {
  Sink& s = TheSink();
  const std::lock_guard lock(s.mutex);
  s.write = std::move(sink);
}

void LogWarning(std::string_view text) {
  try {
    TWarningSink write;
    {
      Sink& s = TheSink();
      const std::lock_guard lock(s.mutex);
      write = s.write;
    }
    if (write) write(text);
  } catch (...) {
    // a warning never disturbs the work it reports on
  }
}

}  // namespace orv
