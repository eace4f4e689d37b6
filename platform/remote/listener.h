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
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/intrusive/list.hpp>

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

// The answer's text to a request whose time limit passed while it waited for
// a call slot: it was never run.
inline constexpr std::string_view kNotStartedLate =
    "Servidor ocupado: a chamada esperou demais por uma vaga e não foi executada; nada foi gravado. Tente novamente.";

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
  // The limit now (time_point::max() for none).
  std::chrono::steady_clock::time_point At() const;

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
  std::function<std::shared_ptr<void>()> callScope;  // opened on each thread for its life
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

    Connection() = default;
    ~Connection();  // leaves the waiting list (a connection whose coroutine never ran)
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

   private:
    friend class Listener;
    Listener* owner_ = nullptr;
    boost::asio::any_io_executor executor_;            // its strand
    boost::asio::ip::tcp::socket* socket_ = nullptr;  // null once the connection ended
    std::string peer_;
    bool waiting_ = false;  // these three with the owner's mutex_
    bool closed_ = false;
    boost::intrusive::list_member_hook<> place_;  // in the owner's waiting list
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
  std::size_t Queued() const { return slots_.Waiting(); }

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
      if (pause.count() > 0) co_await Pause(pause);
    } else {
      auto result = co_await InSlot(connection, work, pause);
      if (pause.count() > 0) co_await Pause(pause);
      co_return result;
    }
  }

  // Runs `work` as Blocking does for a request of the connection, unless it
  // has to wait for a slot: then `deadline` no longer closes the connection,
  // and when it passes before a slot is free the work is not started and
  // `late()` (made on the connection's strand, without a slot: it may not
  // block) is given, to be answered; when its caller has gone by the time a
  // slot is free, nothing is. A line says which. While the work runs, the
  // connection's time limit is off (the call keeps its own).
  template <class F, class Late>
  boost::asio::awaitable<std::optional<std::invoke_result_t<F&>>> Started(const Connection& connection,
                                                                         ConnectionDeadline& deadline, F work,
                                                                         Late late) {
    // (one coroutine for the request's whole trip: this path runs for every request)
    std::chrono::milliseconds pause{0};
    std::optional<std::invoke_result_t<F&>> result;
    {
      // Only a request that waited for its slot may have lost its caller or
      // its time meanwhile: one that took a slot at once runs without a look.
      const bool waited = !slots_.TryTake();
      if (waited) {
        const auto until = deadline.At();
        deadline.Suspend();  // the wait ends at the limit with an answer, not a closed socket
        if (!co_await slots_.Take(until)) {
          NotStarted(connection, "o prazo dela passou");
          co_return late();
        }
      }
      SlotRelease release{*this};
      if (waited && CallerGone(connection)) {
        NotStarted(connection, "o cliente desistiu");
        co_return std::nullopt;
      }
      deadline.Suspend();
      ClientScope client(connection.Peer());
      AnswerDelayScope delays(pause);
      result.emplace(work());
    }
    if (pause.count() > 0) co_await Pause(pause);
    co_return result;
  }

  // True when the connection's peer has reset it or it was closed here; a
  // request it sent and did not wait for is not answered. A peer that only
  // closed its side after sending (a half-close) still waits for the answer.
  // Asked on the connection's strand, as everything that closes its socket
  // runs there.
  static bool CallerGone(const Connection& connection);
  // Says that the answer to a request of the connection was dropped, its caller gone.
  void ReportDropped(const Connection& connection);

  // Reports on the report thread, without waiting (the refusals of the acceptor).
  void ReportLater(std::string text);

 private:
  // The call slots: those free, and the requests waiting for one in turn,
  // each on a timer of its connection's strand until its time limit.
  class Slots {
   public:
    // `count` slots, free, none waiting: the requests waiting are forgotten
    // (their coroutines end with the context).
    void Reset(unsigned count);
    // A free slot, when no request waits before this one.
    bool TryTake();
    // Waits for a slot until `until`; false, holding none, once it passed.
    boost::asio::awaitable<bool> Take(std::chrono::steady_clock::time_point until);
    // Hands the slot to the request waiting longest, or frees it.
    void Release();
    std::size_t Waiting() const { return waiting_.load(); }

   private:
    struct Waiter {
      explicit Waiter(const boost::asio::any_io_executor& executor) : timer(executor) {}
      boost::asio::steady_timer timer;
      bool granted = false;  // with mutex_
    };
    std::mutex mutex_;
    unsigned free_ = 0;
    std::list<std::shared_ptr<Waiter>> queue_;
    std::atomic<std::size_t> waiting_{0};
  };
  struct SlotRelease {
    Listener& owner;
    ~SlotRelease() { owner.slots_.Release(); }
  };
  template <class F>
  boost::asio::awaitable<std::invoke_result_t<F&>> InSlot(const Connection& connection, F& work,
                                                          std::chrono::milliseconds& pause) {
    // A free slot is taken at once, and the work runs right here: no trip
    // through the scheduler to resume on some thread. Only when every slot is
    // taken does the request wait, without holding its thread.
    if (!slots_.TryTake()) co_await slots_.Take(std::chrono::steady_clock::time_point::max());
    SlotRelease release{*this};
    ClientScope client(connection.Peer());
    AnswerDelayScope delays(pause);
    co_return work();
  }
  // The line of a request not started, and why.
  void NotStarted(const Connection& connection, std::string_view why);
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
  Slots slots_;
  // closed when the stop begins
  std::unique_ptr<boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>> stopping_;
  std::unique_ptr<boost::asio::thread_pool> reports_;  // one thread
  std::vector<std::thread> threads_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::uint16_t> port_{0};

  std::mutex mutex_;
  std::condition_variable idle_;
  std::atomic<std::size_t> requests_{0};               // under way
  // oldest first, with mutex_; a connection leaves it before it ends
  boost::intrusive::list<Connection, boost::intrusive::member_hook<Connection, boost::intrusive::list_member_hook<>,
                                                                   &Connection::place_>>
      waiting_;
};

}  // namespace orv::remote
