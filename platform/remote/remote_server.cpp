/*
 * Keeps the bound classes and the open sessions, and runs remote calls against them. Call resolves
 * the names, converts the arguments and marks the session busy, then Run picks the instance by
 * life cycle, invokes the method and turns what it returns or throws into a CallResult;
 * AnswerParts or AnswerText writes a result out as JSON. sessionMutex_ guards the sessions with
 * their counters, bindMutex_ the bindings, and stateMutex_ starting and stopping. A session leaves
 * the map through Remove, which hands it back so that it is freed after sessionMutex_ is released.
 * Callbacks and transports belong before Start.
 */
#include "remote_server.h"

#include <openssl/rand.h>

#include <boost/json/serialize.hpp>
#include <boost/json/serializer.hpp>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ascii.h"
#include "plain_text.h"
#include "safe_text.h"

namespace orv::remote {
namespace {

constexpr std::string_view kStopped = "Servidor parado";
constexpr std::string_view kSessionGone = "Sessão expirada ou inválida";
constexpr std::string_view kNoRoom = "Limite de sessões atingido";

// Throws unless RAND_bytes reports success, so no id is ever made from bytes that were not filled;
// the exception passes through OpenSession to its caller.
std::string NewSessionId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a session id");
  return text::HexUpper({reinterpret_cast<const char*>(bytes), sizeof bytes});
}

// A class or method name as the caller wrote it, fit for an answer.
std::string Quoted(std::string_view a, std::string_view b = {}) {
  std::string out = "\"" + SafeText(a);
  if (!b.empty()) out += "." + SafeText(b);
  return out + "\"";
}

// Writes the answer of a streamed table as its rows come, in pieces that never
// grow (a whole answer is never copied into a larger buffer), so the answer is
// held once: each new piece as large as what is written so far, from 4 KiB up
// to a mebibyte.
class AnswerWriter : public RowSink {
 public:
  // Must come before the first row: it writes the head of the JSON, and Row formats each row by
  // the columns kept here.
  void Columns(std::vector<TableColumn> columns) override {
    columns_ = std::move(columns);
    Append(R"({"result":[{"columns":)");
    Append(boost::json::serialize(ColumnsToJson(columns_)));
    Append(R"(,"rows":[)");
    open_ = true;
  }
  void Row(const std::vector<Cell>& row) override {
    // A row written now would land ahead of the head and break the JSON. This is thrown inside
    // stream->read, outside the inner try of Run, so it is not reported as a bad argument.
    if (!open_) throw BadValue("linha antes das colunas");
    // Asked at each row, so that a long table can be given up midway when the server stops; Run
    // set up the StopScope for it.
    ThrowIfStopRequested();
    row_.clear();
    if (rows_++ > 0) row_ += ',';
    AppendRowJson(row_, columns_, row);
    Append(row_);
  }
  // A read that gave no columns still yields complete JSON, with an empty list of rows. The pieces
  // are moved out, so the writer is spent afterwards.
  std::vector<std::string> Finish() {
    if (!open_) Columns({});
    Append("]}]}");
    return std::move(pieces_);
  }

 private:
  static constexpr std::size_t kFirstPiece = 4u << 10;
  static constexpr std::size_t kLargestPiece = 1u << 20;

  // A text goes whole into one piece, and a new piece is opened when the last lacks the room, so
  // no piece ever reallocates. The first reserves 4 KiB; with 10,000 bytes written the next
  // reserves 10,000; past 1 MiB each reserves 1 MiB, except that a single row of 3 MiB gets a
  // piece of 3 MiB.
  void Append(std::string_view text) {
    if (pieces_.empty() || pieces_.back().capacity() - pieces_.back().size() < text.size()) {
      pieces_.emplace_back().reserve(std::max(std::clamp(written_, kFirstPiece, kLargestPiece), text.size()));
    }
    pieces_.back() += text;
    written_ += text.size();
  }

  std::vector<TableColumn> columns_;
  std::string row_;  // the row being written, its room kept for the next
  std::vector<std::string> pieces_;
  // Bytes over all the pieces; the size of the next piece follows from it.
  std::size_t written_ = 0;
  std::size_t rows_ = 0;
  // Whether the head is written, and so whether rows may follow.
  bool open_ = false;
};

}  // namespace

