#pragma once
// The remote-call session: named text items of the client's session (the
// remote-method server binds the session of each call to the thread that
// serves it) and the metadata of the invocation in progress.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Data items of one client session. A session may be served by several
// threads in turn, so the items are guarded.
class RemoteSession {
 public:
  std::optional<std::string> GetData(std::string_view name) const;
  void PutData(std::string_view name, std::string value);
  void RemoveData(std::string_view name);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
};

// Binds a session to the current thread for the guard's lifetime; the binding
// that was there before comes back when the guard ends.
class SessionScope {
 public:
  explicit SessionScope(std::shared_ptr<RemoteSession> session);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  std::shared_ptr<RemoteSession> previous_;
};

// The session bound to the current thread, or none.
std::shared_ptr<RemoteSession> CurrentSession();

// What an invocation hands back besides its result: a raw response body that
// replaces the serialised result of the REST call in progress.
struct InvocationMetadata {
  std::optional<std::string> ResponseContent;
};

// The current thread's invocation metadata, created on first use.
InvocationMetadata& GetInvocationMetadata();
// Hands the metadata over (to the server sending the reply) and clears it.
std::optional<InvocationMetadata> TakeInvocationMetadata();

}  // namespace orv
