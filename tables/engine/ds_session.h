#pragma once
// The remote-call session as the table layer sees it: the logged-in user's
// number, kept under "UserID" in the session bound to the calling thread.
#include <cstdint>

#include "remote_session.h"

namespace orv {

// The logged-in user of the session bound to the calling thread.
class TORVSession {
 public:
  TORVSession() = delete;
  // -1 without a session, or when "UserID" is missing or not a number.
  static std::int64_t GetUserID();
  // Stores the number as decimal text under "UserID"; nothing without a session.
  static void SetUserID(std::int64_t value);
};

}  // namespace orv