namespace {

// {"result":[<value>]}, written as it is without building the object
std::string ResultText(const CallResult& result) {
  // A call without a value, as from a method of Kind::None, gives {"result":[]}.
  std::string text = "{\"result\":[";
  if (result.result) {
    boost::json::serializer writer;
    // The serializer keeps only a pointer to the value, which must stay alive and unchanged until
    // the loop ends.
    writer.reset(&*result.result);
    char buffer[512];
    while (!writer.done()) text += writer.read(buffer);
  }
  text += "]}";
  return text;
}

}  // namespace

// Takes a streamed answer out of `result`, so ask once: afterwards `answer` is empty and a second
// call would write {"result":[]}. Run fills either `answer` or `result`, not both.
std::vector<std::string> AnswerParts(CallResult& result) {
  if (!result.answer.empty()) return std::move(result.answer);
  std::vector<std::string> parts;
  parts.push_back(ResultText(result));
  return parts;
}

// The same answer as a single string. One piece is moved without a copy; several are joined, and
// `result.answer` is then left holding empty strings.
std::string AnswerText(CallResult& result) {
  if (result.answer.empty()) return ResultText(result);
  if (result.answer.size() == 1) return std::move(result.answer.front());
  // Summed first, so that the joined text is allocated once and does not grow while the pieces are
  // still held.
  std::size_t size = 0;
  for (const auto& part : result.answer) size += part.size();
  std::string text;
  text.reserve(size);
  for (auto& part : result.answer) {
    text += part;
    std::string().swap(part);  // each piece goes as soon as it is copied
  }
  return text;
}

// One bound class. The class and its life cycle are const, so calls read them without a lock. Its
// address must stay the same while the server lives: byLowerName_ points to it and each session
// keys its instances by it.
struct RemoteServer::Binding {
  Binding(ClassInfo c, LifeCycle lc) : cls(std::move(c)), lifeCycle(lc) {}
  const ClassInfo cls;
  const LifeCycle lifeCycle;
  std::mutex serverMutex;  // the Server instance and its calls
  // Made by the first call that needs it and dropped by Stop, so a server started again begins
  // with a new one.
  Instance serverInstance;
};

// The return after the switch answers for a value outside the enumeration.
int HttpStatus(CallStatus status) {
  switch (status) {
    case CallStatus::Ok: return 200;
    case CallStatus::BadArguments: return 400;
    case CallStatus::Unauthorized: return 401;
    case CallStatus::NotFound: return 404;
    case CallStatus::Failed: return 500;
    case CallStatus::Unavailable: return 503;
  }
  return 500;
}

RemoteServer::RemoteServer(ServerSettings settings) : settings_(std::move(settings)) {}

RemoteServer::~RemoteServer() { Stop(); }

// The clock by which sessions age, replaceable through the settings. The deadline in Stop and the
// wait in Sweep do not use it: they run on real time.
std::chrono::steady_clock::time_point RemoteServer::Now() const {
  return settings_.clock ? settings_.clock() : std::chrono::steady_clock::now();
}

// Names are compared in lower case, so "Stock" and "STOCK" count as the same class and the second
// is refused.
void RemoteServer::Bind(ClassInfo cls, LifeCycle lifeCycle) {
  std::unique_lock lock(bindMutex_);
  auto key = LowerAscii(cls.Name());
  if (byLowerName_.contains(key)) throw std::invalid_argument("class " + cls.Name() + " bound twice");
  // The vector owns the binding through a unique_ptr, so the raw pointer put in the map stays
  // valid as the vector grows.
  bindings_.push_back(std::make_unique<Binding>(std::move(cls), lifeCycle));
  byLowerName_.emplace(std::move(key), bindings_.back().get());
}

std::vector<BindingInfo> RemoteServer::Bindings() const {
  std::shared_lock lock(bindMutex_);
  std::vector<BindingInfo> out;
  out.reserve(bindings_.size());
  for (const auto& b : bindings_) out.push_back({b->cls.Name(), b->lifeCycle});
  return out;
}

