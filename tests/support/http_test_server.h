#pragma once
// A scripted HTTP(S) server on 127.0.0.1 and a port the system picks,
// standing for an outside platform: answers are scripted per method and path,
// every request is recorded (method, path, query, headers, body), and an
// answer can be held back, delayed, dropped (the connection closed without an
// answer), malformed or non-ASCII. Connections are kept alive; each runs on a
// thread of its own, so a held answer never blocks another connection.
// Everything stops with the object.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "test_certificate.h"

namespace orv::test {

struct FakeReply {
  FakeReply(int status = 200, std::string body = {}) : status(status), body(std::move(body)) {}
  static FakeReply Dropped() {
    FakeReply r;
    r.drop = true;
    return r;
  }
  // These bytes exactly, as the whole answer (a malformed status line, a header
  // with a stray byte), then the connection is closed.
  static FakeReply Raw(std::string bytes) {
    FakeReply r;
    r.raw = std::move(bytes);
    return r;
  }
  static FakeReply Held() {
    FakeReply r;
    r.hold = true;
    return r;
  }

  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // waited before answering
  bool hold = false;                   // wait for Release() (or the end) first
  bool drop = false;                   // close the connection instead of answering
  std::string raw;                     // when set, sent as is in place of an answer
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string query;   // without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name (any case), or empty.
  std::string header(std::string_view name) const;
  // The value of a field of a multipart form body, or empty.
  std::string formField(std::string_view name) const;
};

class HttpTestServer {
 public:
  // Plain HTTP; requests not scripted get 404 with an empty JSON object.
  HttpTestServer();
  // HTTPS with the certificate made in folder (trust certs().caFile).
  struct Tls {
    std::string folder;
  };
  explicit HttpTestServer(Tls tls);
  // Every request gets this one answer.
  HttpTestServer(int status, std::string body);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Answers for method and path (without the query). Several answers for one
  // key are given in turn; the last one then repeats.
  void on(std::string method, std::string path, FakeReply reply);
  void setDefault(FakeReply reply);
  // Looks answers up by the key this gives for a request instead of its path
  // (the operation a SOAP body names); requests are recorded as received.
  void routeBy(std::function<std::string(const RecordedRequest&)> key);
  // Answers computed from the request (a fake that keeps state of its own);
  // a request it gives no answer for gets the scripted one. Called on the
  // connection's thread, one request at a time per connection.
  void respondWith(std::function<std::optional<FakeReply>(const RecordedRequest&)> responder);
  // Answers put before the responder's and the scripted ones (a refusal of
  // every request a scenario sets over a fake that keeps state); none: theirs.
  void answerFirst(std::function<std::optional<FakeReply>(const RecordedRequest&)> overrider);
  // Lets held answers go.
  void release();
  // Held answers wait again, from the next request on.
  void holdAgain();
  // Holds the answer of the request numbered ANumber (0 for the first this
  // server received) until releaseHeld(); holding() says one waits now.
  void holdRequestAt(std::size_t ANumber);
  bool holding() const;
  void releaseHeld();

  std::uint16_t port() const { return port_; }
  std::string baseUrl() const;
  const TestCertificates& certs() const { return certs_; }
  // Targets ("/path?query") of the requests received so far.
  std::vector<std::string> targets() const;
  std::vector<RecordedRequest> requests() const;
  // Waits until `count` requests have arrived in all, at most `limit`;
  // false when they did not.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
  // Connections accepted so far.
  int connections() const;

  struct Impl;

 private:
  void start();
  std::shared_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  TestCertificates certs_;
  std::thread thread_;
};

}  // namespace orv::test
