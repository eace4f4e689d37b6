/*
 * Serves JSON calls over TCP. The listener runs Serve for a connection: it reads the login frame,
 * opens a session and hands over to ServeCalls, which loops over reading a frame, running Answer
 * and writing the result. ReadFrame and WriteFrame set the connection's one deadline before they
 * wait, and the frame buffers of the connections draw on one shared FrameMemory. A FrameRead value
 * or the `ended` flag tells the loop when to stop. Once a session exists, Serve has to reach its
 * last statement, which closes it.
 */
#include "tcp_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <stdexcept>

#include "frame_buffer.h"
#include "listener.h"
#include "remote_json.h"
#include "rest_handler.h"
#include "safe_text.h"

namespace orv::remote {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
// Errors come back as the first tuple element instead of being thrown, so each read and write
// below has to look at its error code.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view kTooLarge = "Requisição grande demais";
constexpr std::string_view kMalformed = "Requisição malformada";
constexpr std::string_view kNoRoom = "Servidor ocupado";
constexpr std::string_view kFull = "Limite de conexões atingido";
// The authentication frame comes before anyone is known: it may not be large.
constexpr std::size_t kMaxLoginFrameBytes = 64 * 1024;

// Closed stands for a failed read of whatever cause, a passed deadline included, and gets no
// answer. TooLarge and NoRoom leave a peer that can still be told why, through Refuse.
enum class FrameRead { Ok, Closed, TooLarge, NoRoom };

// Gives the payload only; the length header is added by WriteFrame, or by Start for the frame sent
// when the server is full.
std::string ErrorFrame(unsigned status, std::string_view text) {
  return boost::json::serialize(boost::json::object{{"error", ValidUtf8(text)}, {"status", status}});
}

// Null both for a missing member and for one that is not a string, so callers need a single test.
// The pointer leads into the parsed object and dies with it.
const boost::json::string* StringMember(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v ? v->if_string() : nullptr;
}

}  // namespace

std::string EncodeFrameHeader(std::size_t length) {
  if (length > 0xFFFFFFFFu) throw std::length_error("frame longer than 4 GiB");
  std::string h(kFrameHeaderBytes, '\0');
  // Highest byte first, by shifts of 24, 16, 8 and 0: a length of 300 (0x12C) becomes 00 00 01 2C.
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) {
    h[i] = static_cast<char>((length >> (8 * (kFrameHeaderBytes - 1 - i))) & 0xFF);
  }
  return h;
}

// The inverse of EncodeFrameHeader: for 00 00 01 2C, n runs 0, 0, 1, then 256 + 44 = 300. The
// bytes must be unsigned, or one from 0x80 up would be sign-extended. The caller provides
// kFrameHeaderBytes readable bytes.
std::size_t DecodeFrameHeader(const unsigned char* header) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) n = (n << 8) | header[i];
  return n;
}

struct TcpTransport::Impl {
  Impl(RemoteServer& s, TcpSettings t) : server(s), settings(std::move(t)), memory(settings.maxFrameMemory) {}

  asio::awaitable<void> Serve(beast::tcp_stream& stream, Listener::Connection& connection);
  asio::awaitable<void> ServeCalls(beast::tcp_stream& stream, Listener::Connection& connection,
                                   ConnectionDeadline& deadline, const std::shared_ptr<Session>& session);
  // A frame whose first byte may take `wait`; the rest then has readTimeout,
  // or, with `whole`, the same `wait` covers the whole frame.
  asio::awaitable<FrameRead> ReadFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline, FrameBuffer& out,
                                       std::chrono::milliseconds wait, std::size_t limit, bool whole = false);
  // One frame whose payload is the pieces one after the other.
  asio::awaitable<bool> WriteFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline,
                                   std::span<const std::string> payload);
  // Not a coroutine itself: the span points at the caller's string, which has to live until the
  // co_await ends. A temporary in the same co_await expression does.
  asio::awaitable<bool> WriteFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline,
                                   const std::string& payload) {
    return WriteFrame(stream, deadline, std::span<const std::string>(&payload, 1));
  }
  // Answers a frame that could not be read (too large, no room) and reports it.
  asio::awaitable<void> Refuse(beast::tcp_stream& stream, Listener::Connection& connection,
                               ConnectionDeadline& deadline, FrameRead read);
  // The answer frame; `ended` when the session is gone (expired meanwhile).
  // The answer frame's payload, in pieces.
  std::vector<std::string> Answer(const std::shared_ptr<Session>& session, const FrameBuffer& frame, bool& ended);
  RemoteServer::Opened Login(const FrameBuffer& frame);

  RemoteServer& server;
  // Must stay declared before `memory`, whose initializer reads maxFrameMemory from it; members
  // are initialized in declaration order.
  const TcpSettings settings;
  FrameMemory memory;
  Listener listener;
};