// The pointer is used after the lock is released, which holds because bindings are added but not
// removed while the server lives.
RemoteServer::Binding* RemoteServer::FindBinding(std::string_view name) const {
  std::shared_lock lock(bindMutex_);
  const auto it = byLowerName_.find(LowerAscii(name));
  return it == byLowerName_.end() ? nullptr : it->second;
}

void RemoteServer::SetAuthenticator(Authenticator authenticator) { authenticator_ = std::move(authenticator); }

// OpenSession asks this one in place of the plain authenticator and passes it the new session, so
// it can store data there before the session is visible to others.
void RemoteServer::SetSessionAuthenticator(SessionAuthenticator authenticator) {
  sessionAuthenticator_ = std::move(authenticator);
  authenticator_ = nullptr;
}

void RemoteServer::SetAuthorizer(Authorizer authorizer) { authorizer_ = std::move(authorizer); }

void RemoteServer::SetLoginCheck(LoginCheck check) { loginCheck_ = std::move(check); }

// Without a check every session counts as logged in; a check that throws counts as a no.
bool RemoteServer::LoggedIn(const Session& session) const {
  if (!loginCheck_) return true;
  try {
    return loginCheck_(session);
  } catch (...) {
    return false;
  }
}

// Empty means allowed, as it also is without an authorizer; an exception from the authorizer
// becomes a refusal with its text. Call does not ask this itself, so the code that takes a request
// has to do so beforehand.
std::optional<std::string> RemoteServer::Authorize(Session& session, std::string_view className,
                                                   std::string_view methodName) {
  if (!authorizer_) return std::nullopt;
  std::optional<std::string> refusal;
  try {
    refusal = authorizer_(session, className, methodName);
  } catch (const std::exception& e) {
    refusal = e.what();
  } catch (...) {
    refusal = "Erro na autorização";
  }
  if (refusal) ReportError(*refusal);
  return refusal;
}

void RemoteServer::SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

void RemoteServer::SetFailureText(FailureText text) { failureText_ = std::move(text); }

// Only stores the transport; it is Start that sets it running.
void RemoteServer::AddTransport(std::unique_ptr<Transport> transport) {
  std::lock_guard lock(stateMutex_);
  transports_.push_back(std::move(transport));
}

void RemoteServer::Start() {
  std::lock_guard lock(stateMutex_);
  if (started_) return;
  // Set before the transports start, since a request may arrive as soon as the first one listens
  // and would be refused while Started() is false.
  started_ = true;
  stopping_ = false;
  // Counts the transports that did start. If the third throws, `running` is 2, and the handler
  // stops the second and then the first before passing the exception on.
  std::size_t running = 0;
  try {
    for (; running < transports_.size(); ++running) transports_[running]->Start();
  } catch (...) {
    while (running > 0) transports_[--running]->Stop();
    started_ = false;
    throw;
  }
  // With an interval of zero there is no sweeper; idle sessions then go when one is opened, looked
  // up or called.
  if (settings_.sweepInterval.count() > 0) {
    sweepStop_ = false;
    sweeper_ = std::thread([this] { Sweep(); });
  }
}

