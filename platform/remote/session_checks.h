#pragma once
// What the remote core keeps and tells of a caller's checks beside the
// server's own interface: the device key a session was opened with, and a
// check that could not be made.
#include <stdexcept>
#include <string>

namespace orv::remote {

// The session's data where OpenSession keeps the key its caller's device
// brought (the X-Orv-Device header, the TCP login frame's "device").
inline constexpr const char* kSessionDeviceData = "device";

// Thrown by RemoteServer::Authorize where the authoriser could not decide
// (it threw a failure the server's failure text knows: the database out of
// reach): what() is the text for the caller, answered with status
// Unavailable, never as a refusal.
class AuthorizeUnavailable : public std::runtime_error {
 public:
  explicit AuthorizeUnavailable(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace orv::remote