asio::awaitable<FrameRead> TcpTransport::Impl::ReadFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline,
                                                         FrameBuffer& out, std::chrono::milliseconds wait,
                                                         std::size_t limit, bool whole) {
  out.Release();
  unsigned char header[kFrameHeaderBytes];
  // The deadline covers all four header bytes. With `whole` it is not set again, so a slow sender
  // cannot gain time by delivering the header first.
  deadline.ExpiresAfter(wait);
  auto [ec, n] = co_await asio::async_read(stream, asio::buffer(header), kTuple);
  if (ec) co_return FrameRead::Closed;
  const std::size_t length = DecodeFrameHeader(header);
  // Checked before a piece is taken, so an oversized announcement costs no frame memory. The
  // payload stays unread in the stream, which therefore cannot be used for another frame.
  if (length > limit) co_return FrameRead::TooLarge;
  if (!whole) deadline.ExpiresAfter(settings.readTimeout);
  // Each piece is filled before the next is asked for. A length of 0 skips the loop and gives Ok
  // with an empty frame, which Login and Answer then have to judge as JSON.
  while (out.Size() < length) {
    const auto room = out.Grow(length);
    if (room.empty()) co_return FrameRead::NoRoom;
    auto [ec2, n2] = co_await asio::async_read(stream, asio::buffer(room.data(), room.size()), kTuple);
    if (ec2) co_return FrameRead::Closed;
  }
  co_return FrameRead::Ok;
}

asio::awaitable<bool> TcpTransport::Impl::WriteFrame(beast::tcp_stream& stream, ConnectionDeadline& deadline,
                                                     std::span<const std::string> payload) {
  // The header needs the total before the first byte goes out, so the pieces are summed first and
  // then sent in one gathered write without being joined.
  std::size_t size = 0;
  for (const auto& piece : payload) size += piece.size();
  const std::string header = EncodeFrameHeader(size);
  // These buffers only point at the header and the pieces. The header is a local kept in the
  // coroutine's frame until the write ends; the pieces are the caller's to keep alive.
  std::vector<asio::const_buffer> buffers{asio::buffer(header)};
  for (const auto& piece : payload) buffers.push_back(asio::buffer(piece));
  deadline.ExpiresAfter(settings.readTimeout);
  auto [ec, n] = co_await asio::async_write(stream, buffers, kTuple);
  co_return !ec;
}

asio::awaitable<void> TcpTransport::Impl::Refuse(beast::tcp_stream& stream, Listener::Connection& connection,
                                                 ConnectionDeadline& deadline, FrameRead read) {
  // Whatever is not TooLarge is answered as NoRoom, so Closed must not be passed in. Callers end
  // the connection afterwards, because the refused frame's remaining bytes may still be in the
  // stream.
  const bool tooLarge = read == FrameRead::TooLarge;
  const unsigned status = tooLarge ? 413u : 503u;
  const auto text = tooLarge ? kTooLarge : kNoRoom;
  co_await listener.Blocking(connection, [&] { server.ReportError(text); });
  co_await WriteFrame(stream, deadline, ErrorFrame(status, text));
}

