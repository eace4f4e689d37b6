#include "listener.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace orv::remote {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

struct ConnectionDeadline::State {
  explicit State(boost::beast::tcp_stream& s) : timer(s.get_executor()), stream(&s) {}
  asio::steady_timer timer;
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::max();
  boost::beast::tcp_stream* stream;  // null once the connection has ended
  std::chrono::steady_clock::time_point armed = std::chrono::steady_clock::time_point::max();
  bool watching = false;
};

asio::awaitable<void> ConnectionDeadline::Watch(std::shared_ptr<State> state) {
  for (;;) {
    state->armed = state->at;
    state->timer.expires_at(state->armed);
    co_await state->timer.async_wait(kTuple);
    if (!state->stream) co_return;
    if (std::chrono::steady_clock::now() >= state->at) {
      // the pending read or write ends with an error
      boost::system::error_code ignored;
      state->stream->socket().close(ignored);
      co_return;
    }
  }
}

ConnectionDeadline::ConnectionDeadline(boost::beast::tcp_stream& stream) : state_(std::make_shared<State>(stream)) {}

ConnectionDeadline::~ConnectionDeadline() {
  state_->stream = nullptr;
  state_->timer.cancel();
}

void ConnectionDeadline::ExpiresAfter(std::chrono::steady_clock::duration limit) {
  state_->at = std::chrono::steady_clock::now() + limit;
  if (!state_->watching) {
    state_->watching = true;
    asio::co_spawn(state_->timer.get_executor(), Watch(state_), asio::detached);
  } else if (state_->at + limit < state_->armed) {
    state_->timer.cancel();  // the timer looks again at once
  }
}

void ConnectionDeadline::Suspend() { state_->at = std::chrono::steady_clock::time_point::max(); }

std::chrono::steady_clock::time_point ConnectionDeadline::At() const { return state_->at; }

bool Listener::Slots::TryTake() {
  std::lock_guard lock(mutex_);
  if (free_ == 0 || !queue_.empty()) return false;
  --free_;
  return true;
}

asio::awaitable<bool> Listener::Slots::Take(std::chrono::steady_clock::time_point until) {
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
  std::list<std::shared_ptr<Waiter>>::iterator place;
  {
    std::lock_guard lock(mutex_);
    if (free_ > 0 && queue_.empty()) {
      --free_;
      co_return true;
    }
    place = queue_.insert(queue_.end(), waiter);
    ++waiting_;
  }
  // A Release meanwhile cancels the timer on this strand, so after this wait begins.
  waiter->timer.expires_at(until);
  co_await waiter->timer.async_wait(kTuple);
  std::lock_guard lock(mutex_);
  if (waiter->granted) co_return true;
  queue_.erase(place);
  --waiting_;
  co_return false;
}

void Listener::Slots::Release() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      ++free_;
      return;
    }
    next = std::move(queue_.front());
    queue_.pop_front();
    --waiting_;
    next->granted = true;
  }
  asio::post(next->timer.get_executor(), [next] { next->timer.cancel(); });
}

void Listener::Slots::Reset(unsigned count) {
  std::lock_guard lock(mutex_);
  queue_.clear();
  waiting_ = 0;
  free_ = count;
}

Listener::Connection::~Connection() {
  if (owner_) Waiting(false);
}

void Listener::Connection::Waiting(bool waiting) {
  std::lock_guard lock(owner_->mutex_);
  if (waiting == waiting_) return;
  if (waiting && closed_) return;  // closed to make room: it takes no place again
  waiting_ = waiting;
  if (!waiting) {
    owner_->waiting_.erase(owner_->waiting_.iterator_to(*this));
    return;
  }
  if (owner_->waiting_.size() >= owner_->settings_.maxWaiting) owner_->MakeRoom();
  owner_->waiting_.push_back(*this);
}

void Listener::MakeRoom() {
  if (waiting_.empty()) return;
  auto& front = waiting_.front();
  waiting_.pop_front();
  front.waiting_ = false;
  front.closed_ = true;
  auto oldest = front.weak_from_this().lock();
  if (!oldest) return;  // ending already
  asio::post(oldest->executor_, [this, oldest] {
    boost::system::error_code ignored;
    std::lock_guard lock(mutex_);
    if (oldest->socket_) oldest->socket_->close(ignored);
  });
}

Listener::Request::Request(Listener& owner) : owner_(owner) { ++owner_.requests_; }

Listener::Request::~Request() {
  if (--owner_.requests_ != 0) return;
  // under the lock: a Drain between its look at the count and its wait cannot miss this
  std::lock_guard lock(owner_.mutex_);
  owner_.idle_.notify_all();
}

