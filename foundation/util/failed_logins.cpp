#include "failed_logins.h"

#include <algorithm>
#include <new>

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

void TFailedLogins::Failed(std::string_view key, Millis now, Millis wait) {
  const std::uint64_t hash = Hash(key);
  const std::uint64_t tag = TagOf(hash);
  Place* places = places_.load();
  const auto next = [&](std::uint64_t word) {
    const Millis from = WordTag(word) == tag ? std::max(WordMoment(word), now) : now;
    return Word(tag, std::min(from + wait, now + kMostWait));
  };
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
    if (place->compare_exchange_strong(word, next(place == own ? word : 0))) return;
  }
}

}  // namespace orv
