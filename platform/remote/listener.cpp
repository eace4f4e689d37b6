#include "listener.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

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

void Listener::Start(const std::string& address, std::uint16_t port, unsigned threads, std::size_t maxConnections,
                     Serve serve) {
  Stop();
  serve_ = std::move(serve);
  maxConnections_ = maxConnections;
  auto& ctx = io_.Make();
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  auto acceptor = std::make_unique<tcp::acceptor>(ctx);
  acceptor->open(endpoint.protocol());
  acceptor->set_option(asio::socket_base::reuse_address(true));
  acceptor->bind(endpoint);
  acceptor->listen();
  port_ = acceptor->local_endpoint().port();
  acceptor_ = std::move(acceptor);
  asio::co_spawn(ctx, Accept(), asio::detached);
  io_.Run(threads);
}

void Listener::Stop() {
  io_.Stop();
  acceptor_.reset();  // before its context
  io_.Clear();        // frees the connections' coroutines with their sockets
  port_ = 0;
}

asio::awaitable<void> Listener::Accept() {
  auto& acc = *acceptor_;
  for (;;) {
    auto [ec, socket] = co_await acc.async_accept(asio::make_strand(io_.Next().get_executor()), asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted || !acc.is_open()) co_return;
    if (ec) {
      // Out of descriptors and the like: wait a little instead of spinning.
      asio::steady_timer pause(acc.get_executor(), std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    if (connections_.load() >= maxConnections_) {
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    auto executor = socket.get_executor();
    asio::co_spawn(executor, Run(boost::beast::tcp_stream(std::move(socket))), asio::detached);
  }
}

asio::awaitable<void> Listener::Run(boost::beast::tcp_stream stream) {
  ++connections_;
  struct Release {
    std::atomic<std::size_t>& n;
    ~Release() { --n; }
  } release{connections_};
  co_await serve_(std::move(stream));
}

}  // namespace orv::remote
