#pragma once
// What the remote core tells of a caller's check beside the server's own
// interface: a check that could not be made.
#include <stdexcept>
#include <string>

namespace orv::remote {

// Thrown by RemoteServer::Authorize where the authoriser could not decide
// (it threw a failure the server's failure text knows: the database out of
// reach): what() is the text for the caller, answered with status
// Unavailable, never as a refusal.
class AuthorizeUnavailable : public std::runtime_error {
 public:
  explicit AuthorizeUnavailable(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace orv::remote
