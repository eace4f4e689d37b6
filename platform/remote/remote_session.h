#pragma once
// A client session and what a call sees of it.
//
// A session carries named text items (the table layer keeps the logged-in
// user under "UserID") and, inside the server, the instances of the classes
// bound with life cycle "Session". While a call runs, its session is bound to
// the thread that serves it (CurrentSession), and the method may leave a raw
// reply body in the thread's invocation metadata.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "remote_class.h"

namespace orv::remote {

// The session's item holding the key the caller's device brought when the
// session was opened (Credentials::device); absent when it brought none.
inline constexpr std::string_view kSessionDevice = "device";

class Session {
 public:
  // A session with no id, outside any server (tests, code run in-process).
  Session() = default;
  explicit Session(std::string id) : id_(std::move(id)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The id callers quote to come back to the session; empty outside a server.
  const std::string& Id() const { return id_; }

  std::optional<std::string> GetData(std::string_view name) const;
  void PutData(std::string_view name, std::string value);
  void RemoveData(std::string_view name);

 private:
  friend class RemoteServer;

  const std::string id_;
  mutable std::mutex dataMutex_;
  std::map<std::string, std::string, std::less<>> items_;

  // Kept by the server. callMutex_ serialises the session's calls of classes
  // bound "Session" and guards instances_; the rest is guarded by the server's
  // session lock.
  std::mutex callMutex_;
  std::map<const void*, Instance> instances_;  // by binding
  std::chrono::steady_clock::time_point lastUse_{};
  int activeCalls_ = 0;
  bool ended_ = false;
  bool heldByConnection_ = false;  // never ended to make room
};

// Binds a session to the current thread for the guard's lifetime; the binding
// that was there before comes back when the guard ends.
class SessionScope {
 public:
  explicit SessionScope(std::shared_ptr<Session> session);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  std::shared_ptr<Session> previous_;
};

// The session bound to the current thread, or none.
std::shared_ptr<Session> CurrentSession();

// Binds the address of the client being served to the current thread for the
// guard's lifetime, so that an error line can name it.
class ClientScope {
 public:
  explicit ClientScope(std::string address);
  ~ClientScope();
  ClientScope(const ClientScope&) = delete;
  ClientScope& operator=(const ClientScope&) = delete;

 private:
  std::string previous_;
};

// The address bound to the current thread; empty outside a request.
const std::string& CurrentClient();

// True once the server running the current call has begun to stop: a long
// call asks between its units of work (an order, a row) and ends there, so
// the stop does not wait for it. False outside a call.
bool StopRequested();

// What a call that ends at the stop throws; the server answers it as stopped
// (503). ThrowIfStopRequested throws it when StopRequested.
class StopRequestedError : public std::runtime_error {
 public:
  StopRequestedError() : std::runtime_error("Servidor parado") {}
};
void ThrowIfStopRequested();

// Binds the stop flag of the server running a call to the current thread for
// the guard's lifetime. Used by the server.
class StopScope {
 public:
  explicit StopScope(const std::atomic<bool>& stopping);
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Asks that the answer to the request being served go out only after `pause`,
// without holding a call thread meanwhile (a failed login, say). No effect
// outside a transport's request.
void DelayAnswer(std::chrono::milliseconds pause);

// Gathers the pauses DelayAnswer asks for on the current thread, the longest
// kept, for the guard's lifetime. Used by the transports.
class AnswerDelayScope {
 public:
  explicit AnswerDelayScope(std::chrono::milliseconds& pause);
  ~AnswerDelayScope();
  AnswerDelayScope(const AnswerDelayScope&) = delete;
  AnswerDelayScope& operator=(const AnswerDelayScope&) = delete;

 private:
  std::chrono::milliseconds* previous_;
};

// What an invocation hands back besides its result: a raw reply body that
// replaces the serialised result of the REST call in progress, and whether the
// call's session ends with the call (also when the method failed).
struct InvocationMetadata {
  std::optional<std::string> ResponseContent;
  bool CloseSession = false;
};

// The current thread's invocation metadata, created on first use.
InvocationMetadata& GetInvocationMetadata();
// Hands the metadata over (to the server sending the reply) and clears it.
std::optional<InvocationMetadata> TakeInvocationMetadata();

}  // namespace orv::remote

namespace orv {

// The names the table layer knows the session by.
using RemoteSession = remote::Session;
using remote::CurrentSession;
using remote::GetInvocationMetadata;
using remote::InvocationMetadata;
using remote::SessionScope;
using remote::TakeInvocationMetadata;

}  // namespace orv
