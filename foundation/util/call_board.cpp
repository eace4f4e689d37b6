/*
 * Take claims a free place by exchanging 0 for its own word, and Give stores 0 back, so no lock is
 * needed. When Take gets no place, it sweeps the whole board for words of ended processes and may
 * try once more. The counting and searching methods read place by place, so with calls coming and
 * going their result is not a snapshot of one moment.
 */
#include "call_board.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace orv {
namespace {

// An atomic that falls back on a lock could not be relied on between processes.
static_assert(TCallBoard::Place::is_always_lock_free);

// A killed process's places hold nothing of it any more.
bool OwnerGone(int owner) { return ::kill(owner, 0) == -1 && errno == ESRCH; }

// Places whose process has ended are freed; true when one was.
bool FreeDeadOwners(TCallBoard::Place* places, int size, int self) {
  bool freed = false;
  for (int i = 0; i < size; ++i) {
    std::uint64_t word = places[i].load();
    const int owner = TCallBoard::OwnerOf(word);
    if (word == 0 || owner == self) continue;
    // The exchange frees the place only if it still holds the word read above, so a place taken
    // anew meanwhile is kept.
    if (OwnerGone(owner)) freed |= places[i].compare_exchange_strong(word, 0);
  }
  return freed;
}

int Occupied(const TCallBoard::Place* places, int size) {
  int n = 0;
  for (int i = 0; i < size; ++i) n += places[i].load() != 0;
  return n;
}

}  // namespace

std::uint64_t TCallBoard::Holder(int pid, int tag) {
  // The 32-bit casts keep a negative tag from spilling into the process half. Process 2 with tag 5
  // gives 0x200000005.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 32 | static_cast<std::uint32_t>(tag);
}

std::size_t TCallBoard::SharedSize(int places) { return sizeof(Place) * static_cast<std::size_t>(std::max(places, 1)); }

void TCallBoard::UseShared(void* memory, int places, bool lay) {
  if (!memory || places < 1) {
    places_ = local_.data();
    size_ = kLocalPlaces;
    return;
  }
  auto* board = static_cast<Place*>(memory);
  if (lay)
    for (int i = 0; i < places; ++i) new (&board[i]) Place(0);
  size_ = places;
  places_ = board;
}

TCallBoard::Place* TCallBoard::Take(int bound, int tag, int& busy, const std::function<bool()>& keep) {
  Place* places = places_.load();
  const int size = size_.load();
  // On 1024 places, a bound of 10 gives 10, and 0 or 5000 gives 1024.
  const int limit = bound > 0 ? std::min(bound, size) : size;
  const int self = static_cast<int>(::getpid());
  const std::uint64_t holder = Holder(self, tag);
  bool given = false;
  // The second pass comes only after the sweep freed something, so a full board cannot keep Take
  // looping.
  for (int pass = 0; pass < 2; ++pass) {
    given = false;
    for (int i = 0; i < limit; ++i) {
      std::uint64_t expected = 0;
      if (!places[i].compare_exchange_strong(expected, holder)) continue;
      if (!keep || keep()) return &places[i];
      places[i].store(0);
      given = true;
      break;
    }
    // a killed process's places (on the whole board) are taken back, then tried again
    if (!FreeDeadOwners(places, size, self)) break;
  }
  busy = Occupied(places, given ? size : limit);
  return nullptr;
}

void TCallBoard::Give(Place* place) {
  if (place) place->store(0);
}

int TCallBoard::InFlight() const { return Occupied(places_.load(), size_.load()); }

void TCallBoard::ForEachHeld(const std::function<void(std::uint64_t)>& f) const {
  const Place* places = places_.load();
  const int size = size_.load();
  for (int i = 0; i < size; ++i)
    if (const std::uint64_t word = places[i].load()) f(word);
}

bool TCallBoard::StillHeld(const std::vector<std::uint64_t>& words) const {
  const Place* places = places_.load();
  const int size = size_.load();
  const int self = static_cast<int>(::getpid());
  for (int i = 0; i < size; ++i) {
    const std::uint64_t word = places[i].load();
    // Words are compared whole: the same process with another tag does not match.
    if (word == 0 || std::find(words.begin(), words.end(), word) == words.end()) continue;
    const int owner = OwnerOf(word);
    if (owner == self || !OwnerGone(owner)) return true;
  }
  return false;
}

}  // namespace orv
