#pragma once
// The remote-method server, independent of any transport.
//
// It keeps the bound classes (in binding order), the client sessions and the
// Server and Session instances, and runs calls: a transport (TCP, HTTP, the
// Apache handler) turns its request into a class name, a method name and raw
// arguments, and its answer from the CallResult. Failures never escape Call:
// an unknown class or method, a wrong argument count or kind and an exception
// thrown by the method each come back as a status and a text, and each is
// reported to the error sink as one line.
//
// Sessions: ids are 128 random bits from the operating system's cryptographic
// source, written as 32 hex digits. A session idle for longer than the
// time-out ends (its Session instances are freed); the number of live sessions
// is bounded: when a new one would pass the bound, the least recently used
// session with no call in progress and no connection holding it (a TCP
// client's) ends to make room, and when there is none the new one is refused.
//
// Locks: bindings_ under bindMutex_ (shared for calls); sessions under
// sessionMutex_; each session's calls under its own call lock, taken without
// holding sessionMutex_, for calls of classes bound "Session"; a Server
// instance's calls under its binding's lock; Invocation calls under none.
// Instances are freed outside sessionMutex_, since freeing one may take time
// (a table class closes its database connection).
#include <boost/json/value.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "remote_class.h"
#include "remote_session.h"
#include "remote_value.h"

namespace orv::remote {

class RemoteServer;

// A way in for remote callers. Start may throw (a port in use); Drain stops
// taking connections and waits, until the deadline at most, for the requests
// under way to be answered; Stop ends every connection and returns when no
// thread of the transport runs any more.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void Start() = 0;
  virtual void Drain(std::chrono::steady_clock::time_point /*deadline*/) {}
  virtual void Stop() = 0;
};

struct Credentials {
  std::string user;
  std::string password;
  std::string protocol;  // "tcp", "http", ...
  std::string address;   // the caller's address as the transport knows it; empty when unknown
  std::string device;    // the key the caller's device brought (X-Orv-Device); empty when none
};

// Decides whether a caller may open a session: nothing when accepted,
// otherwise the text of the refusal that the caller receives.
using Authenticator = std::function<std::optional<std::string>(const Credentials&)>;
// The same, also given the session the caller is about to open (not yet
// reachable by anyone), to leave in its data what it learnt of the caller.
using SessionAuthenticator = std::function<std::optional<std::string>(const Credentials&, Session&)>;
// Decides whether a session may call a method, before the call's body is read:
// nothing when allowed, otherwise the refusal text (status Unauthorized).
using Authorizer =
    std::function<std::optional<std::string>(Session&, std::string_view className, std::string_view methodName)>;
