/*
 * Serves HTTP or HTTPS on loopback with one thread that accepts and one thread per connection that
 * reads, records and answers in a loop. Each request is recorded before its answer is chosen: the
 * overrider is asked first, then the responder, then the script under the route's key or the path,
 * and last the fallback. The answer may then wait for a release or a delay before it is written,
 * sent raw or dropped. One mutex guards the script, the records and the hold flags, and callbacks
 * run outside it. The destructor stops accepting before it wakes and joins the connection threads.
 */
#include "http_test_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <deque>
#include <list>

namespace orv::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return v;
  return {};
}

// The value lies between the blank line after the part's headers and the next CRLF followed by two
// dashes: name="id", a blank line, 42, CRLF--b gives 42. With no such end the rest of the body is
// returned.
std::string RecordedRequest::formField(std::string_view name) const {
  const std::string mark = "name=\"" + std::string(name) + "\"";
  const auto at = body.find(mark);
  if (at == std::string::npos) return {};
  const auto headersEnd = body.find("\r\n\r\n", at);
  if (headersEnd == std::string::npos) return {};
  const auto start = headersEnd + 4;
  const auto end = body.find("\r\n--", start);
  return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct HttpTestServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::unique_ptr<ssl::context> tls;

  mutable std::mutex mutex;
  std::condition_variable released;
  std::condition_variable arrived;  // a request was recorded
  bool releasedFlag = false;
  std::optional<std::size_t> holdAt;  // the number of the request held
  bool holdingNow = false;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, std::deque<FakeReply>> script;
  FakeReply fallback{404, "{}"};
  std::function<std::string(const RecordedRequest&)> router;
  std::function<std::optional<FakeReply>(const RecordedRequest&)> responder;
  std::function<std::optional<FakeReply>(const RecordedRequest&)> overrider;
  std::vector<RecordedRequest> requests;
  int connections = 0;
  std::list<std::thread> workers;
  std::vector<std::shared_ptr<tcp::socket>> sockets;  // to shut down at the end

  FakeReply next(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = script.find({method, path});
    if (it == script.end() || it->second.empty()) return fallback;
    FakeReply r = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return r;
  }

  // Waits for the reply's delay or hold; false when the server is stopping.
  bool wait(const FakeReply& r) {
    std::unique_lock lock(mutex);
    // Only stopping cuts a delay short; release() wakes this wait but does not end it.
    if (r.delay.count() > 0) released.wait_for(lock, r.delay, [&] { return stopping; });
    if (r.hold) released.wait(lock, [&] { return releasedFlag || stopping; });
    return !stopping;
  }

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // closed
      // The worker and the sockets list share the socket, so the destructor can shut it down under
      // a read that blocks the worker.
      auto shared = std::make_shared<tcp::socket>(std::move(socket));
      std::lock_guard lock(mutex);
      ++connections;
      sockets.push_back(shared);
      workers.emplace_back([this, shared] {
        if (tls) {
          ssl::stream<tcp::socket&> stream(*shared, *tls);
          beast::error_code hec;
          stream.handshake(ssl::stream_base::server, hec);
          if (!hec) serve(stream);
        } else {
          serve(*shared);
        }
        beast::error_code sec;
        shared->shutdown(tcp::socket::shutdown_both, sec);
      });
      // Takes the next connection; once the acceptor is closed the handler returns before this,
      // and io.run() ends for want of work.
      accept();
    });
  }

  template <class Stream>
  void serve(Stream& stream) {
    // Kept across requests, as a read may take in bytes of the next request too.
    beast::flat_buffer buffer;
    for (;;) {
      beast::error_code ec;
      http::request<http::string_body> request;
      http::read(stream, buffer, request, ec);
      if (ec) return;
      RecordedRequest rec;
      rec.method = std::string(request.method_string());
      rec.target = std::string(request.target());
      const auto q = rec.target.find('?');
      rec.path = rec.target.substr(0, q);
      rec.query = q == std::string::npos ? std::string() : rec.target.substr(q + 1);
      for (const auto& f : request) rec.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      rec.body = request.body();
      // Copied under the lock and called after it, so a callback may use the server's own methods,
      // which take the same non-recursive mutex.
      std::function<std::string(const RecordedRequest&)> route;
      std::function<std::optional<FakeReply>(const RecordedRequest&)> respond, override;
      bool held = false;
      {
        std::lock_guard lock(mutex);
        // The size before the push is this request's number, counted from 0 over all connections.
        held = holdAt && *holdAt == requests.size();
        requests.push_back(rec);
        route = router;
        respond = responder;
        override = overrider;
      }
      arrived.notify_all();
      std::optional<FakeReply> computed = override ? override(rec) : std::nullopt;
      if (!computed && respond) computed = respond(rec);
      // next() runs only when no callback answered, so a computed answer uses up no scripted one.
      const FakeReply reply = computed ? std::move(*computed) : next(rec.method, route ? route(rec) : rec.path);
      if (held) {
        std::unique_lock lock(mutex);
        holdingNow = true;
        // Waits for releaseHeld() or the end; release() leaves holdingNow alone and does not free
        // it.
        released.wait(lock, [&] { return !holdingNow || stopping; });
        if (stopping) return;
      }
      if (!wait(reply) || reply.drop) return;
      if (!reply.raw.empty()) {
        asio::write(stream, asio::buffer(reply.raw), ec);
        return;
      }
      http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
      response.set(http::field::content_type, reply.contentType);
      // set() replaces: a reply header named Content-Type wins over contentType, and of two with
      // one name the last stays.
      for (const auto& [n, v] : reply.headers) response.set(n, v);
      response.body() = reply.body;
      response.keep_alive(request.keep_alive());
      // Writes Content-Length from the body, so it comes after the body is set; a kept-alive
      // client needs it to find the end.
      response.prepare_payload();
      http::write(stream, response, ec);
      if (ec || !request.keep_alive()) return;
    }
  }
};