// The order matters: refuse new work, drain the transports, stop them, end the sweeper, and only
// then free sessions and instances. A second call returns at once, which lets the destructor call
// it too.
void RemoteServer::Stop() {
  std::lock_guard lock(stateMutex_);
  if (!started_) return;
  // Running calls see this flag through their StopScope; started_ turns new ones away.
  stopping_ = true;
  started_ = false;
  // One deadline for all transports, not one each: with a timeout of 10 s, if the first takes 7 s
  // to drain, the next has 3 s left. All are drained before any is stopped.
  const auto deadline = std::chrono::steady_clock::now() + settings_.stopTimeout;
  for (auto& t : transports_) t->Drain(deadline);
  for (auto it = transports_.rbegin(); it != transports_.rend(); ++it) (*it)->Stop();
  if (sweeper_.joinable()) {
    {
      // Set under the mutex, so the change cannot fall between the sweeper's check of the flag and
      // its wait, where the wake-up would be lost.
      std::lock_guard sweepLock(sweepMutex_);
      sweepStop_ = true;
    }
    sweepWake_.notify_all();
    sweeper_.join();
  }
  std::vector<std::shared_ptr<Session>> ended;
  {
    std::lock_guard sessionLock(sessionMutex_);
    while (!sessions_.empty()) ended.push_back(Remove(sessions_.begin()));
  }
  // Frees the sessions, with the instances they own, ahead of the Server instances below; a
  // session that someone still holds lives until it is let go.
  ended.clear();
  // Declared outside the block, so the Server instances are destroyed after bindMutex_ and each
  // serverMutex are released. Taking serverMutex first waits for a call still running on that
  // instance.
  std::vector<Instance> instances;
  {
    std::shared_lock bindLock(bindMutex_);
    for (const auto& b : bindings_) {
      std::lock_guard serverLock(b->serverMutex);
      instances.push_back(std::move(b->serverInstance));
      b->serverInstance.reset();
    }
  }
}

bool RemoteServer::Started() const { return started_; }

void RemoteServer::Sweep() {
  for (;;) {
    {
      std::unique_lock lock(sweepMutex_);
      // True only when sweepStop_ is set, which ends the thread; a timeout gives false and leads
      // to a pass. The pass runs outside sweepMutex_, so Stop can set the flag meanwhile.
      if (sweepWake_.wait_for(lock, settings_.sweepInterval, [this] { return sweepStop_; })) return;
    }
    try {
      ExpireIdleSessions();
    } catch (...) {
      // Nothing escapes the thread; the next pass tries again.
    }
  }
}

// Call with sessionMutex_ held. A session with a call running does not expire, however long the
// call takes, and one idle for exactly the timeout still lives. Being held by a connection does
// not prevent expiry, only eviction in OpenSession.
bool RemoteServer::Expired(const Session& session, std::chrono::steady_clock::time_point now) const {
  return session.activeCalls_ == 0 && now - session.lastUse_ > settings_.sessionTimeout;
}

// Call with sessionMutex_ held, and keep the returned pointer until after it is released. ended_
// tells those who still hold the session that it is over; Call checks it. The iterator is invalid
// afterwards.
std::shared_ptr<Session> RemoteServer::Remove(
    std::map<std::string, std::shared_ptr<Session>, std::less<>>::iterator it) {
  auto session = std::move(it->second);
  session->ended_ = true;
  sessions_.erase(it);
  return session;
}

// Empty means accepted, as it also is when no authenticator is set; an exception counts as a
// refusal.
std::optional<std::string> RemoteServer::Authenticate(const Credentials& credentials) {
  if (!authenticator_) return std::nullopt;
  std::optional<std::string> refusal;
  try {
    refusal = authenticator_(credentials);
  } catch (const std::exception& e) {
    refusal = e.what();
  } catch (...) {
    refusal = "Erro na autenticação";
  }
  if (refusal) ReportError(*refusal);
  return refusal;
}