std::vector<std::string> TcpTransport::Impl::Answer(const std::shared_ptr<Session>& session,
                                                   const FrameBuffer& frame, bool& ended) {
  const auto json = ReadJson(frame.Pieces());
  // Each lookup passes a null on, so the one test below catches unreadable JSON, a top level that
  // is no object and names that are missing or not strings. Missing "args" means a call without
  // arguments; "args" of another type than array is malformed.
  const auto* call = json ? json->if_object() : nullptr;
  const auto* cls = call ? StringMember(*call, "class") : nullptr;
  const auto* method = call ? StringMember(*call, "method") : nullptr;
  const auto* args = call ? call->if_contains("args") : nullptr;
  if (!cls || !method || (args && !args->is_array())) {
    server.ReportError(kMalformed);
    return {ErrorFrame(400, kMalformed)};
  }
  std::vector<Argument> arguments;
  if (args) {
    for (const auto& a : args->get_array()) arguments.emplace_back(a);
  }
  // A call the session may not make is refused; the connection stays, so the
  // client may still log in.
  if (auto refusal = server.Authorize(*session, *cls, *method)) return {ErrorFrame(401, *refusal)};
  auto result = server.Call(session, *cls, *method, std::move(arguments));
  // Set before the error return, so the caller still gets its error frame and ServeCalls closes
  // only after writing it. Other failures, and the refusal by Authorize above, leave `ended` false
  // and the connection open.
  ended = result.status == CallStatus::Unauthorized || result.status == CallStatus::Unavailable;
  if (result.status != CallStatus::Ok) {
    return {ErrorFrame(static_cast<unsigned>(HttpStatus(result.status)), result.error)};
  }
  return AnswerParts(result);
}

RemoteServer::Opened TcpTransport::Impl::Login(const FrameBuffer& frame) {
  const auto json = ReadJson(frame.Pieces());
  const auto* login = json ? json->if_object() : nullptr;
  const auto* user = login ? StringMember(*login, "user") : nullptr;
  const auto* password = login ? StringMember(*login, "password") : nullptr;
  // A null session is how failure is told: Serve sends the status and text in an error frame and
  // ends the connection.
  if (!user || !password) {
    server.ReportError(kMalformed);
    return {nullptr, CallStatus::BadArguments, std::string(kMalformed)};
  }
  const auto* device = StringMember(*login, "device");  // the key the caller's device brought, if any
  return server.OpenSession({std::string(*user), std::string(*password), "tcp", {}, device ? std::string(*device) : ""},
                            RemoteServer::Holder::Connection);
}

