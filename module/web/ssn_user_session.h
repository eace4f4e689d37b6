#pragma once
// The caller's identity as the authentication of a call leaves it in the
// call's session (the session bound to the calling thread), for the
// authorisation and the method: "userID" (decimal) and "registerUser"
// ("true"/"false").
#include <cstdint>

#include "remote_session.h"

namespace orv {

class TOrvSsnUserSession {
 public:
  // Throw std::logic_error when the thread runs no session.
  static void SaveUserID(std::int64_t Value);
  static void SaveRegisterUser(bool Value);
  // -1 when there is no session, or "userID" is missing or empty; throws
  // std::runtime_error when it holds something other than a number.
  static std::int64_t GetUserID();
  // True exactly when "registerUser" is "true".
  static bool IsUserRegistred();

  // The same on a given session (the authentication writes the session it is
  // about to open, before any thread runs in it).
  static void SaveUserID(remote::Session& session, std::int64_t Value);
  static void SaveRegisterUser(remote::Session& session, bool Value);
  static std::int64_t GetUserID(const remote::Session& session);
  static bool IsUserRegistred(const remote::Session& session);
};

}  // namespace orv
