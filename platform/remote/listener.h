#pragma once
// What both socket transports share: an acceptor on the I/O threads
// (io_threads.h), a bound on open connections, and one coroutine per
// connection on a strand of its own (a connection's reads, writes and timers
// never run at once).
// Used by the transports only.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "io_threads.h"

namespace orv::remote {

// The time limit of a connection's current step: one timer per connection
// closes the socket once the deadline has passed. Moving the deadline costs no
// timer operation (the timer looks again when it fires), unlike a time-out set
// on every read and write; a deadline moved earlier is kept within twice its
// limit. Made and used on the connection's strand.
class ConnectionDeadline {
 public:
  explicit ConnectionDeadline(boost::beast::tcp_stream& stream);
  ~ConnectionDeadline();  // stops watching
  ConnectionDeadline(const ConnectionDeadline&) = delete;
  ConnectionDeadline& operator=(const ConnectionDeadline&) = delete;

  void ExpiresAfter(std::chrono::steady_clock::duration limit);

 private:
  struct State;
  static boost::asio::awaitable<void> Watch(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class Listener {
 public:
  using Serve = std::function<boost::asio::awaitable<void>(boost::beast::tcp_stream)>;

  Listener() = default;
  ~Listener() { Stop(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Listens and serves each connection with `serve`; throws when the address
  // cannot be bound.
  void Start(const std::string& address, std::uint16_t port, unsigned threads, std::size_t maxConnections,
             Serve serve);
  // Closes the listener and every connection; returns when no thread runs any more.
  void Stop();
  std::uint16_t Port() const { return port_; }

 private:
  boost::asio::awaitable<void> Accept();
  boost::asio::awaitable<void> Run(boost::beast::tcp_stream stream);

  IoThreads io_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  Serve serve_;
  std::size_t maxConnections_ = 0;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::uint16_t> port_{0};
};

}  // namespace orv::remote