asio::awaitable<void> TcpTransport::Impl::ServeCalls(beast::tcp_stream& stream, Listener::Connection& connection,
                                                     ConnectionDeadline& deadline,
                                                     const std::shared_ptr<Session>& session) {
  FrameBuffer frame(memory);
  // Until the session logs in, the connection waits as an unauthenticated one
  // does, for userLoginTimeout at most.
  const auto loginBy = std::chrono::steady_clock::now() + settings.userLoginTimeout;
  // Kept here so that the server is asked again only until the first yes.
  bool loggedIn = server.LoggedIn(*session);
  for (;;) {
    auto wait = settings.idleTimeout;
    if (!loggedIn) {
      connection.Waiting(true);
      // loginBy is fixed before the loop, so calls made meanwhile do not extend it: with 60 s
      // allowed and 45.2 s gone, 14,800 ms are left. Rounding up keeps a last fraction of a
      // millisecond from becoming 0, and the clamp turns a passed deadline into 0 and never
      // exceeds idleTimeout.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(loginBy - std::chrono::steady_clock::now());
      wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    const auto read = co_await ReadFrame(stream, deadline, frame, wait, settings.maxFrameBytes);
    // Cleared before the call runs, so a connection whose call is in progress does not count as
    // waiting.
    connection.Waiting(false);
    if (read == FrameRead::Closed) co_return;
    // Lives until the end of this pass, and so spans both the call and the writing of its answer.
    Listener::Request request(listener);
    if (read != FrameRead::Ok) {
      // Gives back what was read so far before the refusal is written, since a slow peer can hold
      // that write up to readTimeout.
      frame.Release();
      co_await Refuse(stream, connection, deadline, read);
      co_return;
    }
    bool ended = false;
    // The second function supplies the answer for a call that was not started in time. Both the
    // frame and `ended` are captured by reference; they are locals of this coroutine and outlast
    // the wait.
    const auto answer = co_await listener.Started(
        connection, deadline, [&] { return Answer(session, frame, ended); },
        [] { return std::vector<std::string>{ErrorFrame(503, kNotStartedLate)}; });
    frame.Release();
    if (!answer) co_return;
    // Asked after the call, because that call may have been the one that logged the session in.
    loggedIn = loggedIn || server.LoggedIn(*session);
    if (listener.CallerGone(connection) || !co_await WriteFrame(stream, deadline, *answer)) {
      listener.ReportDropped(connection);
      co_return;
    }
    if (ended) co_return;
  }
}

// Each co_return in the try block comes before `session` is set. One added after that point would
// skip CloseSession at the end; leaving by fall-through or by an exception reaches it.
asio::awaitable<void> TcpTransport::Impl::Serve(beast::tcp_stream& stream, Listener::Connection& connection) {
  std::shared_ptr<Session> session;
  try {
    // A peer that vanished without closing is noticed even between calls.
    stream.socket().set_option(tcp::socket::keep_alive(true));
    ConnectionDeadline deadline(stream);
    std::optional<Listener::Request> request;
    {
      // The buffer lives only in this block, so the login frame is gone before the calls are
      // served.
      FrameBuffer frame(memory);
      const auto read = co_await ReadFrame(stream, deadline, frame, settings.loginTimeout,
                                           std::min(settings.maxFrameBytes, kMaxLoginFrameBytes), true);
      if (read == FrameRead::Closed) co_return;
      // Made only once a frame has arrived, yet declared outside the block so that it lasts until
      // the login's answer is written. It is reset before ServeCalls, which makes one for each
      // call.
      request.emplace(listener);
      if (read != FrameRead::Ok) {
        co_await Refuse(stream, connection, deadline, read);
        co_return;
      }
      auto started = co_await listener.Started(connection, deadline, [&] { return Login(frame); }, [] {
        return RemoteServer::Opened{nullptr, CallStatus::Unavailable, std::string(kNotStartedLate)};
      });
      if (!started) co_return;
      auto& opened = *started;
      if (!opened.session) {
        co_await WriteFrame(stream, deadline,
                            ErrorFrame(static_cast<unsigned>(HttpStatus(opened.status)), opened.error));
        co_return;
      }
      session = std::move(opened.session);
    }
    // Still waiting, in its place, until the session logs in.
    if (server.LoggedIn(*session)) connection.Waiting(false);
    const bool answered = co_await WriteFrame(stream, deadline, R"({"result":[true]})");
    request.reset();
    if (answered) co_await ServeCalls(stream, connection, deadline, session);
  } catch (const std::exception& e) {
    server.ReportError(e.what());
  }
  // The peer may have closed already, so a failing shutdown is expected and its error dropped.
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  // Freeing the session's instances may take time (a table class closes its database connection).
  if (session) co_await listener.Blocking(connection, [&] { server.CloseSession(*session); });
}

TcpTransport::TcpTransport(RemoteServer& server, TcpSettings settings)
    : impl_(std::make_unique<Impl>(server, std::move(settings))) {}

// Stops the listener while impl_ still exists: the functions given to it in Start hold a raw
// pointer to it.
TcpTransport::~TcpTransport() { Stop(); }

void TcpTransport::Start() {
  const auto& t = impl_->settings;
  // Encoded once, header and payload together, so that the listener can send it as plain bytes
  // without knowing the frame format.
  const auto full = ErrorFrame(503, kFull);
  impl_->listener.Start(
      ListenerSettingsOf("TCP", t, EncodeFrameHeader(full.size()) + full, std::string(kFull)),
      [impl = impl_.get()](beast::tcp_stream& s, Listener::Connection& c) { return impl->Serve(s, c); },
      [impl = impl_.get()](const std::string& text) { impl->server.ReportError(text); });
}

void TcpTransport::Drain(std::chrono::steady_clock::time_point deadline) { impl_->listener.Drain(deadline); }

void TcpTransport::Stop() { impl_->listener.Stop(); }

std::uint16_t TcpTransport::Port() const { return impl_->listener.Port(); }

std::size_t TcpTransport::QueuedCalls() const { return impl_->listener.Queued(); }

std::size_t TcpTransport::FrameMemoryUsed() const { return impl_->memory.Used(); }

}  // namespace orv::remote
