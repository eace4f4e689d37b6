#pragma once
// A loopback TCP listener for tests that stand for a peer that is down or
// hung: it counts the connections it accepts and either closes each at once
// (a server that is not there) or holds it open and says nothing (a server
// that stopped answering) until the listener goes away.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::test {

class TcpTestListener {
 public:
  enum class Mode { CloseAtOnce, HoldSilent };
  explicit TcpTestListener(Mode mode);
  ~TcpTestListener();
  TcpTestListener(const TcpTestListener&) = delete;
  TcpTestListener& operator=(const TcpTestListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Connections accepted so far; counted before a connection is closed, so a
  // client that has seen its connection end has been counted.
  int accepted() const { return accepted_.load(); }

 private:
  void run();

  Mode mode_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<int> held_;
  std::thread thread_;
};

// A loopback port whose queue of connections waiting to be accepted is full
// and is never accepted from: a new connection to it is never made (its
// first packet is dropped), as with a host that does not answer.
class UnansweredTcpPort {
 public:
  UnansweredTcpPort();
  ~UnansweredTcpPort();
  UnansweredTcpPort(const UnansweredTcpPort&) = delete;
  UnansweredTcpPort& operator=(const UnansweredTcpPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::vector<int> queued_;  // the connections that fill the queue
  std::uint16_t port_ = 0;
};

// A loopback port bound and never listened on: a connection to it is refused
// at once, as on a host where nothing listens on that port.
class RefusedTcpPort {
 public:
  RefusedTcpPort();
  ~RefusedTcpPort();
  RefusedTcpPort(const RefusedTcpPort&) = delete;
  RefusedTcpPort& operator=(const RefusedTcpPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace orv::test
