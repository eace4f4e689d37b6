#pragma once
// What both socket transports share: the threads, the acceptor, the bounds on
// connections and the orderly stop.
//
// Threads: one io_context run by ioThreads + callThreads threads, each
// connection one coroutine on a strand of its own (its reads, writes and
// timers never run at once). All the blocking work of a request
// (authentication, the call, a log line, the end of a session) goes through
// Blocking, which takes one of callThreads call slots (waiting for one without
// holding a thread when all are taken) and runs the work on the thread that
// read the request: no hand-over between threads, and at most callThreads
// threads block at once, so ioThreads threads are always free for the
// sockets, the timers and the acceptor, and a long call holds up no other
// connection.
//
// Connections: at most maxConnections at once; one more gets `fullReply` (a
// 503) and is closed, never reset without a word. A connection that waits for
// its login or its next request counts as waiting: at most maxWaiting do, and
// a new connection that finds them all taken closes the one waiting longest,
// so idle sockets cannot keep clients out.
//
// Stop: Drain closes the acceptor and waits for the requests under way
// (Request) to be answered, until a deadline; Stop then ends everything.
// Used by the transports only.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "remote_session.h"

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
  // No limit until the next ExpiresAfter: a call under way keeps its own deadline.
  void Suspend();
  bool Passed() const;

 private:
  struct State;
  static boost::asio::awaitable<void> Watch(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

struct ListenerSettings {
  std::string name;  // of the transport ("TCP", "HTTP"), for a failure to listen
  std::string address;
  std::uint16_t port = 0;
  unsigned ioThreads = 2;
  unsigned callThreads = 8;
  std::size_t maxConnections = 1000;
  std::size_t maxWaiting = 256;
  std::string fullReply;          // the bytes a connection over the bound gets
  std::string fullError;          // the error reported for it
  std::function<std::shared_ptr<void>()> callScope;
};

// A transport's listener settings from its own (address, port, threads,
// maxConnections, maxWaiting): `threads` call threads and a quarter as many
// I/O threads, which never block.
template <class TransportSettings>
ListenerSettings ListenerSettingsOf(std::string name, const TransportSettings& t, std::string fullReply,
                                    std::string fullError) {
  return {.name = std::move(name),
          .address = t.address,
          .port = t.port,
          .ioThreads = std::max(1u, t.threads / 4),
          .callThreads = t.threads,
          .maxConnections = t.maxConnections,
          .maxWaiting = t.maxWaiting,
          .fullReply = std::move(fullReply),
          .fullError = std::move(fullError),
          .callScope = t.callScope};
}

class Listener {
 public:
  // One connection as its transport sees it; made and used on its strand.
  class Connection : public std::enable_shared_from_this<Connection> {
   public:
    // Waiting for a login or a request: counts against maxWaiting, and may be
    // closed to make room for a new connection.
    void Waiting(bool waiting);
    // The peer's address, for log lines.
    const std::string& Peer() const { return peer_; }

   private:
    friend class Listener;
    Listener* owner_ = nullptr;
    boost::asio::any_io_executor executor_;            // its strand
    boost::asio::ip::tcp::socket* socket_ = nullptr;  // null once the connection ended
    std::string peer_;
    bool waiting_ = false;  // these three with the owner's mutex_
    bool closed_ = false;
    std::list<std::shared_ptr<Connection>>::iterator place_;
  };
  using Serve = std::function<boost::asio::awaitable<void>(boost::beast::tcp_stream&, Connection&)>;
  // The error sink of the server, for the refusals the listener makes itself.
  using Report = std::function<void(const std::string&)>;

  Listener() = default;
  ~Listener() { Stop(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Listens and serves each connection with `serve`; when the address cannot
  // be bound, throws std::runtime_error naming the transport, the port and the
  // address ("HTTP transport cannot listen on port 8099 (0.0.0.0): Address
  // already in use").
  void Start(ListenerSettings settings, Serve serve, Report report);
  // Takes no more connections and waits until no request is under way, or
  // until the deadline.
  void Drain(std::chrono::steady_clock::time_point deadline);
  // Closes the listener and every connection; returns when no thread runs any more.
  void Stop();
  std::uint16_t Port() const { return port_; }
  // Requests waiting for a call slot now.
  std::size_t Queued() const { return queued_.load(); }

  // A request under way, from its last byte read to its answer written.
  class Request {
   public:
    explicit Request(Listener& owner);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

   private:
    Listener& owner_;
  };

  // Runs `work` for the connection in a call slot (its address bound as the
  // current client) and gives its result, or throws its exception; a pause
  // the work asked for (DelayAnswer) is waited out after the slot is freed.
  template <class F>
  boost::asio::awaitable<std::invoke_result_t<F&>> Blocking(const Connection& connection, F work) {
    std::chrono::milliseconds pause{0};
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      co_await InSlot(connection, work, pause);
      co_await Pause(pause);
    } else {
      auto result = co_await InSlot(connection, work, pause);
      co_await Pause(pause);
      co_return result;
    }
  }

  // Runs `work` as Blocking does for a request of the connection, unless it
  // had to wait for a slot and its caller has gone or `deadline` has passed by
  // the time one is free: then the work is not started, a line says so, and
  // nothing is given. While the work runs, the connection's time limit is off
  // (the call keeps its own).
  template <class F>
  boost::asio::awaitable<std::optional<std::invoke_result_t<F&>>> Started(const Connection& connection,
                                                                         ConnectionDeadline& deadline, F work) {
    std::chrono::milliseconds pause{0};
    auto result = co_await InSlot(connection, work, pause, &deadline);
    co_await Pause(pause);
    co_return result;
  }

  // True when the connection's peer has closed it or it was closed here; a
  // request it sent and did not wait for is not answered. Asked on the
  // connection's strand, as everything that closes its socket runs there.
  static bool CallerGone(const Connection& connection);
  // Says that the answer to a request of the connection was dropped, its caller gone.
  void ReportDropped(const Connection& connection);

  // Reports on the report thread, without waiting (the refusals of the acceptor).
  void ReportLater(std::string text);

 private:
  // The call slots: a channel whose buffer holds one message per slot taken.
  using Slots = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  struct SlotRelease {
    Listener& owner;
    ~SlotRelease() { owner.ReleaseSlot(); }
  };
  // Waits for a slot, counted in Queued meanwhile.
  boost::asio::awaitable<void> AcquireSlot();
  void ReleaseSlot();
  template <class F>
  boost::asio::awaitable<std::invoke_result_t<F&>> InSlot(const Connection& connection, F& work,
                                                          std::chrono::milliseconds& pause) {
    // A free slot is taken at once, and the work runs right here: no trip
    // through the scheduler to resume on some thread. Only when every slot is
    // taken does the request wait, without holding its thread.
    if (!slots_->try_send(boost::system::error_code{})) co_await AcquireSlot();
    SlotRelease release{*this};
    ClientScope client(connection.Peer());
    AnswerDelayScope delays(pause);
    const auto scope = OpenCallScope();
    co_return work();
  }
  template <class F>
  boost::asio::awaitable<std::optional<std::invoke_result_t<F&>>> InSlot(const Connection& connection, F& work,
                                                                         std::chrono::milliseconds& pause,
                                                                         ConnectionDeadline* deadline) {
    // Only a request that waited for its slot may have lost its caller or
    // its time meanwhile: one that took a slot at once runs without a look.
    const bool waited = !slots_->try_send(boost::system::error_code{});
    if (waited) co_await AcquireSlot();
    SlotRelease release{*this};
    if (waited && !MayStart(connection, *deadline)) co_return std::nullopt;
    deadline->Suspend();
    ClientScope client(connection.Peer());
    AnswerDelayScope delays(pause);
    const auto scope = OpenCallScope();
    co_return work();
  }
  std::shared_ptr<void> OpenCallScope() const { return settings_.callScope ? settings_.callScope() : nullptr; }
  // False, with a line, when the request's caller has gone or its deadline passed.
  bool MayStart(const Connection& connection, const ConnectionDeadline& deadline);
  // Waits out a held-back answer's pause, cut short once the stop begins.
  boost::asio::awaitable<void> Pause(std::chrono::milliseconds pause);

  boost::asio::awaitable<void> Accept();
  boost::asio::awaitable<void> Run(boost::beast::tcp_stream stream, std::shared_ptr<Connection> connection);
  void Refuse(boost::asio::ip::tcp::socket& socket);
  void MakeRoom();  // with mutex_ held

  ListenerSettings settings_;
  Serve serve_;
  Report report_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::unique_ptr<Slots> slots_;
  std::unique_ptr<Slots> stopping_;  // closed when the stop begins
  std::unique_ptr<boost::asio::thread_pool> reports_;  // one thread
  std::vector<std::thread> threads_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::uint16_t> port_{0};

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t requests_ = 0;                           // under way, with mutex_
  std::list<std::shared_ptr<Connection>> waiting_;     // oldest first, with mutex_
};

}  // namespace orv::remote
