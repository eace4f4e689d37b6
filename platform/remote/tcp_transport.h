#pragma once
// The TCP transport: length-prefixed JSON frames over one connection per
// client session. docs/remote-methods.md describes the frames.
//
// Each frame is a 4-byte big-endian length and that many bytes of UTF-8 JSON.
// The first frame authenticates ({"user","password"}) and opens the session;
// every later frame is one call ({"class","method","args"}) answered by one
// frame. The authentication frame may hold 64 KiB at most and must have come
// whole within loginTimeout of the connection. A session that has not logged
// in (RemoteServer::LoggedIn) within userLoginTimeout of its authentication is
// closed, and until it logs in its connection counts as waiting (between its
// calls), so connections that only authenticate cannot hold the sessions. The session ends with the connection and is never
// ended to make room for another while the connection lives. A frame longer
// than the limit is answered with an error and the connection closed; a
// malformed call is answered with an error and the connection goes on.
//
// A frame is held in pieces taken as its bytes arrive, never from the length
// announced alone, and never copied (frame_buffer.h); all the frames being
// read at once hold maxFrameMemory at most, counted as the pieces allocated: a
// frame that finds no room is answered 503 and its connection closed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "remote_server.h"

namespace orv::remote {

struct TcpSettings {
  std::string address = "0.0.0.0";
  std::uint16_t port = 0;  // 0: any free port (see Port)
  unsigned threads = 8;    // calls run on these threads, so at most this many at once
  std::size_t maxFrameBytes = 16u << 20;
  std::size_t maxFrameMemory = 256u << 20;  // of all frames being read at once
  // Further connections are answered 503 and closed.
  std::size_t maxConnections = 1000;
  // Connections not yet authenticated; one more closes the one waiting longest.
  std::size_t maxWaiting = 256;
  // From the connection to the whole authentication frame.
  std::chrono::milliseconds loginTimeout{5'000};
  // From the authentication to the session's login (RemoteServer::LoggedIn);
  // until then the connection counts as waiting.
  std::chrono::milliseconds userLoginTimeout{60'000};
  // For the rest of a frame once its length came, and for writing an answer.
  std::chrono::milliseconds readTimeout{30'000};
  // Between calls; the connection (and its session) ends after this long idle.
  std::chrono::milliseconds idleTimeout{2'400'000};
  // Opened on each of the transport's threads for the thread's life, as every
  // call runs on one (the share of the call slots that calls waiting on a
  // held row may take); none: nothing.
  std::function<std::shared_ptr<void>()> callScope;
};

// Frame helpers (also for clients and tests).
inline constexpr std::size_t kFrameHeaderBytes = 4;
std::string EncodeFrameHeader(std::size_t length);
std::size_t DecodeFrameHeader(const unsigned char* header);

class TcpTransport : public Transport {
 public:
  TcpTransport(RemoteServer& server, TcpSettings settings);
  ~TcpTransport() override;

  void Start() override;
  void Drain(std::chrono::steady_clock::time_point deadline) override;
  void Stop() override;
  // The port listened on while started.
  std::uint16_t Port() const;
  // Requests waiting for a call slot now.
  std::size_t QueuedCalls() const;
  // The bytes the frames being read hold now.
  std::size_t FrameMemoryUsed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orv::remote
