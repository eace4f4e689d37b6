#pragma once
// The bytes of a TCP frame being read, and the bound on all such bytes at once.
//
// A frame is held in pieces of at most kPiece bytes, each taken as the bytes
// arrive and never moved or copied: the memory a frame holds is what it
// charged, never twice that while a larger buffer is filled from a smaller
// one. A whole piece is mapped from the system on its own and unmapped when
// the frame is released, so the memory of large frames goes back to the
// system at once rather than staying in the allocator's arenas; a frame
// smaller than a piece (nearly every call) is one ordinary allocation.
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace orv::remote {

// The memory of the frames being read at once: what their pieces hold.
class FrameMemory {
 public:
  explicit FrameMemory(std::size_t limit) : limit_(limit) {}
  // False, and nothing taken, when `n` more would pass the limit.
  bool Take(std::size_t n);
  void Give(std::size_t n) { used_ -= n; }
  std::size_t Used() const { return used_.load(); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

class FrameBuffer {
 public:
  static constexpr std::size_t kPiece = 64 * 1024;

  explicit FrameBuffer(FrameMemory& memory) : memory_(memory) {}
  ~FrameBuffer() { Release(); }
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Room for the next bytes of a frame of `length` bytes: a new piece, at
  // most kPiece bytes, charged to the memory. Empty when the frame is whole
  // or the memory's limit is reached.
  std::span<char> Grow(std::size_t length);
  // Bytes held (the pieces' sizes).
  std::size_t Size() const { return size_; }
  // The frame, piece by piece.
  std::vector<std::string_view> Pieces() const;
  // Gives every piece back.
  void Release();

 private:
  struct Piece {
    char* data = nullptr;
    std::size_t size = 0;  // also what it charged
    bool mapped = false;
  };
  static Piece Allocate(std::size_t size);
  static void Free(const Piece& piece);

  FrameMemory& memory_;
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
};

}  // namespace orv::remote
