#pragma once
// A small HTTP server on 127.0.0.1 and a port the system picks, standing for
// an outside web service: every request gets the one answer set for it
// (status and body, sent as JSON) and its target is recorded. One connection
// at a time, closed after each answer; runs on a thread of its own from
// construction to destruction.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

class HttpTestServer {
 public:
  HttpTestServer(int status, std::string body);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Targets ("/path?query") of the requests answered so far.
  std::vector<std::string> targets() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace orv::test
