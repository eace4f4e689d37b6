/*
 * Charges a shared byte budget for each piece of a frame before allocating it, and refunds it on
 * release. Grow adds one piece per call until the pieces add up to the frame's length. Pieces
 * returns views that are valid only until Release.
 */
#include "frame_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace orv::remote {

bool FrameMemory::Take(std::size_t n) {
  std::size_t used = used_.load();
  do {
    // A failed exchange reloads used, so the limit is checked again with the current total.
    if (used + n > limit_) return false;
  } while (!used_.compare_exchange_weak(used, used + n));
  return true;
}

FrameBuffer::Piece FrameBuffer::Allocate(std::size_t size) {
  Piece piece{.size = size};
  if (size == kPiece) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    piece.data = static_cast<char*>(p);
    piece.mapped = true;
  } else {
    piece.data = static_cast<char*>(std::malloc(size));
    if (!piece.data) throw std::bad_alloc();
  }
  return piece;
}

void FrameBuffer::Free(const Piece& piece) {
  if (piece.mapped) ::munmap(piece.data, piece.size);
  else std::free(piece.data);
}

std::span<char> FrameBuffer::Grow(std::size_t length) {
  if (size_ >= length) return {};
  // A frame of 150000 bytes grows by 65536, 65536 and 18928.
  const std::size_t size = std::min(kPiece, length - size_);
  if (!memory_.Take(size)) return {};
  Piece piece;
  try {
    // Reserved before the allocation so that push_back below cannot throw and leak the piece.
    if (pieces_.size() == pieces_.capacity()) pieces_.reserve(std::max<std::size_t>(8, 2 * pieces_.capacity()));
    piece = Allocate(size);
  } catch (...) {
    memory_.Give(size);
    throw;
  }
  pieces_.push_back(piece);
  size_ += size;
  return {piece.data, piece.size};
}

std::vector<std::string_view> FrameBuffer::Pieces() const {
  std::vector<std::string_view> out;
  out.reserve(pieces_.size());
  for (const auto& p : pieces_) out.emplace_back(p.data, p.size);
  return out;
}

void FrameBuffer::Release() {
  std::size_t charged = 0;
  for (const auto& p : pieces_) {
    Free(p);
    charged += p.size;
  }
  memory_.Give(charged);
  // The swap also frees the vector's capacity; a second Release then gives back 0.
  std::vector<Piece>().swap(pieces_);
  size_ = 0;
}

}  // namespace orv::remote
