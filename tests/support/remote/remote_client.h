#pragma once
// Blocking loopback clients of the remote-method server's transports, for
// tests and benchmarks. Every read has a time limit (a server that never
// answers fails the test instead of hanging it).
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

// One TCP connection speaking the length-prefixed JSON frames.
class RemoteTcpClient {
 public:
  explicit RemoteTcpClient(std::uint16_t port);
  ~RemoteTcpClient();

  void SendFrame(std::string_view payload);
  // Bytes as they stand (a hand-made frame header, say).
  void SendRaw(std::string_view bytes);
  // The next frame; none when the server closed the connection.
  std::optional<std::string> ReadFrame();

  // Sends the authentication frame (with the device's key when one is
  // given) and returns the answer.
  boost::json::value Login(std::string_view user, std::string_view password, std::string_view device = {});
  // Sends one call and returns the answer ({"result":[...]} or {"error":...}).
  boost::json::value Call(std::string_view cls, std::string_view method, boost::json::array args = {});

  // Closes the sending side, once the server's end has taken it (HalfCloseSocket).
  void HalfClose();
  // Leaves with a reset, as a client that gave up does when it drops unread bytes.
  void Reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
  std::string pragma;           // the Pragma header
  std::string wwwAuthenticate;  // the WWW-Authenticate header
  bool keepAlive = false;
  boost::json::value json() const;
};

// One HTTP/1.1 connection, kept alive between requests.
class RemoteHttpClient {
 public:
  explicit RemoteHttpClient(std::uint16_t port);
  ~RemoteHttpClient();

  // Extra headers are name, value pairs.
  HttpAnswer Send(std::string_view method, std::string_view target,
                  const std::vector<std::pair<std::string, std::string>>& headers = {}, std::string_view body = {});
  // Bytes as they stand; then reads one reply.
  HttpAnswer SendRaw(std::string_view bytes);
  // Bytes as they stand, and nothing read.
  void Write(std::string_view bytes);
  // True when the server has closed the connection (reads end of stream in time).
  bool ServerClosed();
  // The next reply.
  HttpAnswer Read();
  // As RemoteTcpClient's.
  void HalfClose();
  void Reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The value of an Authorization header for Basic credentials.
std::string BasicAuthorization(std::string_view user, std::string_view password);
// "dssession=<id>" of a Pragma header, or empty.
std::string SessionOf(std::string_view pragma);

}  // namespace orv::test
