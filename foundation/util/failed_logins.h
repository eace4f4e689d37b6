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
// forked. Waits and marks (where a name logged in) have places of their own,
// so neither ever pushes the other out. A key whose wait is over holds no
// place; when the places a key may take are all held, the one free soonest
// is taken.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // `key` waits at least until `until` (kMostWait ahead at most).
  void WaitUntil(std::string_view key, Millis now, Millis until);

  // Marks `key` from `now` for `keep`, in the marks' places.
  void Mark(std::string_view key, Millis now, Millis keep);
  // The moment `key`'s mark ends, when it is marked at `now`.
  std::optional<Millis> MarkedUntil(std::string_view key, Millis now) const;

 private:
  using Place = std::atomic<std::uint64_t>;
  // The key's next free moment, in `region` (waits or marks).
  std::optional<Millis> Moment(const Place* region, std::string_view key, Millis now) const;
  // Moves the key's next free moment in `region` from `from(moment)` for its
  // place, unless `refuse(moment)`; False when refused.
  template <class From, class Refuse>
  bool Move(Place* region, std::string_view key, Millis now, From from, Refuse refuse);
  Place* Waits() const { return places_.load(); }
  Place* Marks() const { return places_.load() + kPlaces; }
  static constexpr int kPlaces = 4096;
  static constexpr int kProbe = 8;

  std::array<Place, 2 * kPlaces> local_{};
  std::atomic<Place*> places_{local_.data()};
};

// What every road that takes a login shares of them, where every process of
// the server and every restart finds it (a table of the database): until
// when a name is known where it logged in, and the wait of a name that
// failed from elsewhere. A key holds until a moment of the record's own
// clock (Now: the wall clock, the same for every process and machine).
// How the record names a device's place: this, then the start of its key's digest.
inline constexpr std::string_view kDevicePlace = "dispositivo ";

class TLoginRecord {
 public:
  using Millis = std::int64_t;
  struct TKey {
    std::string key;    // "k:<name>@<address>", "k:<name>#<device digest>", "u:<name>"
    std::string name;   // the login name, as the operator reads it
    std::string place;  // the address or the device; empty for the name's own wait
  };
  virtual ~TLoginRecord() = default;
  virtual Millis Now() = 0;
  // Until when each key holds (0 when it does not); nothing when the record
  // cannot be read now (the road then keeps to its own table).
  virtual std::optional<std::vector<Millis>> Read(const std::vector<std::string>& keys) = 0;
  // `key` holds until `until`; False when the record could not keep it.
  virtual bool Hold(const TKey& key, Millis until) = 0;
  // A device's key (its place a device's) holds until `until`, and of the
  // name's devices only the `most` that hold longest are kept; False when
  // the record could not keep it.
  virtual bool HoldDevice(const TKey& key, Millis until, int most) = 0;
  // `key` holds `wait` longer (from `now` when it held no longer), to `most`
  // after `now` at most.
  virtual void Extend(const TKey& key, Millis now, Millis wait, Millis most) = 0;
};

// What checking a login came to, on every road that takes one: the
// credential taken, the credential refused, or no answer at all because the
// database could not be reached. Only a refusal is a failed login; an
// unreachable database is told as such, never as a wrong password.
enum class TLoginOutcome { Taken, Refused, Unavailable };

