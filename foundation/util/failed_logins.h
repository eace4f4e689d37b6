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
#include <functional>
#include <string>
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
  // One step: whether `key` may try at `now` (not Waiting with `allowance`),
  // and then its wait moved on as a failure's; many tries at the same moment
  // so pass no more than the allowance lets through.
  bool Admit(std::string_view key, Millis now, Millis allowance, Millis wait = kFailedLoginWait.count());
  // Gives back what an Admit took, for a try that did not fail.
  void Refund(std::string_view key, Millis now, Millis wait = kFailedLoginWait.count());
  // Marks `key` from `now` for `keep` (held as a wait is); Waiting tells it.
  void Mark(std::string_view key, Millis now, Millis keep);

 private:
  using Place = std::atomic<std::uint64_t>;
  // Moves the key's next free moment from `from(moment)` for its place, unless
  // `refuse(moment)`; False when refused.
  template <class From, class Refuse>
  bool Move(std::string_view key, Millis now, From from, Refuse refuse);
  static constexpr int kPlaces = 4096;
  static constexpr int kProbe = 8;

  std::array<Place, kPlaces> local_{};
  std::atomic<Place*> places_{local_.data()};
};

// One login by name and password from an address, slowed by the one rule of
// every road that takes one, kept in a TFailedLogins:
// - a name from an address waits kFailedLoginWait after each failure there
//   (failures at the same moment add up, to kMostWait at most);
// - from an address where the name never logged in, the name's own wait
//   holds too: each try there takes kFailedLoginWait of it as it is let
//   through (a few at once, then one a second; a success gives it back), so
//   a name is guessed about once a second from all such addresses together;
//   a try held back only by tries still in flight (none of the name's failed
//   there lately) waits for them, up to kPauses pauses, as one of its own
//   address may make it known; an address where the name logged in (in the
//   last kKnownFor) is not held by it, so a stranger elsewhere never keeps
//   the user out;
// - an address other than the host itself may fail a few times at once,
//   then four times a second, whatever the names.
class TLoginAttempt {
 public:
  using Millis = TFailedLogins::Millis;
  static constexpr Millis kKnownFor = Millis{30} * 24 * 3600 * 1000;
  // an app's first calls from a new address come a few at once
  static constexpr Millis kNameAllowance = 5000;
  static constexpr Millis kAddressWait = 250;
  static constexpr Millis kAddressAllowance = 2000;

  static constexpr int kPauses = 400;

  // Decides at `now` whether the attempt may be looked at (Admitted); a try
  // that may wait calls `pause` between its looks (none: it does not wait).
  TLoginAttempt(TFailedLogins& table, std::string_view name, std::string_view address, Millis now,
                const std::function<void()>& pause = {});
  // The servers' pause: 5 ms.
  static void Pause();
  // An admitted attempt told neither outcome (its check failed for another
  // reason) gives back what it took.
  ~TLoginAttempt();
  TLoginAttempt(const TLoginAttempt&) = delete;
  TLoginAttempt& operator=(const TLoginAttempt&) = delete;

  // False: refused as a wrong password is, without the password looked at.
  bool Admitted() const { return FAdmitted; }
  // The password was right: the address is known for the name from now on.
  void Succeeded();
  // The password was wrong.
  void Failed();

 private:
  TFailedLogins& FTable;
  std::string FName, FFailures, FPair, FKnown, FAddress;
  Millis FNow;
  bool FKnownAddress = false, FSlowedAddress = false, FAdmitted = false, FTold = false;
};

}  // namespace orv
