#include "tcp_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <stdexcept>

#include "listener.h"
#include "rest_handler.h"

namespace orv::remote {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view kTooLarge = "Requisição grande demais";
constexpr std::string_view kMalformed = "Requisição malformada";
// The authentication frame comes before anyone is known: it may not be large.
constexpr std::size_t kMaxLoginFrameBytes = 64 * 1024;

enum class FrameRead { Ok, Closed, TooLarge };

std::string ErrorFrame(unsigned status, std::string_view text) {
  return boost::json::serialize(boost::json::object{{"error", text}, {"status", status}});
}

const boost::json::string* StringMember(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v ? v->if_string() : nullptr;
}

}  // namespace

std::string EncodeFrameHeader(std::size_t length) {
  if (length > 0xFFFFFFFFu) throw std::length_error("frame longer than 4 GiB");
  std::string h(kFrameHeaderBytes, '\0');
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) {
    h[i] = static_cast<char>((length >> (8 * (kFrameHeaderBytes - 1 - i))) & 0xFF);
  }
  return h;
}

std::size_t DecodeFrameHeader(const unsigned char* header) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) n = (n << 8) | header[i];
  return n;
}

struct TcpTransport::Impl {
  Impl(RemoteServer& s, TcpSettings t) : server(s), settings(std::move(t)) {}

  asio::awaitable<void> Serve(beast::tcp_stream stream);
  asio::awaitable<FrameRead> ReadFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline, std::string& out,
                                       std::chrono::milliseconds wait, std::size_t limit);
  asio::awaitable<bool> WriteFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline,
                                   const std::string& payload);
  // The answer frame; `ended` when the session is gone (expired meanwhile).
  std::string Answer(const std::shared_ptr<Session>& session, const std::string& frame, bool& ended);

  RemoteServer& server;
  const TcpSettings settings;
  Listener listener;
};

asio::awaitable<FrameRead> TcpTransport::Impl::ReadFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline,
                                                         std::string& out, std::chrono::milliseconds wait,
                                                         std::size_t limit) {
  unsigned char header[kFrameHeaderBytes];
  deadline.ExpiresAfter(wait);
  auto [ec, n] = co_await asio::async_read(stream, asio::buffer(header), kTuple);
  if (ec) co_return FrameRead::Closed;
  const std::size_t length = DecodeFrameHeader(header);
  if (length > limit) co_return FrameRead::TooLarge;
  out.resize(length);
  deadline.ExpiresAfter(settings.readTimeout);
  auto [ec2, n2] = co_await asio::async_read(stream, asio::buffer(out), kTuple);
  co_return ec2 ? FrameRead::Closed : FrameRead::Ok;
}

asio::awaitable<bool> TcpTransport::Impl::WriteFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline,
                                                     const std::string& payload) {
  const std::string header = EncodeFrameHeader(payload.size());
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(header), asio::buffer(payload)};
  deadline.ExpiresAfter(settings.readTimeout);
  auto [ec, n] = co_await asio::async_write(stream, buffers, kTuple);
  co_return !ec;
}

std::string TcpTransport::Impl::Answer(const std::shared_ptr<Session>& session, const std::string& frame,
                                      bool& ended) {
  boost::system::error_code ec;
  const auto json = boost::json::parse(frame, ec);
  const auto* call = ec ? nullptr : json.if_object();
  const auto* cls = call ? StringMember(*call, "class") : nullptr;
  const auto* method = call ? StringMember(*call, "method") : nullptr;
  const auto* args = call ? call->if_contains("args") : nullptr;
  if (!cls || !method || (args && !args->is_array())) {
    server.ReportError(kMalformed);
    return ErrorFrame(400, kMalformed);
  }
  std::vector<Argument> arguments;
  if (args) {
    for (const auto& a : args->get_array()) arguments.emplace_back(a);
  }
  auto result = [&] {
    IoThreads::CallScope running;
    return server.Call(session, *cls, *method, std::move(arguments));
  }();
  ended = result.status == CallStatus::Unauthorized || result.status == CallStatus::Unavailable;
  if (result.status != CallStatus::Ok) {
    return ErrorFrame(static_cast<unsigned>(HttpStatus(result.status)), result.error);
  }
  boost::json::array values;
  if (result.result) values.push_back(std::move(*result.result));
  return boost::json::serialize(boost::json::object{{"result", std::move(values)}});
}

asio::awaitable<void> TcpTransport::Impl::Serve(beast::tcp_stream stream) {
  std::shared_ptr<Session> session;
  try {
    // A peer that vanished without closing is noticed even between calls.
    stream.socket().set_option(tcp::socket::keep_alive(true));
    ConnectionDeadline deadline(stream);
    std::string frame;
    switch (co_await ReadFrame(stream, deadline, frame, settings.readTimeout,
                               std::min(settings.maxFrameBytes, kMaxLoginFrameBytes))) {
      case FrameRead::Closed: co_return;
      case FrameRead::TooLarge:
        server.ReportError(kTooLarge);
        co_await WriteFrame(stream, deadline, ErrorFrame(413, kTooLarge));
        co_return;
      case FrameRead::Ok: break;
    }
    boost::system::error_code ec;
    const auto json = boost::json::parse(frame, ec);
    const auto* login = ec ? nullptr : json.if_object();
    const auto* user = login ? StringMember(*login, "user") : nullptr;
    const auto* password = login ? StringMember(*login, "password") : nullptr;
    if (!user || !password) {
      server.ReportError(kMalformed);
      co_await WriteFrame(stream, deadline, ErrorFrame(400, kMalformed));
      co_return;
    }
    auto opened = server.OpenSession({std::string(*user), std::string(*password), "tcp"});
    if (!opened.session) {
      co_await WriteFrame(stream, deadline, ErrorFrame(static_cast<unsigned>(HttpStatus(opened.status)), opened.error));
      co_return;
    }
    session = std::move(opened.session);
    if (co_await WriteFrame(stream, deadline, R"({"result":[true]})")) {
      for (;;) {
        const auto read = co_await ReadFrame(stream, deadline, frame, settings.idleTimeout, settings.maxFrameBytes);
        if (read == FrameRead::Closed) break;
        if (read == FrameRead::TooLarge) {
          server.ReportError(kTooLarge);
          co_await WriteFrame(stream, deadline, ErrorFrame(413, kTooLarge));
          break;
        }
        bool ended = false;
        const auto answer = Answer(session, frame, ended);
        if (!co_await WriteFrame(stream, deadline, answer) || ended) break;
      }
    }
  } catch (const std::exception& e) {
    server.ReportError(e.what());
  }
  if (session) server.CloseSession(*session);
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

TcpTransport::TcpTransport(RemoteServer& server, TcpSettings settings)
    : impl_(std::make_unique<Impl>(server, std::move(settings))) {}

TcpTransport::~TcpTransport() { Stop(); }

void TcpTransport::Start() {
  const auto& t = impl_->settings;
  impl_->listener.Start(t.address, t.port, t.threads, t.maxConnections,
                        [impl = impl_.get()](beast::tcp_stream s) { return impl->Serve(std::move(s)); });
}

void TcpTransport::Stop() { impl_->listener.Stop(); }

std::uint16_t TcpTransport::Port() const { return impl_->listener.Port(); }

}  // namespace orv::remote
