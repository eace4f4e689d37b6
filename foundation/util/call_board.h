#pragma once
// Places for the calls of one kind in flight (carrier calls, calls waiting on
// a held row), counted across the processes of a server when the board lies
// in memory they share.
//
// A place holds the id of the process whose call holds it, 0 when free: an
// atomic word works the same in memory shared between processes. The board
// is in the process's own memory until UseShared puts it in memory the
// server's parent made before its children forked. A place whose process has
// ended (killed in a call) is taken back by the next call that finds none
// free. Only the first `bound` places are used, so processes taking places
// at the same moment never pass the bound together.
#include <array>
#include <atomic>
#include <cstddef>

namespace orv {

class TCallBoard {
 public:
  using Place = std::atomic<int>;

  TCallBoard() = default;
  TCallBoard(const TCallBoard&) = delete;
  TCallBoard& operator=(const TCallBoard&) = delete;

  // The bytes a board of `places` places takes in shared memory.
  static std::size_t SharedSize(int places);
  // Counts on the board laid out at `memory` (SharedSize(places) bytes; `lay`
  // marks every place free, done once by the parent); without memory, on the
  // process's own places again.
  void UseShared(void* memory, int places, bool lay);

  // A free place among the first `bound` (0: any), or none, with the places
  // held then in `busy`.
  Place* Take(int bound, int& busy);
  // Gives a place back (none: nothing).
  static void Give(Place* place);
  // Places held now, by every process of the board.
  int InFlight() const;

 private:
  static constexpr int kLocalPlaces = 1024;
  std::array<Place, kLocalPlaces> local_{};
  std::atomic<Place*> places_{local_.data()};
  std::atomic<int> size_{kLocalPlaces};
};

}  // namespace orv
