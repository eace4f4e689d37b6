#include "remote_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "loopback_connect.h"
#include "remote_value.h"
#include "rest_handler.h"
#include "tcp_transport.h"

namespace orv::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Long enough for a call queued behind others on a loaded machine, short
// enough that a server that never answers fails the test.
constexpr auto kLimit = std::chrono::seconds(60);

// Runs one asynchronous operation on the client's own context and waits for
// it, a minute at most (a blocking read would wait for ever).
template <class Start>
boost::system::error_code Await(asio::io_context& io, tcp::socket& socket, Start start) {
  std::optional<boost::system::error_code> result;
  start([&](boost::system::error_code ec, std::size_t) { result = ec; });
  io.restart();
  io.run_for(kLimit);
  if (!result) {
    socket.cancel();
    io.restart();
    io.run();
    throw std::runtime_error("the server did not answer within a minute");
  }
  return *result;
}

// Shuts the sending side and waits until the server's end has taken the FIN
// (this end in FIN_WAIT2): the server's side then reads the end of the stream.
void HalfCloseSocket(tcp::socket& socket) {
  socket.shutdown(tcp::socket::shutdown_send);
  const auto until = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
      throw std::runtime_error("TCP_INFO of a client socket");
    // (or past it: the server closed its side too)
    if (info.tcpi_state == TCP_FIN_WAIT2 || info.tcpi_state == TCP_TIME_WAIT || info.tcpi_state == TCP_CLOSE) return;
    if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the server never took the half-close");
    std::this_thread::yield();
  }
}

void ResetSocket(tcp::socket& socket) {
  socket.set_option(asio::socket_base::linger(true, 0));
  socket.close();
}

}  // namespace

struct RemoteTcpClient::Impl {
  asio::io_context io;
  tcp::socket socket{io};
};

RemoteTcpClient::RemoteTcpClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  ConnectLoopback(impl_->socket, port);
}

RemoteTcpClient::~RemoteTcpClient() = default;

void RemoteTcpClient::SendRaw(std::string_view bytes) { asio::write(impl_->socket, asio::buffer(bytes)); }

void RemoteTcpClient::SendFrame(std::string_view payload) {
  SendRaw(remote::EncodeFrameHeader(payload.size()) + std::string(payload));
}

std::optional<std::string> RemoteTcpClient::ReadFrame() {
  auto& io = impl_->io;
  auto& socket = impl_->socket;
  unsigned char header[remote::kFrameHeaderBytes];
  auto ec = Await(io, socket, [&](auto done) { asio::async_read(socket, asio::buffer(header), done); });
  if (ec == asio::error::eof || ec == asio::error::connection_reset) return std::nullopt;
  if (ec) throw boost::system::system_error(ec, "reading a frame");
  std::string body(remote::DecodeFrameHeader(header), '\0');
  ec = Await(io, socket, [&](auto done) { asio::async_read(socket, asio::buffer(body), done); });
  if (ec) throw boost::system::system_error(ec, "reading a frame");
  return body;
}

boost::json::value RemoteTcpClient::Login(std::string_view user, std::string_view password,
                                          std::string_view device) {
  boost::json::object frame{{"user", user}, {"password", password}};
  if (!device.empty()) frame["device"] = device;
  SendFrame(boost::json::serialize(frame));
  const auto answer = ReadFrame();
  if (!answer) throw std::runtime_error("connection closed before the login answer");
  return boost::json::parse(*answer);
}

boost::json::value RemoteTcpClient::Call(std::string_view cls, std::string_view method, boost::json::array args) {
  SendFrame(boost::json::serialize(boost::json::object{{"class", cls}, {"method", method}, {"args", std::move(args)}}));
  const auto answer = ReadFrame();
  if (!answer) throw std::runtime_error("connection closed before the answer");
  return boost::json::parse(*answer);
}

void RemoteTcpClient::HalfClose() { HalfCloseSocket(impl_->socket); }

void RemoteTcpClient::Reset() { ResetSocket(impl_->socket); }

boost::json::value HttpAnswer::json() const { return boost::json::parse(body); }

struct RemoteHttpClient::Impl {
  asio::io_context io;
  tcp::socket socket{io};
  boost::beast::flat_buffer buffer;

  HttpAnswer Read() {
    http::response<http::string_body> res;
    const auto ec = Await(io, socket, [&](auto done) { http::async_read(socket, buffer, res, done); });
    if (ec) throw boost::system::system_error(ec, "reading a reply");
    HttpAnswer a;
    a.status = res.result_int();
    a.body = res.body();
    a.pragma = std::string(res[http::field::pragma]);
    a.wwwAuthenticate = std::string(res[http::field::www_authenticate]);
    a.keepAlive = res.keep_alive();
    return a;
  }
};

RemoteHttpClient::RemoteHttpClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  ConnectLoopback(impl_->socket, port);
}

RemoteHttpClient::~RemoteHttpClient() = default;

HttpAnswer RemoteHttpClient::Send(std::string_view method, std::string_view target,
                                  const std::vector<std::pair<std::string, std::string>>& headers,
                                  std::string_view body) {
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = std::string(body);
  req.prepare_payload();
  http::write(impl_->socket, req);
  return impl_->Read();
}

HttpAnswer RemoteHttpClient::SendRaw(std::string_view bytes) {
  asio::write(impl_->socket, asio::buffer(bytes));
  return impl_->Read();
}

void RemoteHttpClient::Write(std::string_view bytes) { asio::write(impl_->socket, asio::buffer(bytes)); }

bool RemoteHttpClient::ServerClosed() {
  char c;
  const auto ec =
      Await(impl_->io, impl_->socket, [&](auto done) { impl_->socket.async_read_some(asio::buffer(&c, 1), done); });
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

HttpAnswer RemoteHttpClient::Read() { return impl_->Read(); }

void RemoteHttpClient::HalfClose() { HalfCloseSocket(impl_->socket); }

void RemoteHttpClient::Reset() { ResetSocket(impl_->socket); }

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  return "Basic " + remote::Base64Encode(std::string(user) + ":" + std::string(password));
}

std::string SessionOf(std::string_view pragma) { return std::string(remote::SessionIdOf(pragma)); }

}  // namespace orv::test