void Listener::Start(ListenerSettings settings, Serve serve, Report report) {
  Stop();
  settings_ = std::move(settings);
  serve_ = std::move(serve);
  report_ = std::move(report);
  const unsigned callThreads = std::max(1u, settings_.callThreads);
  const unsigned threads = std::max(1u, settings_.ioThreads) + callThreads;
  io_ = std::make_unique<asio::io_context>(static_cast<int>(threads));
  work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io_->get_executor());
  slots_.Reset(callThreads);
  stopping_ = std::make_unique<asio::experimental::concurrent_channel<void(boost::system::error_code)>>(*io_, 0);
  reports_ = std::make_unique<asio::thread_pool>(1);
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(settings_.address), settings_.port);
    auto acceptor = std::make_unique<tcp::acceptor>(asio::make_strand(*io_));
    acceptor->open(endpoint.protocol());
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen();
    port_ = acceptor->local_endpoint().port();
    acceptor_ = std::move(acceptor);
  } catch (const boost::system::system_error& e) {
    Stop();
    // the reason alone: the error's own text ends with the library's source location
    throw std::runtime_error(settings_.name + " transport cannot listen on port " + std::to_string(settings_.port) +
                             " (" + settings_.address + "): " + e.code().message());
  } catch (...) {
    Stop();
    throw;
  }
  asio::co_spawn(acceptor_->get_executor(), Accept(), asio::detached);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([io = io_.get(), callScope = settings_.callScope] {
      // every call runs on one of these threads: its scope is the thread's
      const auto scope = callScope ? callScope() : nullptr;
      // Connection code catches its own errors; this is the last guard of the thread.
      for (;;) {
        try {
          io->run();
          return;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "remote server thread: %s\n", e.what());
        }
      }
    });
  }
}

void Listener::Drain(std::chrono::steady_clock::time_point deadline) {
  if (!acceptor_) return;
  stopping_->close();
  asio::post(acceptor_->get_executor(), [acceptor = acceptor_.get()] {
    boost::system::error_code ignored;
    acceptor->close(ignored);
  });
  std::unique_lock lock(mutex_);
  idle_.wait_until(lock, deadline, [this] { return requests_ == 0; });
}

void Listener::Stop() {
  if (!io_) return;
  work_.reset();
  io_->stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
  // Calls under way ended with their threads; what they would have answered
  // is dropped. Connections still waiting for a slot end with the context.
  slots_.Reset(0);
  stopping_.reset();
  reports_->join();
  reports_.reset();
  acceptor_.reset();  // before its context
  io_.reset();        // frees the connections' coroutines with their sockets
  std::lock_guard lock(mutex_);
  waiting_.clear();
  port_ = 0;
}

bool Listener::CallerGone(const Connection& connection) {
  if (!connection.socket_ || !connection.socket_->is_open()) return true;
  const int fd = connection.socket_->native_handle();
  // Bytes sent after the request (a pipelined one) say the peer is still
  // there; a reset reads as an error.
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return false;
  if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  // The end of the stream: a peer that closed its side after the request (a
  // half-close) still reads the answer; only a reset (its error read before)
  // has ended the connection's state.
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return true;
  return info.tcpi_state == TCP_CLOSE;
}

void Listener::NotStarted(const Connection& connection, std::string_view why) {
  ReportLater(settings_.name + ": chamada de " + connection.Peer() + " não iniciada: " + std::string(why) +
              " enquanto esperava uma vaga");
}

void Listener::ReportDropped(const Connection& connection) {
  ReportLater(settings_.name + ": resposta a " + connection.Peer() + " descartada: o cliente desistiu durante a chamada");
}

void Listener::ReportLater(std::string text) {
  asio::post(*reports_, [this, text = std::move(text)] { report_(text); });
}

asio::awaitable<void> Listener::Pause(std::chrono::milliseconds pause) {
  using namespace asio::experimental::awaitable_operators;
  if (pause.count() <= 0 || !stopping_->is_open()) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor, pause);
  co_await (timer.async_wait(kTuple) || stopping_->async_receive(kTuple));
}

void Listener::Refuse(tcp::socket& socket) {
  // Written at once without waiting: the reply is small and the socket new.
  boost::system::error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(settings_.fullReply), ignored);
  // What the peer sent unread would turn the close into a reset that may lose the reply.
  char scratch[4096];
  while (socket.read_some(asio::buffer(scratch), ignored) > 0) {
  }
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  ReportLater(settings_.fullError);
}

asio::awaitable<void> Listener::Accept() {
  auto& acc = *acceptor_;
  for (;;) {
    auto [ec, accepted] = co_await acc.async_accept(asio::make_strand(*io_), kTuple);
    if (ec == asio::error::operation_aborted || !acc.is_open()) co_return;
    if (ec) {
      // Out of descriptors and the like: wait a little instead of spinning.
      asio::steady_timer pause(acc.get_executor(), std::chrono::milliseconds(100));
      co_await pause.async_wait(kTuple);
      continue;
    }
    tcp::socket socket(std::move(accepted));
    if (connections_.load() >= settings_.maxConnections) {
      Refuse(socket);
      continue;
    }
    ++connections_;
    // Waiting from here on, in the order accepted.
    auto connection = std::make_shared<Connection>();
    connection->owner_ = this;
    connection->executor_ = socket.get_executor();
    connection->Waiting(true);
    asio::co_spawn(connection->executor_, Run(boost::beast::tcp_stream(std::move(socket)), connection),
                   asio::detached);
  }
}

asio::awaitable<void> Listener::Run(boost::beast::tcp_stream stream, std::shared_ptr<Connection> connection) {
  struct End {
    Listener& owner;
    Connection& connection;
    ~End() {
      connection.Waiting(false);
      std::lock_guard lock(owner.mutex_);
      connection.socket_ = nullptr;
      --owner.connections_;
    }
  } end{*this, *connection};
  {
    std::lock_guard lock(mutex_);
    if (connection->closed_) co_return;  // closed to make room before it ran
    connection->socket_ = &stream.socket();
  }
  boost::system::error_code ec;
  const auto peer = stream.socket().remote_endpoint(ec);
  if (!ec) connection->peer_ = peer.address().to_string();
  co_await serve_(stream, *connection);
}

}  // namespace orv::remote
