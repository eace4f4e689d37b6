/*
 * Opens loopback sockets through one helper and varies what happens to clients afterwards: a
 * thread accepts them, a full queue leaves them waiting, or a socket that never listens turns them
 * away. Each constructor reads its port back from the address the helper filled in, so port() is
 * valid once construction ends.
 */
#include "tcp_test_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orv::test {
namespace {

// A socket on 127.0.0.1 and a port the system picks (its address in addr),
// listening unless the backlog is negative.
int ListenOnLoopback(int backlog, sockaddr_in& addr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (backlog >= 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw std::runtime_error(std::string("listen: ") + std::strerror(err));
  }
  return fd;
}

}  // namespace

TcpTestListener::TcpTestListener(Mode mode) : mode_(mode) {
  sockaddr_in addr;
  fd_ = ListenOnLoopback(16, addr);
  port_ = ntohs(addr.sin_port);
  // Started last, since run() uses fd_ straight away.
  thread_ = std::thread([this] { run(); });
}

TcpTestListener::~TcpTestListener() {
  ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
  // Joined before fd_ is closed, so accept4 never runs on a reused descriptor number, and held_
  // can then be read without the lock.
  thread_.join();
  ::close(fd_);
  for (int c : held_) ::close(c);
}

void TcpTestListener::run() {
  for (;;) {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      // These two concern a single call or connection; other errors, including the one the
      // destructor's shutdown causes, end the thread.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    ++accepted_;
    if (mode_ == Mode::CloseAtOnce) {
      ::close(c);
    } else {
      std::lock_guard lock(mutex_);
      held_.push_back(c);
    }
  }
}

UnansweredTcpPort::UnansweredTcpPort() {
  sockaddr_in addr;
  fd_ = ListenOnLoopback(0, addr);  // a queue of one: the connections below fill it
  port_ = ntohs(addr.sin_port);
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, because a blocking connect to the full queue would hang this constructor.
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c < 0) continue;
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // in progress, or queued
    queued_.push_back(c);
  }
}

UnansweredTcpPort::~UnansweredTcpPort() {
  for (int c : queued_) ::close(c);
  ::close(fd_);
}

RefusedTcpPort::RefusedTcpPort() {
  sockaddr_in addr;
  fd_ = ListenOnLoopback(-1, addr);
  port_ = ntohs(addr.sin_port);
}

RefusedTcpPort::~RefusedTcpPort() { ::close(fd_); }

}  // namespace orv::test
