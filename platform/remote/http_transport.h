#pragma once
// The HTTP transport (REST and JSON) over Boost.Beast: HTTP/1.1 with
// keep-alive, a fixed pool of call threads (listener.h), limits on the size of
// headers and bodies and time limits on every read and write. Requests are
// handled by AdmitRest and HandleRest (rest_handler.h); this file only moves
// bytes. A body's buffer grows as its bytes arrive, and is read only once the
// request is admitted. A connection waiting for a request counts against
// maxWaiting; its first request must arrive within waitingTimeout.
#include <chrono>
#include <cstdint>
#include <functional>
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
  std::size_t maxConnections = 1000;    // further connections are answered 503 and closed
  // Connections waiting for a request; one more closes the one waiting longest.
  std::size_t maxWaiting = 256;
  std::chrono::milliseconds waitingTimeout{5'000};     // from the connection to its first request's headers
  std::chrono::milliseconds readTimeout{30'000};       // a body once admitted; writing a reply
  std::chrono::milliseconds keepAliveTimeout{60'000};  // idle between requests, until the next one's headers
  // Opened on each of the transport's threads for the thread's life, as every
  // call runs on one (the share of the call slots that calls waiting on a
  // held row may take); none: nothing.
  std::function<std::shared_ptr<void>()> callScope;
};

class HttpTransport : public Transport {
 public:
  HttpTransport(RemoteServer& server, HttpSettings settings);
  ~HttpTransport() override;

  void Start() override;
  void Drain(std::chrono::steady_clock::time_point deadline) override;
  void Stop() override;
  // The port listened on while started.
  std::uint16_t Port() const;
  // Requests waiting for a call slot now.
  std::size_t QueuedCalls() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orv::remote
