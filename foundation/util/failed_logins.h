#pragma once
// Failed logins slowed per key (a login name, a source address): a key that
// failed waits before it may try again, as a failed login of the service
// waits kFailedLoginWait before it is answered. Each failure moves the key's
// next free moment on by its wait (from now, or from the moment it was free
// again when that is still ahead), so failures at the same moment add up,
// never beyond kMostWait: a key is slowed, never locked out for good. A
// success leaves the key as it is.
//
// The table is a fixed number of atomic words (a key's 24-bit tag and its
// next free moment in milliseconds of the monotonic clock), which work the
// same in memory shared between processes: in the process's own memory until
// UseShared puts it where the server's parent made it before its children
// forked. A key whose wait is over holds no place; when the places a key may
// take are all held, the one free soonest is taken.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orv {

inline constexpr std::chrono::milliseconds kFailedLoginWait{1000};

class TFailedLogins {
 public:
  using Millis = std::int64_t;
  static constexpr Millis kMostWait = 30000;

  TFailedLogins() = default;
  TFailedLogins(const TFailedLogins&) = delete;
  TFailedLogins& operator=(const TFailedLogins&) = delete;

  // Milliseconds of the monotonic clock, the same in every process.
  static Millis Now();

  // The bytes of a shared table.
  static std::size_t SharedSize();
  // Keeps the table at `memory` (SharedSize() bytes; `lay` clears it, done
  // once by the parent); without memory, in the process's own again.
  void UseShared(void* memory, bool lay);

  // Whether `key` must still wait at `now`: its next free moment is more
  // than `allowance` ahead (an allowance lets failures at the same moment
  // pass before the key waits).
  bool Waiting(std::string_view key, Millis now, Millis allowance = 0) const;
  // A failure of `key` at `now`, which then waits `wait` more.
  void Failed(std::string_view key, Millis now, Millis wait = kFailedLoginWait.count());

 private:
  using Place = std::atomic<std::uint64_t>;
  static constexpr int kPlaces = 4096;
  static constexpr int kProbe = 8;

  std::array<Place, kPlaces> local_{};
  std::atomic<Place*> places_{local_.data()};
};

}  // namespace orv
