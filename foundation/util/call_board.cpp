#include "call_board.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace orv {
namespace {

static_assert(TCallBoard::Place::is_always_lock_free);

// Places whose process has ended are freed; true when one was.
bool FreeDeadOwners(TCallBoard::Place* places, int limit, int self) {
  bool freed = false;
  for (int i = 0; i < limit; ++i) {
    int owner = places[i].load();
    if (owner == 0 || owner == self) continue;
    if (::kill(owner, 0) == -1 && errno == ESRCH) freed |= places[i].compare_exchange_strong(owner, 0);
  }
  return freed;
}

int Occupied(const TCallBoard::Place* places, int limit) {
  int n = 0;
  for (int i = 0; i < limit; ++i) n += places[i].load() != 0;
  return n;
}

}  // namespace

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

TCallBoard::Place* TCallBoard::Take(int bound, int& busy) {
  Place* places = places_.load();
  const int size = size_.load();
  const int limit = bound > 0 ? std::min(bound, size) : size;
  const int self = static_cast<int>(::getpid());
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < limit; ++i) {
      int expected = 0;
      if (places[i].compare_exchange_strong(expected, self)) return &places[i];
    }
    if (!FreeDeadOwners(places, limit, self)) break;
  }
  busy = Occupied(places, limit);
  return nullptr;
}

void TCallBoard::Give(Place* place) {
  if (place) place->store(0);
}

int TCallBoard::InFlight() const { return Occupied(places_.load(), size_.load()); }

}  // namespace orv
