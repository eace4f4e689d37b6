#include "smtp_test_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <mutex>
#include <thread>

namespace orv::test {
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

// "<a@b>" in "MAIL FROM:<a@b> SIZE=10"
std::string PathOf(std::string_view line) {
  const auto lt = line.find('<');
  const auto gt = line.find('>', lt == std::string_view::npos ? 0 : lt);
  if (lt == std::string_view::npos || gt == std::string_view::npos) return {};
  return std::string(line.substr(lt + 1, gt - lt - 1));
}

}  // namespace

std::string DecodeBase64(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;  // padding, line breaks
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\r') {
      i += 2;  // soft line break "=\r\n"
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      i += 1;
    } else if (i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

std::string DecodeHeaderWords(std::string_view value) {
  constexpr std::string_view kStart = "=?UTF-8?B?";
  std::string out;
  std::size_t pos = 0;
  while ((pos = value.find(kStart, pos)) != std::string_view::npos) {
    const auto end = value.find("?=", pos + kStart.size());
    if (end == std::string_view::npos) break;
    out += DecodeBase64(value.substr(pos + kStart.size(), end - pos - kStart.size()));
    pos = end + 2;
  }
  return out;
}

std::string HeaderValue(std::string_view message, std::string_view name) {
  const std::string key = Upper(name) + ":";
  std::size_t at = 0;
  while (at < message.size()) {
    auto eol = message.find("\r\n", at);
    if (eol == std::string_view::npos) eol = message.size();
    if (eol == at) break;  // the blank line that ends the headers
    if (Upper(message.substr(at, key.size())) == key) {
      std::string value(message.substr(at + key.size(), eol - at - key.size()));
      // continuation lines begin with a blank
      while (eol + 2 < message.size() && (message[eol + 2] == ' ' || message[eol + 2] == '\t')) {
        const auto next = message.find("\r\n", eol + 2);
        value += message.substr(eol + 2, (next == std::string_view::npos ? message.size() : next) - eol - 2);
        eol = next == std::string_view::npos ? message.size() : next;
      }
      const auto first = value.find_first_not_of(" \t");
      return first == std::string::npos ? std::string() : value.substr(first);
    }
    at = eol + 2;
  }
  return {};
}

struct SmtpTestServer::Impl {
  SmtpServerOptions options;
  ssl::context tls{ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::vector<SmtpCommand> commands;
  std::vector<SmtpReceivedMessage> messages;
  std::vector<std::string> dropped;
  int connections = 0;
  int mailFroms = 0;  // MAIL FROM commands over every connection
  std::atomic<bool> stalled{false};
  std::atomic<bool> peerClosed{false};
  std::string afterStall;
  tcp::socket filler{io};  // fills the backlog of a server that never accepts

  explicit Impl(SmtpServerOptions o);
  awaitable<void> Accept();
};

namespace {

using Stall = SmtpServerOptions::Stall;

class Session {
 public:
  Session(SmtpTestServer::Impl& server, tcp::socket socket)
      : server_(server), options_(server.options), stream_(std::move(socket), server.tls) {}

  awaitable<void> Run() {
    try {
      if (options_.stall == Stall::Greeting) co_await Hang();
      if (options_.security == SmtpServerOptions::Security::ImplicitTls) {
        if (options_.stall == Stall::TlsHandshake) co_await Hang();
        co_await stream_.async_handshake(ssl::stream_base::server, use_awaitable);
        tls_ = true;
      }
      if (!options_.greetingReply.empty()) {
        co_await Write(options_.greetingReply + "\r\n");
        co_return;  // the connection closes with the session
      }
      co_await Write("220 localhost ESMTP test server\r\n");
      while (co_await Handle(co_await ReadLine())) {
      }
    } catch (const std::exception&) {
      // the client went away or the handshake failed; the test looks at what was recorded
    }
  }

 private:
  awaitable<std::string> ReadLine() {
    const std::size_t n =
        tls_ ? co_await asio::async_read_until(stream_, asio::dynamic_buffer(buffer_), "\r\n", use_awaitable)
             : co_await asio::async_read_until(stream_.next_layer(), asio::dynamic_buffer(buffer_), "\r\n",
                                               use_awaitable);
    std::string line = buffer_.substr(0, n - 2);
    buffer_.erase(0, n);
    co_return line;
  }

  awaitable<void> Write(std::string text) {
    if (tls_)
      co_await asio::async_write(stream_, asio::buffer(text), use_awaitable);
    else
      co_await asio::async_write(stream_.next_layer(), asio::buffer(text), use_awaitable);
  }

  // Says nothing more, until the server goes away. It still reads what comes
  // (keeping it apart) and sees the client close, unless it stops reading too.
  awaitable<void> Hang(bool reading = true) {
    server_.stalled = true;
    if (!reading) {
      asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(24));
      co_await never.async_wait(use_awaitable);
    }
    try {
      for (char chunk[4096];;) {
        const std::size_t n = tls_ ? co_await stream_.async_read_some(asio::buffer(chunk), use_awaitable)
                                   : co_await stream_.next_layer().async_read_some(asio::buffer(chunk), use_awaitable);
        std::lock_guard lock(server_.mutex);
        server_.afterStall.append(chunk, n);
      }
    } catch (const std::exception&) {
    }
    server_.peerClosed = true;
    asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(24));
    co_await never.async_wait(use_awaitable);
  }

  // Reads dropAfterBytes of what comes (less when the final dot comes
  // first), keeps them, then closes with a reset (no linger).
  awaitable<void> Drop() {
    std::string read = std::move(buffer_);
    buffer_.clear();
    while (read.size() < options_.dropAfterBytes && read.find("\r\n.\r\n") == std::string::npos) {
      char chunk[4096];
      const auto want = asio::buffer(chunk, std::min(sizeof chunk, options_.dropAfterBytes - read.size()));
      const std::size_t n = tls_ ? co_await stream_.async_read_some(want, use_awaitable)
                                 : co_await stream_.next_layer().async_read_some(want, use_awaitable);
      read.append(chunk, n);
    }
    {
      std::lock_guard lock(server_.mutex);
      server_.dropped.push_back(std::move(read));
    }
    server_.stalled = true;
    stream_.next_layer().set_option(asio::socket_base::linger(true, 0));
    stream_.next_layer().close();
  }

  // False when the session ends.
  awaitable<bool> Handle(std::string line) {
    {
      std::lock_guard lock(server_.mutex);
      server_.commands.push_back({line, tls_});
    }
    const std::string upper = Upper(line);
    const std::string verb = upper.substr(0, upper.find(' '));
    if (options_.stall == Stall::Command && verb == Upper(options_.stallVerb)) co_await Hang();
    if (verb == "EHLO" || verb == "HELO") {
      std::string reply = "250-localhost\r\n";
      if (options_.security == SmtpServerOptions::Security::StartTls && !tls_) reply += "250-STARTTLS\r\n";
      if (!options_.authMechanisms.empty()) {
        reply += "250-AUTH";
        for (const auto& m : options_.authMechanisms) reply += " " + m;
        reply += "\r\n";
      }
      co_await Write(reply + "250 8BITMIME\r\n");
    } else if (verb == "STARTTLS") {
      if (options_.security != SmtpServerOptions::Security::StartTls || tls_) {
        co_await Write("502 5.5.1 STARTTLS not offered\r\n");
      } else if (options_.refuseStartTls) {
        co_await Write("454 4.7.0 TLS not available\r\n");
      } else {
        co_await Write("220 2.0.0 Ready to start TLS\r\n");
        buffer_.clear();  // nothing sent before the handshake counts
        if (options_.stall == Stall::TlsHandshake) co_await Hang();
        co_await stream_.async_handshake(ssl::stream_base::server, use_awaitable);
        tls_ = true;
        Reset();
        authUser_.clear();
        authMechanism_.clear();
      }
    } else if (verb == "AUTH") {
      co_await Authenticate(line);
    } else if (verb == "MAIL") {
      if (options_.requireAuth && authUser_.empty()) {
        co_await Write("530 5.7.0 Authentication required\r\n");
      } else if (!options_.mailFromReply.empty() && RepliesToThisMailFrom()) {
        co_await Write(options_.mailFromReply + "\r\n");
        if (options_.mailFromReply.starts_with("421")) co_return false;
      } else {
        Reset();
        mailFrom_ = PathOf(line);
        co_await Write("250 2.1.0 OK\r\n");
      }
    } else if (verb == "RCPT") {
      const std::string to = PathOf(line);
      const auto& refused = options_.refusedRecipients;
      const auto& full = options_.fullMailboxes;
      if (std::find(refused.begin(), refused.end(), to) != refused.end()) {
        co_await Write("550 5.1.1 <" + to + ">: Recipient address rejected\r\n");
      } else if (std::find(full.begin(), full.end(), to) != full.end()) {
        co_await Write("452 4.2.2 <" + to + ">: Mailbox full\r\n");
      } else {
        recipients_.push_back(to);
        co_await Write("250 2.1.5 OK\r\n");
      }
    } else if (verb == "DATA") {
      if (recipients_.empty()) {
        co_await Write("554 5.5.1 No valid recipients\r\n");
      } else if (!options_.dataReply.empty() && RepliesTo(recipients_)) {
        co_await Write(options_.dataReply + "\r\n");
        if (options_.dataReply.starts_with("421")) co_return false;
      } else {
        co_await Write("354 End data with <CR><LF>.<CR><LF>\r\n");
        // a server that hangs here: the client's data piles up unread
        if (options_.stall == Stall::Message) co_await Hang(false);
        if (options_.stall == Stall::DropInMessage) {
          co_await Drop();
          co_return false;
        }
        std::string data = co_await ReceiveData();
        const bool endsAfterDot = options_.stall == Stall::FinalDot || options_.stall == Stall::ResetAfterDot ||
                                  options_.stall == Stall::CloseAfterDot;
        const std::string finalDot = RepliesTo(recipients_) ? options_.finalDotReply : "250 2.0.0 OK queued";
        // a server that ends the session after the dot has kept the message
        if (endsAfterDot || finalDot.starts_with('2')) Keep(std::move(data));
        if (options_.stall == Stall::FinalDot) co_await Hang();
        if (options_.stall == Stall::ResetAfterDot || options_.stall == Stall::CloseAfterDot) {
          server_.stalled = true;
          if (options_.stall == Stall::ResetAfterDot)
            stream_.next_layer().set_option(asio::socket_base::linger(true, 0));
          stream_.next_layer().close();
          co_return false;
        }
        co_await Write(finalDot + "\r\n");
        if (finalDot.starts_with("421")) co_return false;
        Reset();
      }
    } else if (verb == "RSET") {
      Reset();
      co_await Write("250 2.0.0 OK\r\n");
    } else if (verb == "NOOP") {
      co_await Write("250 2.0.0 OK\r\n");
    } else if (verb == "QUIT") {
      co_await Write("221 2.0.0 Bye\r\n");
      co_return false;
    } else {
      co_await Write("502 5.5.2 Command not recognized\r\n");
    }
    co_return true;
  }

  awaitable<void> Authenticate(const std::string& line) {
    std::string mechanism, initial;
    {
      const std::string args = line.size() > 5 ? line.substr(5) : std::string();
      const auto blank = args.find(' ');
      mechanism = Upper(args.substr(0, blank));
      if (blank != std::string::npos) initial = args.substr(blank + 1);
    }
    const auto& offered = options_.authMechanisms;
    if (std::find(offered.begin(), offered.end(), mechanism) == offered.end()) {
      co_await Write("504 5.5.4 Unrecognized authentication type\r\n");
      co_return;
    }
    std::string user, password;
    if (mechanism == "PLAIN") {
      if (initial.empty() || initial == "=") {
        co_await Write("334 \r\n");
        initial = co_await ReadLine();
      }
      const std::string decoded = DecodeBase64(initial);  // authzid \0 user \0 password
      const auto first = decoded.find('\0');
      const auto second = decoded.find('\0', first == std::string::npos ? 0 : first + 1);
      if (first != std::string::npos && second != std::string::npos) {
        user = decoded.substr(first + 1, second - first - 1);
        password = decoded.substr(second + 1);
      }
    } else {  // LOGIN
      if (initial.empty()) {
        co_await Write("334 VXNlcm5hbWU6\r\n");
        initial = co_await ReadLine();
      }
      user = DecodeBase64(initial);
      co_await Write("334 UGFzc3dvcmQ6\r\n");
      password = DecodeBase64(co_await ReadLine());
    }
    if (user == options_.user && password == options_.password) {
      authUser_ = user;
      authMechanism_ = mechanism;
      co_await Write("235 2.7.0 Authentication successful\r\n");
    } else {
      co_await Write(options_.authFailureReply + "\r\n");
    }
  }

  // The message up to its final dot, dot-unstuffed.
  awaitable<std::string> ReceiveData() {
    std::string data;
    for (;;) {
      std::string line = co_await ReadLine();
      if (line == ".") break;
      if (!line.empty() && line[0] == '.') line.erase(0, 1);
      data += line + "\r\n";
    }
    co_return data;
  }

  void Keep(std::string data) {
    std::lock_guard lock(server_.mutex);
    server_.messages.push_back({mailFrom_, recipients_, std::move(data), tls_, authUser_, authMechanism_});
  }

  // Whether mailFromReply answers this MAIL FROM (counted here).
  bool RepliesToThisMailFrom() {
    std::lock_guard lock(server_.mutex);
    const int n = ++server_.mailFroms;
    return options_.mailFromReplyEvery <= 0 || n % options_.mailFromReplyEvery == 0;
  }

  // Whether dataReply and finalDotReply answer a message to these recipients.
  bool RepliesTo(const std::vector<std::string>& recipients) const {
    const auto& to = options_.messageRepliesTo;
    return to.empty() || std::any_of(recipients.begin(), recipients.end(), [&](const std::string& r) {
             return std::find(to.begin(), to.end(), r) != to.end();
           });
  }

  void Reset() {
    mailFrom_.clear();
    recipients_.clear();
  }

  SmtpTestServer::Impl& server_;
  const SmtpServerOptions& options_;
  ssl::stream<tcp::socket> stream_;
  bool tls_ = false;
  std::string buffer_;
  std::string authUser_, authMechanism_;
  std::string mailFrom_;
  std::vector<std::string> recipients_;
};

awaitable<void> RunSession(SmtpTestServer::Impl& server, tcp::socket socket) {
  Session session(server, std::move(socket));
  co_await session.Run();
}

}  // namespace

