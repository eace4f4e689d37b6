#pragma once
// The HTTP transport (REST and JSON) over Boost.Beast: HTTP/1.1 with
// keep-alive, a fixed pool of threads, limits on the size of headers and
// bodies and time limits on every read and write. Requests are handled by
// HandleRest (rest_handler.h); this file only moves bytes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "remote_server.h"

namespace orv::remote {

struct HttpSettings {
  std::string address = "0.0.0.0";
  std::uint16_t port = 0;  // 0: any free port (see Port)
  std::string context = "/orvane/adm/";
  std::string realm = "Orvane";  // of the Basic authentication
  unsigned threads = 8;          // calls run on these threads, so at most this many at once
  std::size_t headerLimit = 16u << 10;  // larger headers: 431
  std::size_t bodyLimit = 16u << 20;    // larger bodies: 413
  std::size_t maxConnections = 1000;    // further connections are closed at once
  std::chrono::milliseconds readTimeout{30'000};       // a request once begun; writing a reply
  std::chrono::milliseconds keepAliveTimeout{60'000};  // idle between requests
};

class HttpTransport : public Transport {
 public:
  HttpTransport(RemoteServer& server, HttpSettings settings);
  ~HttpTransport() override;

  void Start() override;
  void Stop() override;
  // The port listened on while started.
  std::uint16_t Port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orv::remote
