// The TCP and HTTP transports over a loopback socket: the first byte chooses
// the transport, the rest goes over the wire as it stands. Every frame or
// HTTP answer that comes back is valid UTF-8 JSON (a 100 Continue aside), and
// the server keeps serving.
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <string>

#include "codepage.h"
#include "fuzz_check.h"
#include "http_transport.h"
#include "loopback_connect.h"
#include "remote_json.h"
#include "remote_server.h"
#include "tcp_transport.h"

namespace {

using namespace orv::remote;
namespace asio = boost::asio;
namespace http = boost::beast::http;

// The only class the server offers, so each well-formed call ends in one of these three methods.
// Text and JSON come back as they went in, which takes the sender's own content into the answers
// that are checked.
class TEco {
 public:
  std::string Texto(std::string a) { return a; }
  std::int32_t Soma(std::int32_t a, std::int32_t b) { return a + b; }
  boost::json::value updateValor(boost::json::value v) { return v; }
};

// The server is never freed and lives as long as the process. It owns both transports, and the
// other two pointers only borrow them, to ask for their ports.
RemoteServer* g_server = nullptr;
TcpTransport* g_tcp = nullptr;
HttpTransport* g_http = nullptr;

// Each input gets its own connection, so nothing an input leaves half sent reaches the next one.
std::string Exchange(std::uint16_t port, std::string_view bytes) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  orv::test::ConnectLoopback(socket, port);
  const timeval limit{2, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  boost::system::error_code ec;
  // The result is not looked at: a server may answer and close before it has taken all the bytes,
  // and what it sent is still worth checking.
  asio::write(socket, asio::buffer(bytes), ec);
  // Closing only the sending side tells the server that no more input comes, while its answers can
  // still be read.
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  std::string got;
  char buf[4096];
  for (;;) {
    const auto n = socket.read_some(asio::buffer(buf), ec);
    // End of stream arrives as an error too, so a normal close and a failure both end the loop
    // with what was received so far.
    if (ec) break;
    got.append(buf, n);
  }
  return got;
}

// Walks the frames back to back, header and then payload. A tail shorter than a header ends the
// walk without a check.
void CheckFrames(std::string_view got) {
  while (got.size() >= kFrameHeaderBytes) {
    const auto length = DecodeFrameHeader(reinterpret_cast<const unsigned char*>(got.data()));
    if (got.size() < kFrameHeaderBytes + length) return;  // cut short by the time limit
    const auto frame = got.substr(kFrameHeaderBytes, length);
    FUZZ_CHECK(orv::text::isValidUtf8(frame) && ReadJson(frame), "a frame is not UTF-8 JSON");
    got.remove_prefix(kFrameHeaderBytes + length);
  }
}

void CheckAnswers(std::string_view got) {
  while (!got.empty()) {
    http::response_parser<http::string_body> parser;
    // Without eager parsing, put() stops after the header and the body would never be read in this
    // single call.
    parser.eager(true);
    boost::system::error_code ec;
    const auto used = parser.put(asio::buffer(got.data(), got.size()), ec);
    // An answer that is incomplete or does not parse as HTTP ends the walk and is not reported.
    if (ec || !parser.is_done()) return;
    const auto& res = parser.get();
    // A 100 Continue has no body, and empty text would fail the JSON check.
    if (res.result() != http::status::continue_) {
      FUZZ_CHECK(orv::text::isValidUtf8(res.body()) && ReadJson(res.body()), "an answer is not UTF-8 JSON");
    }
    got.remove_prefix(used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ServerSettings settings;
  settings.maxSessions = 64;
  g_server = new RemoteServer(settings);
  g_server->Bind(ClassInfo::Of<TEco>("TEco", {Method("Texto", &TEco::Texto), Method("Soma", &TEco::Soma),
                                              Method("updateValor", &TEco::updateValor)}),
                 LifeCycle::Session);
  g_server->SetAuthenticator([](const Credentials& c) -> std::optional<std::string> {
    if (c.user == "ana" && c.password == "certa") return std::nullopt;
    return "Conexão não Autorizada";
  });
  TcpSettings tcp;
  tcp.address = "127.0.0.1";
  tcp.threads = 2;
  tcp.loginTimeout = tcp.readTimeout = std::chrono::milliseconds(500);
  auto t = std::make_unique<TcpTransport>(*g_server, tcp);
  // The plain pointer is taken before the move, which leaves the unique_ptr empty.
  g_tcp = t.get();
  g_server->AddTransport(std::move(t));
  HttpSettings h;
  h.address = "127.0.0.1";
  h.threads = 2;
  h.waitingTimeout = h.readTimeout = h.keepAliveTimeout = std::chrono::milliseconds(500);
  auto ht = std::make_unique<HttpTransport>(*g_server, h);
  g_http = ht.get();
  g_server->AddTransport(std::move(ht));
  g_server->Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = FuzzText(data + 1, size - 1);
  // Only the lowest bit counts: 3 goes to TCP, 2 to HTTP. The byte itself is not sent.
  if (data[0] & 1) {
    CheckFrames(Exchange(g_tcp->Port(), bytes));
  } else {
    CheckAnswers(Exchange(g_http->Port(), bytes));
  }
  return 0;
}