SmtpTestServer::Impl::Impl(SmtpServerOptions o) : options(std::move(o)) {
  if (!options.certFile.empty()) {
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
    tls.use_certificate_chain_file(options.certFile);
    tls.use_private_key_file(options.keyFile, ssl::context::pem);
  }
  const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(loopback.protocol());
  acceptor.bind(loopback);
  acceptor.listen(options.stall == SmtpServerOptions::Stall::Accept ? 0 : asio::socket_base::max_listen_connections);
  port = acceptor.local_endpoint().port();
}

awaitable<void> SmtpTestServer::Impl::Accept() {
  for (;;) {
    tcp::socket socket = co_await acceptor.async_accept(use_awaitable);
    {
      std::lock_guard lock(mutex);
      ++connections;
    }
    asio::co_spawn(io, RunSession(*this, std::move(socket)), asio::detached);
  }
}

SmtpTestServer::SmtpTestServer(SmtpServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  if (impl_->options.stall == SmtpServerOptions::Stall::Accept) {
    // Nothing is accepted: one connection fills the backlog, so the next
    // one's SYN goes unanswered.
    impl_->filler.connect(impl_->acceptor.local_endpoint());
    impl_->stalled = true;
  } else {
    asio::co_spawn(impl_->io, impl_->Accept(), asio::detached);
  }
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

SmtpTestServer::~SmtpTestServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t SmtpTestServer::port() const { return impl_->port; }

std::vector<SmtpCommand> SmtpTestServer::commands() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->commands;
}

std::vector<SmtpReceivedMessage> SmtpTestServer::messages() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->messages;
}

std::vector<std::string> SmtpTestServer::droppedMessages() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dropped;
}

bool SmtpTestServer::stalled() const { return impl_->stalled.load(); }

bool SmtpTestServer::closedAfterStall() const { return impl_->peerClosed.load(); }

std::string SmtpTestServer::receivedAfterStall() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->afterStall;
}

int SmtpTestServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

}  // namespace orv::test