HttpTestServer::HttpTestServer() : impl_(std::make_shared<Impl>()) { start(); }

HttpTestServer::HttpTestServer(Tls tlsOptions) : impl_(std::make_shared<Impl>()) {
  certs_ = MakeTestCertificates(tlsOptions.folder);
  // Set before start(), since connection threads read tls without the lock.
  impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
  impl_->tls->use_certificate_chain_file(certs_.certFile);
  impl_->tls->use_private_key_file(certs_.keyFile, ssl::context::pem);
  start();
}

HttpTestServer::HttpTestServer(int status, std::string body) : impl_(std::make_shared<Impl>()) {
  impl_->fallback = FakeReply{status, std::move(body)};
  start();
}

void HttpTestServer::start() {
  port_ = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts: io.run() returns at once when it has no work.
  impl_->accept();
  thread_ = std::thread([impl = impl_] { impl->io.run(); });
}

HttpTestServer::~HttpTestServer() {
  asio::post(impl_->io, [impl = impl_] {
    beast::error_code ec;
    impl->acceptor.close(ec);
  });
  // After this join no handler can add a socket or worker, so the lists below are complete.
  thread_.join();
  std::list<std::thread> workers;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    for (auto& s : impl_->sockets) {
      beast::error_code ec;
      s->shutdown(tcp::socket::shutdown_both, ec);
    }
    // Taken out so the joins run without the mutex, which a waiting worker must take again to see
    // stopping and leave.
    workers.swap(impl_->workers);
  }
  impl_->released.notify_all();
  for (auto& w : workers) w.join();
}

// A reply added while an earlier one repeats comes after that one goes out once more: A served
// twice, then B added, gives A, B, B.
void HttpTestServer::on(std::string method, std::string path, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->script[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void HttpTestServer::setDefault(FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(reply);
}

void HttpTestServer::routeBy(std::function<std::string(const RecordedRequest&)> key) {
  std::lock_guard lock(impl_->mutex);
  impl_->router = std::move(key);
}

void HttpTestServer::respondWith(std::function<std::optional<FakeReply>(const RecordedRequest&)> responder) {
  std::lock_guard lock(impl_->mutex);
  impl_->responder = std::move(responder);
}

void HttpTestServer::answerFirst(std::function<std::optional<FakeReply>(const RecordedRequest&)> overrider) {
  std::lock_guard lock(impl_->mutex);
  impl_->overrider = std::move(overrider);
}

void HttpTestServer::holdRequestAt(std::size_t ANumber) {
  std::lock_guard lock(impl_->mutex);
  impl_->holdAt = ANumber;
}

bool HttpTestServer::holding() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->holdingNow;
}

void HttpTestServer::releaseHeld() {
  {
    std::lock_guard lock(impl_->mutex);
    // Also calls off a hold whose request has not arrived yet.
    impl_->holdAt.reset();
    impl_->holdingNow = false;
  }
  impl_->released.notify_all();
}

void HttpTestServer::release() {
  {
    std::lock_guard lock(impl_->mutex);
    // The flag stays set, so later held replies pass at once until holdAgain().
    impl_->releasedFlag = true;
  }
  impl_->released.notify_all();
}

void HttpTestServer::holdAgain() {
  std::lock_guard lock(impl_->mutex);
  impl_->releasedFlag = false;
}

std::string HttpTestServer::baseUrl() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> HttpTestServer::targets() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  for (const auto& r : impl_->requests) out.push_back(r.target);
  return out;
}

bool HttpTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // Counts from the server's start, so requests already recorded satisfy it at once.
  return impl_->arrived.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int HttpTestServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

}  // namespace orv::test