// The session is built and authenticated before the lock is taken, so a slow authenticator does
// not hold up other sessions, and a refused one never enters the map.
RemoteServer::Opened RemoteServer::OpenSession(const Credentials& credentials, Holder holder) {
  const auto refuse = [this](CallStatus status, std::string text) {
    ReportError(text);
    return Opened{nullptr, status, std::move(text)};
  };
  if (!Started()) return refuse(CallStatus::Unavailable, std::string(kStopped));
  auto session = std::make_shared<Session>(NewSessionId());
  session->heldByConnection_ = holder == Holder::Connection;
  // Stored first, so that the session authenticator can already read it.
  if (!credentials.device.empty()) session->PutData(kSessionDevice, credentials.device);
  if (sessionAuthenticator_) {
    std::optional<std::string> refusal;
    try {
      refusal = sessionAuthenticator_(credentials, *session);
    } catch (const std::exception& e) {
      refusal = e.what();
    } catch (...) {
      refusal = "Erro na autenticação";
    }
    if (refusal) return refuse(CallStatus::Unauthorized, std::move(*refusal));
  } else if (auto refusal = Authenticate(credentials)) {
    // Returned without `refuse`, because Authenticate has already reported the text and it would
    // be logged twice.
    return {nullptr, CallStatus::Unauthorized, std::move(*refusal)};
  }
  std::vector<std::shared_ptr<Session>> ended;  // freed after the lock
  {
    std::lock_guard lock(sessionMutex_);
    const auto now = Now();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      // Taken before Remove erases `it`.
      auto next = std::next(it);
      if (Expired(*it->second, now)) ended.push_back(Remove(it));
      it = next;
    }
    // Still full after the expired ones went, so the least recently used session gives way, if it
    // has no call running and no connection holds it. With a limit of 2 and idle sessions last
    // used at 10 and 5, the one at 5 goes.
    if (sessions_.size() >= settings_.maxSessions) {
      auto oldest = sessions_.end();
      for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        const auto& candidate = *it->second;
        if (candidate.activeCalls_ == 0 && !candidate.heldByConnection_ &&
            (oldest == sessions_.end() || candidate.lastUse_ < oldest->second->lastUse_)) {
          oldest = it;
        }
      }
      if (oldest == sessions_.end() || settings_.maxSessions == 0) {
        return refuse(CallStatus::Unavailable, std::string(kNoRoom));
      }
      ended.push_back(Remove(oldest));
    }
    // Idle time counts from here, so the time spent authenticating is not held against the
    // session.
    session->lastUse_ = now;
    sessions_.emplace(session->Id(), session);
  }
  return {std::move(session), CallStatus::Ok, {}};
}

// Does not renew the session; only Call moves lastUse_. An expired one is removed here, without
// waiting for the sweeper.
std::shared_ptr<Session> RemoteServer::FindSession(std::string_view id) {
  std::shared_ptr<Session> ended;  // freed after the lock
  const auto now = Now();
  std::lock_guard lock(sessionMutex_);
  const auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  if (Expired(*it->second, now)) {
    ended = Remove(it);
    return nullptr;
  }
  return it->second;
}

// Compares the object as well as the id, and does nothing when the session is already gone, so
// closing twice does no harm. `ended` is declared before the lock in order to be freed after it.
void RemoteServer::CloseSession(const Session& session) {
  std::shared_ptr<Session> ended;
  std::lock_guard lock(sessionMutex_);
  const auto it = sessions_.find(session.Id());
  if (it != sessions_.end() && it->second.get() == &session) ended = Remove(it);
}

std::size_t RemoteServer::SessionCount() const {
  std::lock_guard lock(sessionMutex_);
  return sessions_.size();
}

std::size_t RemoteServer::ExpireIdleSessions() {
  std::vector<std::shared_ptr<Session>> ended;
  {
    std::lock_guard lock(sessionMutex_);
    const auto now = Now();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      auto next = std::next(it);
      if (Expired(*it->second, now)) ended.push_back(Remove(it));
      it = next;
    }
  }
  return ended.size();
}

// An exception from the sink stops here, so a failing log cannot change the answer to a call.
void RemoteServer::ReportError(std::string_view message) {
  if (!errorSink_) return;
  try {
    errorSink_(message);
  } catch (const std::exception& e) {
    // The message is a string_view, not necessarily ended by a zero, so its length is passed
    // along.
    std::fprintf(stderr, "error log failed (%s): %.*s\n", e.what(), static_cast<int>(message.size()), message.data());
  } catch (...) {
  }
}

// Reports and builds the answer for what is refused before the method runs; failures inside Run
// are reported by Call.
CallResult RemoteServer::Failure(CallStatus status, std::string text) {
  ReportError(text);
  CallResult out;
  out.status = status;
  out.error = std::move(text);
  return out;
}

// Empty means both were found and `binding` and `method` are set; otherwise the answer to give,
// already reported.
std::optional<CallResult> RemoteServer::Resolve(std::string_view className, std::string_view methodName,
                                                Binding*& binding, const MethodInfo*& method) {
  binding = FindBinding(className);
  if (!binding) return Failure(CallStatus::NotFound, "Classe " + Quoted(className) + " não encontrada");
  method = binding->cls.FindMethod(methodName);
  if (!method) {
    return Failure(CallStatus::NotFound, "Método " + Quoted(binding->cls.Name(), methodName) + " não encontrado");
  }
  return std::nullopt;
}

