#include "http_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "ascii.h"
#include "listener.h"
#include "plain_text.h"
#include "rest_handler.h"

namespace orv::remote {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The body grows as its bytes arrive (a string body would reserve the whole
// announced length at once).
using Body = http::basic_dynamic_body<beast::flat_buffer>;
using Response = http::response<http::string_body>;

constexpr std::string_view kMalformed = "Requisição HTTP malformada";
constexpr std::string_view kFull = "Limite de conexões atingido";
constexpr std::string_view kTooLarge = "Requisição grande demais";

// A failure of the peer's bytes (answered with 400), as opposed to the
// connection going away or timing out (closed without a word).
bool IsParseError(const boost::system::error_code& ec) {
  return ec.category() == make_error_code(http::error::end_of_stream).category() && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

// The one transfer coding a request may name is "chunked", once: anything
// else would leave the body's length to a guess.
bool ValidTransferEncoding(const http::request_parser<Body>& parser) {
  const auto& req = parser.get();
  const auto count = req.count(http::field::transfer_encoding);
  if (count == 0) return true;
  return count == 1 && EqualsNoCase(text::TrimBlanks(req[http::field::transfer_encoding]), "chunked");
}

// The parts of a request the REST handler reads (views into the request).
RestRequest RestRequestOf(const http::request<Body>& req) {
  RestRequest rest;
  rest.method = req.method_string();
  rest.target = req.target();
  rest.authorization = req[http::field::authorization];
  rest.pragma = req[http::field::pragma];
  rest.device = req["X-Orv-Device"];
  return rest;
}

std::string FullReply() {
  const auto body = ErrorBody(kFull);
  return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

struct HttpTransport::Impl {
  Impl(RemoteServer& s, HttpSettings t) : server(s), settings(std::move(t)) {}

  asio::awaitable<void> Serve(beast::tcp_stream& stream, Listener::Connection& connection);
  // The answer to one request whose headers were read, its body read once
  // admitted; none when the connection is to close without one.
  asio::awaitable<std::optional<Response>> Answer(beast::tcp_stream& stream, Listener::Connection& connection,
                                                 beast::flat_buffer& buffer, http::request_parser<Body>& parser,
                                                 ConnectionDeadline& deadline);
  asio::awaitable<Response> Refusal(Listener::Connection& connection, http::status status, std::string_view text);
  Response Reply(RestReply reply, unsigned version, bool keepAlive);
  // The answer to a request whose time passed while it waited for a slot.
  static RestReply LateReply() {
    RestReply reply;
    reply.status = 503;
    reply.body = ErrorBody(kNotStartedLate);
    return reply;
  }
  Response Late(unsigned version, bool keepAlive) { return Reply(LateReply(), version, keepAlive); }

  RemoteServer& server;
  const HttpSettings settings;
  Listener listener;
};

asio::awaitable<Response> HttpTransport::Impl::Refusal(Listener::Connection& connection, http::status status,
                                                      std::string_view text) {
  co_await listener.Blocking(connection, [&] { server.ReportError(text); });
  Response res{status, 11};
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.body() = ErrorBody(text);
  res.keep_alive(false);
  res.prepare_payload();
  co_return res;
}

Response HttpTransport::Impl::Reply(RestReply reply, unsigned version, bool keepAlive) {
  Response res{static_cast<http::status>(reply.status), version};
  res.set(http::field::content_type, "application/json; charset=utf-8");
  if (!reply.sessionId.empty()) res.set(http::field::pragma, "dssession=" + reply.sessionId);
  if (reply.askCredentials) {
    res.set(http::field::www_authenticate, "Basic realm=\"" + settings.realm + "\", charset=\"UTF-8\"");
  }
  res.body() = std::move(reply.body);
  res.keep_alive(keepAlive);
  res.prepare_payload();
  return res;
}

asio::awaitable<std::optional<Response>> HttpTransport::Impl::Answer(beast::tcp_stream& stream,
                                                                    Listener::Connection& connection,
                                                                    beast::flat_buffer& buffer,
                                                                    http::request_parser<Body>& parser,
                                                                    ConnectionDeadline& deadline) {
  if (!ValidTransferEncoding(parser)) co_return co_await Refusal(connection, http::status::bad_request, kMalformed);
  deadline.ExpiresAfter(settings.readTimeout);
  const auto& req = parser.get();
  auto rest = RestRequestOf(req);
  // Who asks and for what is settled before a byte of the body is read.
  // (late, its body unread: the connection closes after the answer)
  auto started = co_await listener.Started(
      connection, deadline, [&] { return AdmitRest(server, settings.context, rest); },
      [] { return RestAdmission{nullptr, LateReply()}; });
  if (!started) co_return std::nullopt;
  auto& admitted = *started;
  deadline.ExpiresAfter(settings.readTimeout);  // for the body
  if (!admitted.session) co_return Reply(std::move(admitted.refusal), req.version(), req.keep_alive() && parser.is_done());
  if (EqualsNoCase(req[http::field::expect], "100-continue")) {
    http::response<http::empty_body> go{http::status::continue_, req.version()};
    auto [ec, n] = co_await http::async_write(stream, go, kTuple);
    if (ec) co_return std::nullopt;
  }
  if (!parser.is_done()) {
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, kTuple);
    if (ec == http::error::body_limit) {
      co_return co_await Refusal(connection, http::status::payload_too_large, kTooLarge);
    }
    if (ec && IsParseError(ec)) co_return co_await Refusal(connection, http::status::bad_request, kMalformed);
    if (ec) co_return std::nullopt;
  }
  const auto body = parser.get().body().data();  // one piece: read in place
  rest.body = std::string_view(static_cast<const char*>(body.data()), body.size());
  co_return co_await listener.Started(
      connection, deadline,
      [&] {
        return Reply(HandleRest(server, settings.context, rest, admitted.session), req.version(), req.keep_alive());
      },
      [&] { return Late(req.version(), req.keep_alive()); });
}

asio::awaitable<void> HttpTransport::Impl::Serve(beast::tcp_stream& stream, Listener::Connection& connection) {
  try {
    ConnectionDeadline deadline(stream);
    beast::flat_buffer buffer;
    bool first = true;
    for (;;) {
      http::request_parser<Body> parser;
      parser.header_limit(static_cast<std::uint32_t>(settings.headerLimit));
      parser.body_limit(settings.bodyLimit);
      connection.Waiting(true);
      deadline.ExpiresAfter(first ? settings.waitingTimeout : settings.keepAliveTimeout);
      first = false;
      auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, kTuple);
      connection.Waiting(false);

      Listener::Request request(listener);
      std::optional<Response> res;
      if (ec == http::error::header_limit) {
        res = co_await Refusal(connection, http::status::request_header_fields_too_large,
                               "Cabeçalho da requisição grande demais");
      } else if (ec == http::error::body_limit) {  // the length announced is already too large
        res = co_await Refusal(connection, http::status::payload_too_large, kTooLarge);
      } else if (ec && IsParseError(ec)) {
        res = co_await Refusal(connection, http::status::bad_request, kMalformed);
      } else if (!ec && parser.is_done() && ValidTransferEncoding(parser)) {
        // No body: admission and call in one trip to a call thread, in this coroutine.
        deadline.ExpiresAfter(settings.readTimeout);
        const auto& req = parser.get();
        const auto rest = RestRequestOf(req);
        res = co_await listener.Started(
            connection, deadline,
            [&] { return Reply(HandleRest(server, settings.context, rest), req.version(), req.keep_alive()); },
            [&] { return Late(req.version(), req.keep_alive()); });
      } else if (!ec) {
        res = co_await Answer(stream, connection, buffer, parser, deadline);
      }
      if (!res) break;  // gone, or silent for too long

      // A caller gone during the call (a reset, or the socket closed here)
      // fails the write: its answer is dropped and said so.
      deadline.ExpiresAfter(settings.readTimeout);
      auto [wec, wn] = co_await http::async_write(stream, *res, kTuple);
      if (wec) listener.ReportDropped(connection);
      if (wec || !res->keep_alive()) break;
    }
  } catch (const std::exception& e) {
    server.ReportError(e.what());
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

HttpTransport::HttpTransport(RemoteServer& server, HttpSettings settings)
    : impl_(std::make_unique<Impl>(server, std::move(settings))) {}

HttpTransport::~HttpTransport() { Stop(); }

void HttpTransport::Start() {
  const auto& t = impl_->settings;
  impl_->listener.Start(
      ListenerSettingsOf("HTTP", t, FullReply(), std::string(kFull)),
      [impl = impl_.get()](beast::tcp_stream& s, Listener::Connection& c) { return impl->Serve(s, c); },
      [impl = impl_.get()](const std::string& text) { impl->server.ReportError(text); });
}

void HttpTransport::Drain(std::chrono::steady_clock::time_point deadline) { impl_->listener.Drain(deadline); }

void HttpTransport::Stop() { impl_->listener.Stop(); }

std::uint16_t HttpTransport::Port() const { return impl_->listener.Port(); }

std::size_t HttpTransport::QueuedCalls() const { return impl_->listener.Queued(); }

}  // namespace orv::remote
