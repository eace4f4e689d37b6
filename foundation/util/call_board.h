#pragma once
// Places for the calls of one kind in flight (carrier calls, calls waiting on
// a held row), counted across the processes of a server when the board lies
// in memory they share.
//
// A place holds the id of the process whose call holds it in its upper half
// and a tag of the caller's (the carrier asked) in its lower half, 0 when
// free: one atomic word works the same in memory shared between processes,
// and a place is taken and told whole. The board is in the process's own
// memory until UseShared puts it in memory the server's parent made before
// its children forked. A place whose process has ended (killed in a call) is
// taken back by the next call that finds none free. Only the first `bound`
// places are taken, so processes taking places at the same moment never pass
// the bound together.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

class TCallBoard {
 public:
  using Place = std::atomic<std::uint64_t>;

  TCallBoard() = default;
  TCallBoard(const TCallBoard&) = delete;
  TCallBoard& operator=(const TCallBoard&) = delete;

  // What a place of process `pid` holds for a call tagged `tag`.
  static std::uint64_t Holder(int pid, int tag);
  static int OwnerOf(std::uint64_t word) { return static_cast<int>(word >> 32); }
  static int TagOf(std::uint64_t word) { return static_cast<int>(word & 0xffffffffu); }

  // The bytes a board of `places` places takes in shared memory.
  static std::size_t SharedSize(int places);
  // Counts on the board laid out at `memory` (SharedSize(places) bytes; `lay`
  // marks every place free, done once by the parent); without memory, on the
  // process's own places again.
  void UseShared(void* memory, int places, bool lay);

  // A free place among the first `bound` (0: any), marked for this process
  // and `tag`, or none with the places held then in `busy`. `keep`, asked
  // once the place is marked (the caller may count the whole board, its own
  // place among the others), may give it back: none, and busy counts the
  // whole board.
  Place* Take(int bound, int tag, int& busy, const std::function<bool()>& keep = {});
  // Gives a place back (none: nothing).
  static void Give(Place* place);
  // Places held now, by every process of the board.
  int InFlight() const;
  // Calls f(word) for every place held now.
  void ForEachHeld(const std::function<void(std::uint64_t)>& f) const;
  // Whether a place still holds one of `words` for a process that lives.
  bool StillHeld(const std::vector<std::uint64_t>& words) const;

 private:
  static constexpr int kLocalPlaces = 1024;
  std::array<Place, kLocalPlaces> local_{};
  std::atomic<Place*> places_{local_.data()};
  std::atomic<int> size_{kLocalPlaces};
};

}  // namespace orv