// One login by name and password from an address, slowed by the one rule of
// every road that takes one, kept in a TFailedLogins and, where there is
// one, the login record every road shares:
// - a name from an address waits kFailedLoginWait after each failure there
//   (failures at the same moment add up, to kMostWait at most);
// - from an address where the name never logged in, the name's own wait
//   holds too: each try there takes kFailedLoginWait of it as it is let
//   through (a few at once, then one a second; a success gives it back), so
//   a name is guessed about once a second from all such addresses together,
//   on every road together where a record is shared (its failures there move
//   the name's wait in the record); a try held back only by tries still in
//   flight (none of the name's failed there lately) waits for them, up to
//   kPauses pauses, as one of its own address may make it known; an address
//   where the name logged in (in the last kKnownFor) is not held by it, so a
//   stranger elsewhere never keeps the user out;
// - a device that brings the key a login of the name was given is a place
//   as an address is, known wherever it is; its failures hold the key only
//   at the address they came from, so a stranger holding a leaked key never
//   keeps the device out elsewhere; a key that fails from many addresses at
//   once (its own wait past kDeviceAllowance) counts as no key until its
//   failures end; a device that asks for a key gets it at its next login
//   that succeeds, and a name keeps kDevicesKept devices at most (the
//   newest);
// - a key the name was never given costs what no key costs: the record is
//   read for it as for the address alone (once per kUnknownFor for a name
//   and address while the name waits), whatever key comes next;
// - an address other than the host itself may fail a few times at once,
//   then four times a second, whatever the names.
// Where the name logged in is kept in the record (read once for a place the
// table does not hold, and held in the table after); the name's wait is read
// from the record for a try the table would let through.
class TLoginAttempt {
 public:
  using Millis = TFailedLogins::Millis;
  static constexpr Millis kKnownFor = Millis{30} * 24 * 3600 * 1000;
  // a known place is written to the record again once a day at most
  static constexpr Millis kKnownKept = Millis{24} * 3600 * 1000;
  // a place the record did not know is not looked up again for so long while the name waits
  static constexpr Millis kUnknownFor = 5000;
  // an app's first calls from a new address come a few at once
  static constexpr Millis kNameAllowance = 5000;
  static constexpr Millis kAddressWait = 250;
  static constexpr Millis kAddressAllowance = 2000;
  // the record's writes of failures, for the whole table: fifty a second at most
  static constexpr Millis kRecordWriteWait = 20;
  static constexpr Millis kRecordWriteAllowance = 1000;

  static constexpr int kPauses = 400;
  // a key failing beyond this from all its addresses together is taken for leaked
  static constexpr Millis kDeviceAllowance = 10000;
  static constexpr int kDevicesKept = 10;

  // Decides at `now` whether the attempt may be looked at (Admitted); a try
  // that may wait calls `pause` between its looks (none: it does not wait).
  // `device`: the key the caller's device brought (empty: none).
  TLoginAttempt(TFailedLogins& table, TLoginRecord* record, std::string_view name, std::string_view address,
                std::string_view device, Millis now, const std::function<void()>& pause = {});
  // Without a record or a device.
  TLoginAttempt(TFailedLogins& table, std::string_view name, std::string_view address, Millis now,
                const std::function<void()>& pause = {})
      : TLoginAttempt(table, nullptr, name, address, {}, now, pause) {}
  // The servers' pause: 5 ms.
  static void Pause();
  // An admitted attempt told neither outcome (its check failed for another
  // reason) gives back what it took.
  ~TLoginAttempt();
  TLoginAttempt(const TLoginAttempt&) = delete;
  TLoginAttempt& operator=(const TLoginAttempt&) = delete;

  // False: refused as a wrong password is, without the password looked at.
  bool Admitted() const { return FAdmitted; }
  // The password was right: the address (and the device) is known for the
  // name from now on. A device that brought a key the name does not know
  // is given a new one, returned here to be handed to it (empty otherwise,
  // and without a record to keep it).
  std::string Succeeded();
  // The password was wrong.
  void Failed();
  // What the check came to: Taken as Succeeded (its key returned), Refused
  // as Failed; Unavailable counts as no try at all.
  std::string Tell(TLoginOutcome outcome);

 private:
  // Reads what the table does not hold of this place and the name's wait.
  void Look();
  bool NameHeld() const;
  // Keeps `key` known from now on, in the table and the record.
  void KeepKnown(const std::string& key, const std::string& place);
  TLoginRecord::TKey RecordKey(const std::string& key, const std::string& place) const;

  TFailedLogins& FTable;
  TLoginRecord* FRecord;
  std::string FLogin, FName, FFailures, FShared, FPair, FKnown, FAddress, FDeviceKnown, FDevicePair, FDeviceFailures,
      FUnknown;
  std::string FAddressText;
  Millis FNow;
  Millis FRecordNow = 0;
  bool FDeviceGiven = false, FKnownAddress = false, FKnownDevice = false, FDeviceKeyKnown = false,
       FSlowedAddress = false, FAdmitted = false, FTold = false, FRecordRead = false;
};

}  // namespace orv