// Says whether a session has logged in (past the connection's authentication).
using LoginCheck = std::function<bool(const Session&)>;
// Receives the text of every error the server reports.
using ErrorSink = std::function<void(std::string_view message)>;
// What a caller is told of a failure the program knows by its type (the
// database out of reach): the text answered in place of the exception's own,
// which then goes to the error sink alone. None: the exception's text.
using FailureText = std::function<std::optional<std::string>(const std::exception& failure)>;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct ServerSettings {
  std::chrono::milliseconds sessionTimeout{2'400'000};
  std::size_t maxSessions = 1000;
  // How often a thread of the server ends idle sessions; zero leaves that to
  // ExpireIdleSessions (tests) and to the opening of new sessions.
  std::chrono::milliseconds sweepInterval{60'000};
  SteadyClock clock;  // steady_clock::now when empty
  // How long Stop lets the requests under way finish before it ends them.
  std::chrono::milliseconds stopTimeout{4'000};
};

enum class CallStatus : std::uint8_t {
  Ok,
  BadArguments,  // wrong argument count or kind, malformed request
  Unauthorized,  // credentials refused, session unknown or expired
  NotFound,      // unknown class or method
  Failed,        // the method (or making its instance) threw
  Unavailable,   // server stopped, no room for another session
};

// The HTTP status that goes with a call status (200, 400, 401, 404, 500, 503).
int HttpStatus(CallStatus status);

struct CallResult {
  CallStatus status = CallStatus::Ok;
  // The result's wire form; none for a method without result or on failure,
  // and none for a TableStream result, whose answer is already written (below).
  std::optional<boost::json::value> result;
  // The whole answer of a TableStream result, written in pieces as its rows
  // were read.
  std::vector<std::string> answer;
  std::string error;  // the error text when status is not Ok
  // A raw reply body the method set (SetResponseContent).
  std::optional<std::string> responseContent;
  // The call asked for its session to end (InvocationMetadata::CloseSession)
  // and the session is gone.
  bool sessionClosed = false;
};

// The answer of a call that succeeded, {"result":[<result>]} ({"result":[]}
// without one), in pieces to be sent one after the other; takes the result.
std::vector<std::string> AnswerParts(CallResult& result);
// The same in one text; takes the result.
std::string AnswerText(CallResult& result);

// One argument as it arrived: a path segment's text, or a JSON value.
using Argument = std::variant<std::string, boost::json::value>;

struct BindingInfo {
  std::string name;
  LifeCycle lifeCycle;
};

class RemoteServer {
 public:
  explicit RemoteServer(ServerSettings settings = {});
  // Stops the server when it runs.
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  // Publishes a class under its name. Names are unique also when letter case is
  // ignored (callers may write them in any case); throws std::invalid_argument.
  void Bind(ClassInfo cls, LifeCycle lifeCycle);
  std::vector<BindingInfo> Bindings() const;

  // Set before Start. Without an authenticator every caller is accepted.
  void SetAuthenticator(Authenticator authenticator);
  // Set before Start; replaces an Authenticator.
  void SetSessionAuthenticator(SessionAuthenticator authenticator);
  // Set before Start. Without an authoriser every session may call every method.
  void SetAuthorizer(Authorizer authorizer);
  // Set before Start. A transport that holds a session for its connection
  // (TCP) counts a session not yet logged in as waiting and closes it when it
  // does not log in in time. Without a check every session counts as logged in.
  void SetLoginCheck(LoginCheck check);
  bool LoggedIn(const Session& session) const;
  void SetErrorSink(ErrorSink sink);
  // Set before Start.
  void SetFailureText(FailureText text);
  // The server owns its transports and starts and stops them with itself.
  void AddTransport(std::unique_ptr<Transport> transport);

  // Starts the transports in the order added; when one fails, those started
  // are stopped again and the error goes on to the caller.
  void Start();
  // Stops in order: new calls are refused ("Servidor parado", 503), the
  // calls under way see StopRequested, the transports take no new connections
  // and answer the calls under way, for stopTimeout at most; then they close every connection, every session ends
  // and the Server instances are freed. The bindings stay: the server can
  // start again.
  void Stop();
  // The first step of Stop alone, for a process that must end its calls now
  // and stops the server afterwards: the calls under way, and any that
  // starts, see StopRequested. Stop must still be called. An atomic store
  // only, so a signal handler may call it.
  void RequestStop() noexcept { stopping_.store(true); }
  bool Started() const;

  // Asks the authenticator: nothing when the credentials are accepted,
  // otherwise the refusal's text, which is also reported.
  std::optional<std::string> Authenticate(const Credentials& credentials);

  // Authenticates and opens a session. Refused: status Unauthorized (or
  // Unavailable) and the text, which is also reported; an authenticator that
  // throws a failure the failure text knows (the database out of reach) gets
  // status Unavailable and that text, its own text going to the sink. The
  // device key of the credentials is kept in the session (kSessionDevice,
  // remote_session.h). A session held by a connection (a TCP client's) is
  // never ended to make room for another; the connection closes it when it
  // ends.
  struct Opened {
    std::shared_ptr<Session> session;
    CallStatus status = CallStatus::Ok;
    std::string error;
  };
  enum class Holder { None, Connection };
  Opened OpenSession(const Credentials& credentials, Holder holder = Holder::None);
  // The authoriser's verdict on a call (an authoriser that throws refuses);
  // a refusal is reported. None without an authoriser. An authoriser that
  // throws a failure the failure text knows (the database out of reach) is
  // no refusal: AuthorizeUnavailable (session_checks.h) is thrown, with that
  // text, the failure's own going to the sink.
  std::optional<std::string> Authorize(Session& session, std::string_view className, std::string_view methodName);
  // The live session with that id; none when unknown or expired.
  std::shared_ptr<Session> FindSession(std::string_view id);
  // Ends a session (its Session instances are freed once no call uses them).
  void CloseSession(const Session& session);
  std::size_t SessionCount() const;
  // Ends the sessions idle for longer than the time-out; returns how many.
  std::size_t ExpireIdleSessions();

  // The refusal Call would give that class and method before running it
  // (server stopped, class or method unknown), reported as Call reports it;
  // none when the server publishes the method. Lets a transport refuse a call
  // before it reads the call's body.
  std::optional<CallResult> Refusal(std::string_view className, std::string_view methodName);

  // The class and method a call names (found letter case aside), spelled as
  // they were bound; none when either is unknown.
  struct Names {
    std::string className;
    std::string methodName;
  };
  std::optional<Names> Published(std::string_view className, std::string_view methodName) const;

  // Runs one call in a session of this server.
  CallResult Call(const std::shared_ptr<Session>& session, std::string_view className, std::string_view methodName,
                  std::vector<Argument> arguments);

  // Hands an error text to the sink (one line); a failing sink is ignored.
  void ReportError(std::string_view message);

 private:
  struct Binding;

  std::chrono::steady_clock::time_point Now() const;
  Binding* FindBinding(std::string_view name) const;
  CallResult Failure(CallStatus status, std::string text);
  // The binding and the method of a call; the refusal when either is unknown.
  std::optional<CallResult> Resolve(std::string_view className, std::string_view methodName, Binding*& binding,
                                    const MethodInfo*& method);
  CallResult Run(Binding& binding, const MethodInfo& method, const std::shared_ptr<Session>& session,
                 std::vector<Value>& args);
  // Takes the session out of the table (sessionMutex_ held); the caller frees it after unlocking.
  std::shared_ptr<Session> Remove(std::map<std::string, std::shared_ptr<Session>, std::less<>>::iterator it);
  bool Expired(const Session& session, std::chrono::steady_clock::time_point now) const;
  void Sweep();

  const ServerSettings settings_;

  mutable std::shared_mutex bindMutex_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::map<std::string, Binding*, std::less<>> byLowerName_;

  Authenticator authenticator_;
  SessionAuthenticator sessionAuthenticator_;
  Authorizer authorizer_;
  LoginCheck loginCheck_;
  ErrorSink errorSink_;
  FailureText failureText_;
  std::vector<std::unique_ptr<Transport>> transports_;

  mutable std::mutex stateMutex_;  // Start and Stop
  std::atomic<bool> started_{false};  // read by calls without the lock
  std::atomic<bool> stopping_{false};  // from the start of Stop; calls look at it (StopRequested)

  mutable std::mutex sessionMutex_;
  std::map<std::string, std::shared_ptr<Session>, std::less<>> sessions_;

  std::mutex sweepMutex_;
  std::condition_variable sweepWake_;
  bool sweepStop_ = false;
  std::thread sweeper_;
};

}  // namespace orv::remote
