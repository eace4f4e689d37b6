#include "http_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>


#include "ascii.h"
#include "listener.h"
#include "rest_handler.h"

namespace orv::remote {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// A failure of the peer's bytes (answered with 400), as opposed to the
// connection going away or timing out (closed without a word).
bool IsParseError(const boost::system::error_code& ec) {
  return ec.category() == make_error_code(http::error::end_of_stream).category() && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

}  // namespace

struct HttpTransport::Impl {
  Impl(RemoteServer& s, HttpSettings t) : server(s), settings(std::move(t)) {}

  asio::awaitable<void> Serve(beast::tcp_stream stream);
  http::response<http::string_body> Response(RestReply reply, unsigned version, bool keepAlive);
  http::response<http::string_body> Refusal(http::status status, std::string_view text, unsigned version);

  RemoteServer& server;
  const HttpSettings settings;
  Listener listener;
};

http::response<http::string_body> HttpTransport::Impl::Refusal(http::status status, std::string_view text,
                                                               unsigned version) {
  server.ReportError(text);
  http::response<http::string_body> res{status, version};
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.body() = ErrorBody(text);
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

http::response<http::string_body> HttpTransport::Impl::Response(RestReply reply, unsigned version,
                                                                 bool keepAlive) {
  http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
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

asio::awaitable<void> HttpTransport::Impl::Serve(beast::tcp_stream stream) {
  try {
    ConnectionDeadline deadline(stream);
    beast::flat_buffer buffer;
    bool first = true;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(settings.headerLimit));
      parser.body_limit(settings.bodyLimit);
      deadline.ExpiresAfter(first ? settings.readTimeout : settings.keepAliveTimeout);
      first = false;

      std::optional<http::response<http::string_body>> res;
      auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, kTuple);
      if (!ec) {
        deadline.ExpiresAfter(settings.readTimeout);
        const auto& req = parser.get();
        RestRequest rest;
        rest.method = req.method_string();
        rest.target = req.target();
        rest.authorization = req[http::field::authorization];
        rest.pragma = req[http::field::pragma];
        // Who asks and for what is settled before a byte of the body is read.
        auto admitted = AdmitRest(server, settings.context, rest);
        if (!admitted.session) {
          res = Response(std::move(admitted.refusal), req.version(), req.keep_alive() && parser.is_done());
        } else {
          if (EqualsNoCase(req[http::field::expect], "100-continue")) {
            http::response<http::empty_body> go{http::status::continue_, req.version()};
            auto [wec, wn] = co_await http::async_write(stream, go, kTuple);
            if (wec) break;
          }
          if (!parser.is_done()) std::tie(ec, n) = co_await http::async_read(stream, buffer, parser, kTuple);
          if (!ec) {
            rest.body = parser.get().body();
            IoThreads::CallScope running;
            res = Response(HandleRest(server, settings.context, rest, admitted.session), req.version(),
                           req.keep_alive());
          }
        }
      }
      if (ec == http::error::header_limit) {
        res = Refusal(http::status::request_header_fields_too_large, "Cabeçalho da requisição grande demais", 11);
      } else if (ec == http::error::body_limit) {
        res = Refusal(http::status::payload_too_large, "Requisição grande demais", 11);
      } else if (ec && IsParseError(ec)) {
        res = Refusal(http::status::bad_request, "Requisição HTTP malformada", 11);
      } else if (ec) {
        break;  // gone, or silent for too long
      }

      deadline.ExpiresAfter(settings.readTimeout);
      auto [wec, wn] = co_await http::async_write(stream, *res, kTuple);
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
  impl_->listener.Start(t.address, t.port, t.threads, t.maxConnections,
                        [impl = impl_.get()](beast::tcp_stream s) { return impl->Serve(std::move(s)); });
}

void HttpTransport::Stop() { impl_->listener.Stop(); }

std::uint16_t HttpTransport::Port() const { return impl_->listener.Port(); }

}  // namespace orv::remote
