#include "failed_logins.h"

#include <algorithm>
#include <new>
#include <thread>

#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

constexpr int kMomentBits = 40;
constexpr std::uint64_t kMomentMask = (std::uint64_t{1} << kMomentBits) - 1;

// FNV-1a: the same in every process of the server.
std::uint64_t Hash(std::string_view key) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// A proxy on the host itself stands for every caller behind it: its address
// is not slowed as an address.
bool SlowedAddress(std::string_view address) {
  return !address.empty() && !address.starts_with("127.") && address != "::1" && !address.starts_with("::ffff:127.");
}

std::uint64_t TagOf(std::uint64_t hash) { return hash >> kMomentBits; }
std::uint64_t Word(std::uint64_t tag, TFailedLogins::Millis moment) {
  return tag << kMomentBits | (static_cast<std::uint64_t>(moment) & kMomentMask);
}
std::uint64_t WordTag(std::uint64_t word) { return word >> kMomentBits; }
TFailedLogins::Millis WordMoment(std::uint64_t word) { return static_cast<TFailedLogins::Millis>(word & kMomentMask); }

}  // namespace

TFailedLogins::Millis TFailedLogins::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::size_t TFailedLogins::SharedSize() { return sizeof(Place) * kPlaces; }

void TFailedLogins::UseShared(void* memory, bool lay) {
  if (!memory) {
    places_ = local_.data();
    return;
  }
  auto* table = static_cast<Place*>(memory);
  if (lay)
    for (int i = 0; i < kPlaces; ++i) new (&table[i]) Place(0);
  places_ = table;
}

bool TFailedLogins::Waiting(std::string_view key, Millis now, Millis allowance) const {
  const std::uint64_t hash = Hash(key);
  const std::uint64_t tag = TagOf(hash);
  const Place* places = places_.load();
  for (int i = 0; i < kProbe; ++i) {
    const std::uint64_t word = places[(hash + i) % kPlaces].load();
    if (WordTag(word) == tag && WordMoment(word) > now + allowance) return true;
  }
  return false;
}

template <class From, class Refuse>
bool TFailedLogins::Move(std::string_view key, Millis now, From from, Refuse refuse) {
  const std::uint64_t hash = Hash(key);
  const std::uint64_t tag = TagOf(hash);
  Place* places = places_.load();
  for (;;) {
    // the key's own place, else one free (its wait over), else the one free soonest
    Place* own = nullptr;
    Place* free = nullptr;
    Place* soonest = nullptr;
    for (int i = 0; i < kProbe; ++i) {
      Place& place = places[(hash + i) % kPlaces];
      const std::uint64_t word = place.load();
      if (WordTag(word) == tag && WordMoment(word) > now) {
        own = &place;
        break;
      }
      if (!free && WordMoment(word) <= now) free = &place;
      if (!soonest || WordMoment(word) < WordMoment(soonest->load())) soonest = &place;
    }
    Place* place = own ? own : free ? free : soonest;
    std::uint64_t word = place->load();
    if (place != own && WordTag(word) == tag && WordMoment(word) > now) continue;  // taken meanwhile by the key
    const Millis moment = place == own ? WordMoment(word) : now;
    if (refuse(moment)) return false;
    if (place->compare_exchange_strong(word, Word(tag, from(moment)))) return true;
  }
}

void TFailedLogins::Failed(std::string_view key, Millis now, Millis wait) {
  Move(
      key, now, [&](Millis moment) { return std::min(moment + wait, now + kMostWait); },
      [](Millis) { return false; });
}

bool TFailedLogins::Admit(std::string_view key, Millis now, Millis allowance, Millis wait) {
  return Move(
      key, now, [&](Millis moment) { return std::min(moment + wait, now + kMostWait); },
      [&](Millis moment) { return moment > now + allowance; });
}

void TFailedLogins::Refund(std::string_view key, Millis now, Millis wait) {
  if (!Waiting(key, now)) return;  // its wait is over: nothing to give back
  Move(
      key, now, [&](Millis moment) { return std::max(moment - wait, now); }, [](Millis) { return false; });
}

void TFailedLogins::Mark(std::string_view key, Millis now, Millis keep) {
  Move(
      key, now, [&](Millis) { return now + keep; }, [](Millis) { return false; });
}

void TLoginAttempt::Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

TLoginAttempt::TLoginAttempt(TFailedLogins& table, std::string_view name, std::string_view address, Millis now,
                             const std::function<void()>& pause)
    : FTable(table), FNow(now) {
  const std::string login = AsciiLowerCase(TrimText(name));  // letter case and blanks aside
  FName = "u:" + login;
  FFailures = "f:" + login;
  FPair = "p:" + login + "@" + std::string(address);
  FKnown = "k:" + login + "@" + std::string(address);
  FAddress = "a:" + std::string(address);
  FSlowedAddress = SlowedAddress(address);
  if (table.Waiting(FPair, now) || (FSlowedAddress && table.Waiting(FAddress, now, kAddressAllowance))) return;
  for (int pauses = 0;; ++pauses) {
    FKnownAddress = table.Waiting(FKnown, now);
    // last, as it takes its share of the name's wait
    FAdmitted = FKnownAddress || table.Admit(FName, now, kNameAllowance);
    if (FAdmitted || !pause || pauses == kPauses || table.Waiting(FFailures, now)) return;
    pause();
  }
}

TLoginAttempt::~TLoginAttempt() {
  if (FAdmitted && !FTold && !FKnownAddress) FTable.Refund(FName, FNow);
}

void TLoginAttempt::Succeeded() {
  if (!FAdmitted || FTold) return;
  FTold = true;
  if (!FKnownAddress) FTable.Refund(FName, FNow);
  FTable.Mark(FKnown, FNow, kKnownFor);
}

void TLoginAttempt::Failed() {
  if (!FAdmitted || FTold) return;
  FTold = true;
  FTable.Failed(FPair, FNow);
  if (!FKnownAddress) FTable.Failed(FFailures, FNow);
  if (FSlowedAddress) FTable.Failed(FAddress, FNow, kAddressWait);
}

}  // namespace orv
