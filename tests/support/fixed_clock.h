#pragma once
// A clock that stands still at a given local date-time until a test moves it.
// Installs itself as the process clock for its lifetime and sets TZ, so the
// local time does not depend on the machine.
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "date_time.h"

namespace orv::test {

class FixedClock : public Clock {
 public:
  // `local` is a local date-time in the zone `tz` (a POSIX TZ value).
  explicit FixedClock(TDateTime local, const char* tz = "BRT3") {
    setenv("TZ", tz, 1);
    tzset();
    set(local);
    SetClock(this);
  }
  ~FixedClock() override { SetClock(nullptr); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  void set(TDateTime local) {
    now_ = std::chrono::system_clock::time_point(std::chrono::milliseconds(ToUnixMillis(LocalToUtc(local))));
  }
  std::chrono::system_clock::time_point now() const override { return now_; }
  void sleepFor(std::chrono::milliseconds d) const override { now_ += d; }

 private:
  mutable std::chrono::system_clock::time_point now_;
};

}  // namespace orv::test