// Lets a request be turned away by its names alone, before there is a session or any argument.
// Empty means that Call would find the method.
std::optional<CallResult> RemoteServer::Refusal(std::string_view className, std::string_view methodName) {
  if (!Started()) return Failure(CallStatus::Unavailable, std::string(kStopped));
  Binding* binding = nullptr;
  const MethodInfo* method = nullptr;
  return Resolve(className, methodName, binding, method);
}

// Looks up as Resolve does but reports nothing, and gives the names as declared instead of as the
// caller wrote them.
std::optional<RemoteServer::Names> RemoteServer::Published(std::string_view className,
                                                           std::string_view methodName) const {
  const Binding* binding = FindBinding(className);
  if (!binding) return std::nullopt;
  const MethodInfo* method = binding->cls.FindMethod(methodName);
  if (!method) return std::nullopt;
  return Names{binding->cls.Name(), method->name};
}

CallResult RemoteServer::Call(const std::shared_ptr<Session>& session, std::string_view className,
                              std::string_view methodName, std::vector<Argument> arguments) {
  const auto fail = [this](CallStatus status, std::string text) { return Failure(status, std::move(text)); };
  if (!Started()) return fail(CallStatus::Unavailable, std::string(kStopped));
  if (!session) return fail(CallStatus::Unauthorized, std::string(kSessionGone));
  Binding* binding = nullptr;
  const MethodInfo* method = nullptr;
  if (auto refused = Resolve(className, methodName, binding, method)) return std::move(*refused);
  const auto name = [&] { return Quoted(binding->cls.Name(), method->name); };  // for a failure only
  // The counts must match exactly; the loop below indexes the declared kinds by the position of
  // each argument.
  if (arguments.size() != method->arguments.size()) {
    return fail(CallStatus::BadArguments, "Método " + name() + " espera " + std::to_string(method->arguments.size()) +
                                              " argumento(s) e recebeu " + std::to_string(arguments.size()));
  }
  std::vector<Value> values;
  values.reserve(arguments.size());
  // Converted before the session is touched, so a call with bad arguments neither renews it nor
  // counts as running. Positions are told from 1: a failure at i = 0 reads "Argumento 1".
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    try {
      const Kind kind = method->arguments[i];
      if (const auto* text = std::get_if<std::string>(&arguments[i])) {
        values.push_back(FromText(kind, *text));
      } else {
        values.push_back(FromJson(kind, std::move(std::get<boost::json::value>(arguments[i]))));
      }
    } catch (const BadValue& e) {
      return fail(CallStatus::BadArguments, "Argumento " + std::to_string(i + 1) + " de " + name() + ": " + e.what());
    }
  }
  std::shared_ptr<Session> expired;  // freed after the lock
  {
    const auto now = Now();
    std::lock_guard lock(sessionMutex_);
    // Checked again because the caller may have held the pointer for long since finding the
    // session. ended_ then covers a session that another thread removed.
    if (Expired(*session, now)) {
      if (const auto it = sessions_.find(session->Id()); it != sessions_.end() && it->second == session) {
        expired = Remove(it);
      }
    }
    if (session->ended_) return fail(CallStatus::Unauthorized, std::string(kSessionGone));
    // Keeps the session from expiring or being evicted while Run works without sessionMutex_; the
    // decrement after Run pairs with it.
    ++session->activeCalls_;
    session->lastUse_ = now;
  }
  auto out = Run(*binding, *method, session, values);
  {
    const auto now = Now();
    std::lock_guard lock(sessionMutex_);
    --session->activeCalls_;
    // Renewed at the end as well, so a call longer than the timeout does not leave its session
    // expired the moment it finishes.
    session->lastUse_ = now;
  }
  // The end the method asked for happens only now, when its call is over and its answer is
  // complete.
  if (out.sessionClosed) CloseSession(*session);
  if (out.status != CallStatus::Ok) ReportError(out.error);
  return out;
}

