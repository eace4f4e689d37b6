// The memory of the TCP frames being read: pieces never moved, charged as
// allocated, given back to the system when the frame is done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <span>
#include <vector>

#include "frame_buffer.h"

namespace orv::remote {
namespace {

// Resident bytes of the process.
std::size_t Resident() {
  std::size_t pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Fills a frame of `length` bytes piece by piece, each byte its position mod 251.
std::vector<std::span<char>> Fill(FrameBuffer& frame, std::size_t length) {
  std::vector<std::span<char>> rooms;
  while (frame.Size() < length) {
    const std::size_t at = frame.Size();
    const auto room = frame.Grow(length);
    if (room.empty()) break;
    for (std::size_t i = 0; i < room.size(); ++i) room[i] = static_cast<char>((at + i) % 251);
    rooms.push_back(room);
  }
  return rooms;
}

TEST(FrameBuffer, BytesNeverMoveAsTheFrameGrowsAndWhatIsAllocatedIsCharged) {
  for (const std::size_t length : {std::size_t{1}, FrameBuffer::kPiece - 1, FrameBuffer::kPiece,
                                   5 * FrameBuffer::kPiece + 7}) {
    SCOPED_TRACE(length);
    FrameMemory memory(1u << 20);
    FrameBuffer frame(memory);
    const auto rooms = Fill(frame, length);
    ASSERT_EQ(frame.Size(), length);
    EXPECT_EQ(memory.Used(), length);
    EXPECT_TRUE(frame.Grow(length).empty());  // whole
    const auto pieces = frame.Pieces();
    ASSERT_EQ(pieces.size(), rooms.size());
    std::size_t at = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      EXPECT_EQ(pieces[p].data(), rooms[p].data()) << "piece " << p << " moved";
      EXPECT_LE(pieces[p].size(), FrameBuffer::kPiece);
      for (const char c : pieces[p]) ASSERT_EQ(c, static_cast<char>(at++ % 251));
    }
    frame.Release();
    EXPECT_EQ(memory.Used(), 0u);
    EXPECT_EQ(frame.Size(), 0u);
  }
}

TEST(FrameBuffer, AFrameThatFindsNoRoomTakesNothingMore) {
  FrameMemory memory(3 * FrameBuffer::kPiece);
  FrameBuffer first(memory);
  FrameBuffer second(memory);
  Fill(first, 2 * FrameBuffer::kPiece);
  Fill(second, 4 * FrameBuffer::kPiece);
  EXPECT_EQ(second.Size(), FrameBuffer::kPiece);
  EXPECT_EQ(memory.Used(), 3 * FrameBuffer::kPiece);
  first.Release();
  EXPECT_FALSE(second.Grow(4 * FrameBuffer::kPiece).empty());
}

// A large frame's memory leaves the process when the frame is done, rather
// than staying with the allocator.
TEST(FrameBuffer, ALargeFrameGivesItsMemoryBackToTheSystem) {
  constexpr std::size_t kLength = 48u << 20;
  FrameMemory memory(kLength);
  FrameBuffer frame(memory);
  Fill(frame, kLength);
  ASSERT_EQ(frame.Size(), kLength);
  const std::size_t held = Resident();
  frame.Release();
  const std::size_t after = Resident();
  EXPECT_GE(held - std::min(held, after), kLength - (4u << 20))
      << "resident " << (held >> 20) << " MiB with the frame, " << (after >> 20) << " MiB after";
}

}  // namespace
}  // namespace orv::remote
