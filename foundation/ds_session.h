#pragma once
// The remote-call session as the table layer sees it: named text items of the
// client's session (the remote-method server binds the session of each call to
// the thread that serves it) and the metadata of the invocation in progress.
// TORVSession reads and writes the logged-in user's number through them.
#include <cstdint>

#include "remote_session.h"

namespace orv {

using RemoteSession = remote::Session;
using remote::CurrentSession;
using remote::GetInvocationMetadata;
using remote::InvocationMetadata;
using remote::SessionScope;
using remote::TakeInvocationMetadata;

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