// Turns what the method throws into a status and text. Locks and scopes are taken outside the try
// block, so they still hold while the instance is released and the handlers run.
CallResult RemoteServer::Run(Binding& binding, const MethodInfo& method, const std::shared_ptr<Session>& session,
                             std::vector<Value>& args) {
  CallResult out;
  // The calls that reach the session's own instances run one at a time.
  std::unique_lock<std::mutex> sessionLock;
  if (binding.lifeCycle == LifeCycle::Session) sessionLock = std::unique_lock(session->callMutex_);
  SessionScope scope(session);
  StopScope stop(stopping_);
  TakeInvocationMetadata();  // nothing left over from an earlier call of the thread
  try {
    // Local to the try block, so an Invocation instance is destroyed there, with the session scope
    // still in place.
    Instance instance;
    std::unique_lock<std::mutex> serverLock;
    switch (binding.lifeCycle) {
      case LifeCycle::Server:
        // Held through creation, the call and the streaming of a table, so a Server class serves
        // one call at a time across all sessions.
        serverLock = std::unique_lock(binding.serverMutex);
        if (!binding.serverInstance) binding.serverInstance = binding.cls.Create();
        instance = binding.serverInstance;
        break;
      case LifeCycle::Session: {
        // One instance per class in each session. If Create throws, the slot stays empty and the
        // next call tries again.
        auto& slot = session->instances_[&binding];
        if (!slot) slot = binding.cls.Create();
        instance = slot;
        break;
      }
      case LifeCycle::Invocation: instance = binding.cls.Create(); break;
    }
    Value value;
    // Wraps the invocation alone, so a BadValue from streaming or from ToJson is not blamed on the
    // caller's arguments.
    try {
      value = method.invoke(instance.get(), args);
    } catch (const BadValue& e) {
      // an argument the method's own conversion refused (a Single beyond a float ...)
      out.status = CallStatus::BadArguments;
      // The exception does not say which argument it was, so the number is given only when there
      // is just one.
      out.error = (method.arguments.size() == 1 ? "Argumento 1 de " : "Argumento de ") +
                  Quoted(binding.cls.Name(), method.name) + ": " + e.what();
    }
    if (out.status != CallStatus::Ok) {
      // answered above
    } else if (const auto* stream = std::get_if<TableStream>(&value); stream && method.result == Kind::Table) {
      // The rows are read here, while the instance and its locks are still held. If reading
      // throws, the writer and its partial text are dropped and the error is the whole answer.
      AnswerWriter writer;
      if (stream->read) stream->read(writer);
      out.answer = writer.Finish();
    } else if (method.result != Kind::None) {
      out.result = ToJson(method.result, value);
    }
  } catch (const StopRequestedError&) {
    out = {};
    out.status = CallStatus::Unavailable;
    out.error = std::string(kStopped);
  } catch (const ArgumentError& e) {
    out.status = CallStatus::BadArguments;
    out.error = e.what();
  } catch (const std::exception& e) {
    out.status = CallStatus::Failed;
    out.error = e.what();
    // failureText_ may replace the text the caller sees; when it gives none, the text of the
    // exception stands.
    if (auto told = failureText_ ? failureText_(e) : std::nullopt) {
      ReportError(Quoted(binding.cls.Name(), method.name) + ": " + e.what());  // the detail, for the log only
      out.error = std::move(*told);
    }
  } catch (...) {
    out.status = CallStatus::Failed;
  }
  // Covers an exception of unknown type and one whose text is empty.
  if (out.status == CallStatus::Failed && out.error.empty()) {
    out.error = "Erro no método " + Quoted(binding.cls.Name(), method.name);
  }
  // Taken after the instance is gone: an Invocation instance may ask for the session's end as it is freed.
  auto metadata = TakeInvocationMetadata();
  // Content set by a method that failed is dropped, while a request to close the session is
  // honoured either way.
  if (out.status == CallStatus::Ok && metadata) out.responseContent = std::move(metadata->ResponseContent);
  if (metadata && metadata->CloseSession) out.sessionClosed = true;
  return out;
}

}  // namespace orv::remote
