// The transport-independent core: life cycles, sessions, errors and the
// server's start and stop, driven by direct calls.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "remote_server.h"
#include "remote_client.h"
#include "rest_handler.h"
#include "session_checks.h"

namespace orv::remote {
namespace {

using namespace std::chrono_literals;
using test::BasicAuthorization;

// Constructions and destructions of TCounter; their difference is the number of instances alive.
struct Counts {
  int created = 0;
  int destroyed = 0;
};
// Global because the server creates the instances itself, leaving a test no way to hand them a
// counter. SetUp clears it for each test.
Counts g_counts;

// Bound under three names, one for each life cycle, so that the same methods show how long an
// instance lives.
class TCounter {
 public:
  TCounter() { ++g_counts.created; }
  ~TCounter() { ++g_counts.destroyed; }
  // Returns the running total, which tells a kept instance from a fresh one: adding 1 and then 2
  // answers 1 and 3 on the same instance, but 1 and 2 on two instances.
  std::int32_t Add(std::int32_t n) { return total_ += n; }
  // Keeps two cases apart: a session without a "UserID" gives an empty string, a call outside any
  // session gives "no session".
  std::string User() const {
    const auto s = CurrentSession();
    return s ? s->GetData("UserID").value_or("") : "no session";
  }
  void Fail() { throw std::runtime_error("falhou de propósito"); }
  // The method returns nothing; its text travels in the call's metadata and reaches the caller as
  // responseContent.
  void Raw(std::string text) { GetInvocationMetadata().ResponseContent = std::move(text); }
  // Opens a session while this call is in progress (its own session is busy).
  bool OpenAnother() { return server->OpenSession({}).session != nullptr; }

  // Static, since the server makes the instances and OpenAnother still has to reach it. Make sets
  // it once the server has started, and TearDown clears it.
  static inline RemoteServer* server = nullptr;

 private:
  std::int32_t total_ = 0;
};

ClassInfo CounterClass(std::string name) {
  return ClassInfo::Of<TCounter>(std::move(name), {Method("Add", &TCounter::Add), Method("User", &TCounter::User),
                                                   Method("Fail", &TCounter::Fail), Method("Raw", &TCounter::Raw),
                                                   Method("OpenAnother", &TCounter::OpenAnother)});
}

// Gives each test a started server with the three TCounter bindings, a clock moved by hand and a
// list of the error lines the server reports.
class RemoteServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_counts = {};
    Make({});
  }
  void TearDown() override { TCounter::server = nullptr; }

  void Make(ServerSettings settings) {
    // The previous server is destroyed before its successor is built, as tests call Make again to
    // change the settings SetUp used.
    server_.reset();
    // Tests run the sweep themselves through ExpireIdleSessions, so that sessions end at a known
    // point.
    settings.sweepInterval = 0ms;
    // The server reads the fixture's now_, so time passes only when a test adds to it and
    // time-outs need no sleeping.
    settings.clock = [this] { return now_; };
    server_ = std::make_unique<RemoteServer>(settings);
    server_->SetErrorSink([this](std::string_view line) { errors_.emplace_back(line); });
    server_->Bind(CounterClass("TSessao"), LifeCycle::Session);
    server_->Bind(CounterClass("TChamada"), LifeCycle::Invocation);
    server_->Bind(CounterClass("TServidor"), LifeCycle::Server);
    server_->Start();
    TCounter::server = server_.get();
  }

  // Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
  // returns a value; after a failure the caller gets null.
  std::shared_ptr<Session> Open() {
    auto opened = server_->OpenSession({"u", "p", "test"});
    EXPECT_NE(opened.session, nullptr) << opened.error;
    return opened.session;
  }

  // Arguments as path segments.
  CallResult Call(const std::shared_ptr<Session>& s, std::string_view cls, std::string_view method,
                  std::vector<std::string> texts = {}) {
    // Each string becomes an argument in text form, which the server converts to the parameter's
    // type: "1" becomes the integer 1 for Add.
    return server_->Call(s, cls, method, std::vector<Argument>(texts.begin(), texts.end()));
  }

  // Returns the result as JSON text, so a string comes with its quotes ("\"7\"") and a call
  // without a result gives an empty string.
  std::string Result(const CallResult& r) {
    EXPECT_EQ(r.status, CallStatus::Ok) << r.error;
    return r.result ? boost::json::serialize(*r.result) : "";
  }

  std::chrono::steady_clock::time_point now_{};
  std::unique_ptr<RemoteServer> server_;
  std::vector<std::string> errors_;
};

TEST_F(RemoteServerTest, SessionInstancesKeepStateAndInvocationInstancesDoNot) {
  const auto a = Open();
  EXPECT_EQ(Result(Call(a, "TSessao", "Add", {"1"})), "1");
  EXPECT_EQ(Result(Call(a, "TSessao", "Add", {"2"})), "3");
  EXPECT_EQ(Result(Call(a, "TChamada", "Add", {"1"})), "1");
  EXPECT_EQ(Result(Call(a, "TChamada", "Add", {"2"})), "2");
  // One Session instance, and one per Invocation call, each freed after its call.
  EXPECT_EQ(g_counts.created, 3);
  // The instance not yet destroyed is the Session one, which lives on with the session.
  EXPECT_EQ(g_counts.destroyed, 2);
}

TEST_F(RemoteServerTest, TwoSessionsNeverSeeEachOthersState) {
  const auto a = Open(), b = Open();
  EXPECT_NE(a->Id(), b->Id());
  EXPECT_EQ(a->Id().size(), 32u);
  // Written to one session only; the other must then answer an empty string, which also proves
  // that the call ran with a session of its own.
  a->PutData("UserID", "7");
  EXPECT_EQ(Result(Call(a, "TSessao", "Add", {"10"})), "10");
  EXPECT_EQ(Result(Call(b, "TSessao", "Add", {"1"})), "1");
  EXPECT_EQ(Result(Call(a, "TSessao", "User")), "\"7\"");
  EXPECT_EQ(Result(Call(b, "TSessao", "User")), "\"\"");
  // The Server instance is one for all.
  EXPECT_EQ(Result(Call(a, "TServidor", "Add", {"1"})), "1");
  // The total goes from 1 to 2 although the calls come from different sessions.
  EXPECT_EQ(Result(Call(b, "TServidor", "Add", {"1"})), "2");
}

TEST_F(RemoteServerTest, NamesAreFoundInAnyLetterCase) {
  const auto a = Open();
  EXPECT_EQ(Result(Call(a, "tsessao", "ADD", {"4"})), "4");
  // Binding compares names the same way, so this one clashes with "TSessao" and is refused.
  EXPECT_THROW(server_->Bind(CounterClass("TSESSAO"), LifeCycle::Session), std::invalid_argument);
}

TEST_F(RemoteServerTest, EveryFailureIsAnAnswerAndALine) {
  const auto a = Open();
  const struct {
    const char* cls;
    const char* method;
    // The two argument forms are treated differently: text may be converted to the parameter's
    // type, while a JSON value must already have it. That is why the JSON string "1" is refused
    // for an Integer although the text "1" is accepted.
    std::vector<Argument> args;
    CallStatus status;
    const char* error;
  } cases[] = {
      {"TNada", "Add", {std::string("1")}, CallStatus::NotFound, "Classe \"TNada\" não encontrada"},
      {"TSessao", "Sub", {}, CallStatus::NotFound, "Método \"TSessao.Sub\" não encontrado"},
      {"TSessao", "Add", {}, CallStatus::BadArguments, "Método \"TSessao.Add\" espera 1 argumento(s) e recebeu 0"},
      {"TSessao", "Add", {std::string("1"), std::string("2")}, CallStatus::BadArguments,
       "Método \"TSessao.Add\" espera 1 argumento(s) e recebeu 2"},
      {"TSessao", "Add", {std::string("x")}, CallStatus::BadArguments,
       "Argumento 1 de \"TSessao.Add\": \"x\" não é um valor Integer"},
      {"TSessao", "Add", {boost::json::value("1")}, CallStatus::BadArguments,
       "Argumento 1 de \"TSessao.Add\": \"1\" não é um valor Integer"},
      {"TSessao", "Fail", {}, CallStatus::Failed, "falhou de propósito"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.method);
    // Cleared for each row, so the comparison below demands exactly one line, with the same text
    // as the answer.
    errors_.clear();
    // Goes to the server directly, because the fixture's Call can only build text arguments.
    const auto r = server_->Call(a, c.cls, c.method, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(errors_, std::vector<std::string>{c.error});
  }
  // The session survives its failures.
  EXPECT_EQ(Result(Call(a, "TSessao", "Add", {"1"})), "1");
}

TEST_F(RemoteServerTest, RawContentComesBackWithTheCallOnly) {
  const auto a = Open();
  const auto r = Call(a, "TChamada", "Raw", {"{\"x\":1}"});
  // An ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(r.responseContent.has_value());
  EXPECT_EQ(*r.responseContent, "{\"x\":1}");
  EXPECT_FALSE(Call(a, "TChamada", "Add", {"1"}).responseContent.has_value());
}

// A class whose instances end their call's session as they are freed.
class TOneShot {
 public:
  // The flag is set while the instance is being destroyed, so the server has to free the instance
  // before it reads the flag, with the call's metadata still in reach. The destructor also runs
  // after Fail throws, which covers the failing path.
  ~TOneShot() { GetInvocationMetadata().CloseSession = true; }
  std::int32_t Echo(std::int32_t n) { return n; }
  void Fail() { throw std::runtime_error("falhou de propósito"); }
};

TEST_F(RemoteServerTest, AnInstanceCanEndItsCallsSessionEvenWhenTheMethodFails) {
  server_->Bind(ClassInfo::Of<TOneShot>("TUmaVez", {Method("Echo", &TOneShot::Echo), Method("Fail", &TOneShot::Fail)}),
                LifeCycle::Invocation);
  for (const char* method : {"Echo", "Fail"}) {
    SCOPED_TRACE(method);
    const auto a = Open();
    const auto r = Call(a, "TUmaVez", method, method == std::string("Echo") ? std::vector<std::string>{"5"}
                                                                             : std::vector<std::string>{});
    EXPECT_TRUE(r.sessionClosed);
    EXPECT_EQ(server_->FindSession(a->Id()), nullptr);
    // Holding the pointer does not keep the session valid: the server no longer knows it and
    // refuses the call.
    EXPECT_EQ(Call(a, "TChamada", "Add", {"1"}).status, CallStatus::Unauthorized);
  }
  // Over REST the answer names no session, since there is none to come back to.
  const auto reply = HandleRest(*server_, "/ctx/", {"GET", "/ctx/TUmaVez/Echo/3", "", "", ""});
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, R"({"result":[3]})");
  EXPECT_EQ(reply.sessionId, "");
  EXPECT_EQ(server_->SessionCount(), 0u);
  // Other classes leave the session alone.
  const auto b = Open();
  EXPECT_FALSE(Call(b, "TChamada", "Add", {"1"}).sessionClosed);
  EXPECT_NE(server_->FindSession(b->Id()), nullptr);
}

// Covers both sides of the limit: a session idle for exactly 2,400,000 ms (40 minutes) is kept,
// and one more millisecond ends it.
TEST_F(RemoteServerTest, AnIdleSessionExpiresAndItsInstancesAreFreed) {
  const auto a = Open();
  const auto id = a->Id();
  Call(a, "TSessao", "Add", {"1"});
  now_ += 2'400'000ms;
  EXPECT_EQ(server_->ExpireIdleSessions(), 0u);  // idle exactly the time-out: still alive
  // Finding a session does not count as using it; if it did, the idle time would start again here
  // and the sweep below would end nothing.
  EXPECT_EQ(server_->FindSession(id), a);
  now_ += 1ms;
  EXPECT_EQ(server_->ExpireIdleSessions(), 1u);
  EXPECT_EQ(server_->FindSession(id), nullptr);
  EXPECT_EQ(Call(a, "TSessao", "Add", {"1"}).status, CallStatus::Unauthorized);
  EXPECT_EQ(errors_.back(), "Sessão expirada ou inválida");
  // The instances belong to the session object, so they live until its last owner lets go.
  EXPECT_EQ(g_counts.destroyed, 0);  // the caller still holds the session
  // The server has dropped its own references, so releasing this one would free the session with
  // its instance.
  EXPECT_EQ(a.use_count(), 1);
}

TEST_F(RemoteServerTest, ACallInASessionIdleTooLongIsRefusedBeforeAnySweep) {
  const auto a = Open();
  // One millisecond past the limit. No sweep is run: the call itself must notice the age and
  // remove the session, which the count of 0 shows.
  now_ += 2'400'001ms;
  EXPECT_EQ(Call(a, "TSessao", "Add", {"1"}).status, CallStatus::Unauthorized);
  EXPECT_EQ(server_->SessionCount(), 0u);
}

TEST_F(RemoteServerTest, SessionsAreBoundedByEndingTheLeastRecentlyUsed) {
  ServerSettings s;
  // With room for two, the sessions are last used at 2 ms (a) and 1 ms (b) when c is opened at 3
  // ms, so b is the one to go although a was opened first.
  s.maxSessions = 2;
  Make(s);
  auto a = Open();
  // The clock is moved between the steps so that no two sessions share a time of last use.
  now_ += 1ms;
  auto b = Open();
  now_ += 1ms;
  Call(a, "TSessao", "Add", {"1"});  // a is now the more recent
  now_ += 1ms;
  auto c = Open();
  EXPECT_EQ(server_->SessionCount(), 2u);
  EXPECT_EQ(server_->FindSession(b->Id()), nullptr);
  EXPECT_EQ(server_->FindSession(a->Id()), a);
  EXPECT_EQ(server_->FindSession(c->Id()), c);
}

TEST_F(RemoteServerTest, ABusySessionIsNeverEndedToMakeRoom) {
  ServerSettings s;
  s.maxSessions = 1;
  Make(s);
  const auto a = Open();
  // The only session is the one making this call, so there is nothing that may be ended. The call
  // itself succeeds and returns false, because the inner OpenSession got no session.
  EXPECT_EQ(Result(Call(a, "TSessao", "OpenAnother")), "false");
  EXPECT_EQ(errors_.back(), "Limite de sessões atingido");
  EXPECT_EQ(server_->FindSession(a->Id()), a);
}

// A session a connection holds (a TCP client's) is never ended to make room;
// with every other one held or busy, a new session is refused.
TEST_F(RemoteServerTest, ASessionHeldByAConnectionIsNeverEndedToMakeRoom) {
  ServerSettings s;
  s.maxSessions = 2;
  Make(s);
  // Marked as held by a connection, and from here on the session with the oldest use: without the
  // mark it would be the first one ended.
  const auto held = server_->OpenSession({"u", "p", "tcp"}, RemoteServer::Holder::Connection).session;
  ASSERT_NE(held, nullptr);
  now_ += 1ms;
  // The first of these takes the free place; the other two each end the one before, and the held
  // session stays.
  for (int i = 0; i < 3; ++i) {
    now_ += 1ms;
    Open();
  }
  EXPECT_EQ(server_->FindSession(held->Id()), held);
  EXPECT_EQ(server_->SessionCount(), 2u);
  // Takes the second place from the last ordinary session. The returned pointer is dropped at
  // once, yet the session still counts as held, so the mark does not depend on the caller keeping
  // it.
  server_->OpenSession({"u", "p", "tcp"}, RemoteServer::Holder::Connection);
  EXPECT_EQ(server_->OpenSession({"u", "p", "http"}).status, CallStatus::Unavailable);
  EXPECT_EQ(errors_.back(), "Limite de sessões atingido");
}

// Calls read whether the server runs while Stop changes it (a data race
// ThreadSanitizer finds when the flag is a plain bool).
TEST_F(RemoteServerTest, CallsRacingAStopSeeItWhole) {
  const auto a = Open();
  std::atomic<bool> done{false};
  std::thread caller([&] {
    // The loop ends at the first refusal or when Stop has returned. How many calls get through
    // depends on timing, so nothing is expected of them.
    while (!done) {
      const auto r = Call(a, "TChamada", "Add", {"1"});
      if (r.status == CallStatus::Unavailable) break;
    }
  });
  server_->Stop();
  done = true;
  // Joined before the last call, because failures from both threads are appended to the same
  // unguarded errors_ vector.
  caller.join();
  EXPECT_EQ(Call(a, "TChamada", "Add", {"1"}).status, CallStatus::Unavailable);
}

// A long read: rows one after the other; the stop begins after the fifth.
class TLongRead {
 public:
  // The returned function may run after the method has returned, so it captures nothing and uses
  // only static members.
  TableStream Rows() {
    return {[](RowSink& sink) {
      sink.Columns({{"N", Kind::Integer}});
      std::jthread stopper;  // joined also when a row is refused
      for (std::int32_t n = 1; n <= 1000; ++n) {
        if (n == 6) {
          // Stop runs on a thread of its own so that the read can continue meanwhile. The loop
          // below waits until the server no longer counts as started, so the sixth row is offered
          // after the stop has begun.
          stopper = std::jthread([] { server->Stop(); });
          while (server->Started()) std::this_thread::yield();
        }
        sink.Row({n});
        // Reached only when the row was accepted, so a refusal at the sixth row leaves 5 here.
        rows = n;
      }
    }};
  }
  // Gathers the rows inside the method, so the stop has to be noticed there and not by whatever
  // writes the answer.
  Table Whole() { return ReadWhole(Rows()); }
  static inline RemoteServer* server = nullptr;
  static inline std::int32_t rows = 0;
};

// The stop is looked at between rows, whether the rows go to an answer or are
// read whole by the method itself.
TEST_F(RemoteServerTest, ALongReadEndsAtTheStopBetweenRows) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "read whole" : "streamed");
    server_->Bind(ClassInfo::Of<TLongRead>(whole ? "TLeituraInteira" : "TLeitura",
                                           {whole ? Method("Rows", &TLongRead::Whole) : Method("Rows", &TLongRead::Rows)}),
                  LifeCycle::Invocation);
    // The first pass leaves the server stopped, so the second needs a new start. Sessions do not
    // survive a stop either, hence the fresh Open() in each pass.
    server_->Start();
    TLongRead::server = server_.get();
    TLongRead::rows = 0;
    const auto r = Call(Open(), whole ? "TLeituraInteira" : "TLeitura", "Rows");
    EXPECT_EQ(r.status, CallStatus::Unavailable);
    EXPECT_EQ(r.error, "Servidor parado");
    // Leaves some slack above the five rows taken before the stop, yet stays far below the 1000 of
    // a complete read.
    EXPECT_LT(TLongRead::rows, 10);
    EXPECT_FALSE(server_->Started());
  }
}

TEST_F(RemoteServerTest, AStoppedServerKeepsItsBindingsAndStartsAgain) {
  auto a = Open();
  Call(a, "TSessao", "Add", {"1"});
  Call(a, "TServidor", "Add", {"1"});
  server_->Stop();
  EXPECT_EQ(server_->SessionCount(), 0u);
  EXPECT_EQ(Call(a, "TSessao", "Add", {"1"}).status, CallStatus::Unavailable);
  // The stop has freed the Server instance, but the Session one lives until this last pointer is
  // released.
  a.reset();
  EXPECT_EQ(g_counts.destroyed, 2);  // the Session and the Server instance
  // The bindings are listed in the order they were made, so index 2 is the last one SetUp bound.
  // The ASSERT guards that index.
  ASSERT_EQ(server_->Bindings().size(), 3u);
  EXPECT_EQ(server_->Bindings()[2].name, "TServidor");
  EXPECT_EQ(server_->Bindings()[2].lifeCycle, LifeCycle::Server);
  EXPECT_EQ(server_->OpenSession({}).status, CallStatus::Unavailable);

  server_->Start();
  const auto b = Open();
  // The answer is 5 and not 6: the new start created a new Server instance, whose total begins at
  // zero.
  EXPECT_EQ(Result(Call(b, "TServidor", "Add", {"5"})), "5");
}

TEST_F(RemoteServerTest, TheAuthenticatorDecidesWhoOpensASession) {
  // No value means the caller is accepted; a text refuses and is passed on as the error.
  server_->SetAuthenticator([](const Credentials& c) -> std::optional<std::string> {
    if (c.user == "ana" && c.password == "certa") return std::nullopt;
    return "Conexão não Autorizada";
  });
  EXPECT_NE(server_->OpenSession({"ana", "certa", "tcp"}).session, nullptr);
  const auto refused = server_->OpenSession({"ana", "errada", "tcp"});
  EXPECT_EQ(refused.session, nullptr);
  EXPECT_EQ(refused.status, CallStatus::Unauthorized);
  EXPECT_EQ(refused.error, "Conexão não Autorizada");
  EXPECT_EQ(errors_.back(), "Conexão não Autorizada");

  // Credentials sent with a live session's id are checked all the same.
  const auto session = server_->OpenSession({"ana", "certa", "http"}).session;
  const std::string wrong = BasicAuthorization("ana", "errada"), right = BasicAuthorization("ana", "certa");
  const std::string pragma = "dssession=" + session->Id();
  RestRequest request{"GET", "/orvane/adm/TSessao/Add/1", wrong, pragma, ""};
  const auto reply = HandleRest(*server_, "/orvane/adm/", request);
  EXPECT_EQ(reply.status, 401u);
  EXPECT_EQ(reply.body, R"({"error":"Conexão não Autorizada"})");
  request.authorization = right;
  // The result is 1, which also shows that the refused request before it never reached Add;
  // otherwise the total would be 2.
  EXPECT_EQ(HandleRest(*server_, "/orvane/adm/", request).body, R"({"result":[1]})");
}

TEST_F(RemoteServerTest, TheSessionAuthenticatorWritesTheSessionAndTheAuthorizerRefusesBeforeTheBody) {
  // This form also receives the new session, so the user's identity can be stored before the
  // authorizer reads it.
  server_->SetSessionAuthenticator([](const Credentials& c, Session& s) -> std::optional<std::string> {
    if (c.user.empty()) return "Conexão não Autorizada";
    s.PutData("userID", c.user);
    return std::nullopt;
  });
  std::vector<std::string> asked;
  server_->SetAuthorizer([&](Session& s, std::string_view cls, std::string_view method) -> std::optional<std::string> {
    // Records who asked for what, to check both the stored user and the method name the authorizer
    // is given.
    asked.push_back(s.GetData("userID").value_or("") + " " + std::string(cls) + "." + std::string(method));
    if (cls == "TChamada") return std::nullopt;
    return "Acesso Negado";
  });
  const auto basic = [](const char* credentials) { return "Basic " + Base64Encode(credentials); };
  const std::string allowedAuth = basic("15:x");
  RestRequest allowed{"GET", "/api/TChamada/Add/2", allowedAuth, "", ""};
  const auto admitted = AdmitRest(*server_, "/api/", allowed);
  ASSERT_NE(admitted.session, nullptr);
  EXPECT_EQ(admitted.session->GetData("userID"), "15");

  const std::string refusedAuth = basic("16:x");
  // For a POST the authorizer is asked about "updateAdd" rather than "Add", so rights have to be
  // given under the prefixed name.
  RestRequest refused{"POST", "/api/TSessao/Add", refusedAuth, "", "{}"};
  // Counted before the request, so that a session opened for it and left behind would show as one
  // more.
  const std::size_t sessions = server_->SessionCount();
  const auto denied = AdmitRest(*server_, "/api/", refused);
  EXPECT_EQ(denied.session, nullptr);
  EXPECT_EQ(denied.refusal.status, 401u);
  EXPECT_EQ(denied.refusal.reason, "Acesso Negado");
  // The authorizer's text is sent as it stands, as reason and as body, whereas a refused login is
  // answered with a JSON "error" object.
  EXPECT_EQ(denied.refusal.body, "Acesso Negado");
  EXPECT_EQ(server_->SessionCount(), sessions);  // the session it opened is gone
  EXPECT_EQ(asked, (std::vector<std::string>{"15 TChamada.Add", "16 TSessao.updateAdd"}));
  EXPECT_EQ(errors_.back(), "Acesso Negado");

  RestRequest anonymous{"GET", "/api/TChamada/Add/2", "", "", ""};
  EXPECT_EQ(AdmitRest(*server_, "/api/", anonymous).refusal.body, R"({"error":"Conexão não Autorizada"})");
}

// A login or a rights check that could not be made (the failure text knows
// its failure: the database out of reach) is no refusal of the caller: it
// is answered with that text and the unavailable status, its own text goes
// to the log alone. The key the caller's device brought stays in the session.
TEST_F(RemoteServerTest, ALoginThatCouldNotBeMadeIsNoRefusal) {
  struct Outage : std::runtime_error {
    Outage() : std::runtime_error("host db1: connection refused") {}
  };
  bool down = false;
  // Turns an Outage into the text callers may see; for other exceptions it has none to offer.
  server_->SetFailureText([](const std::exception& e) -> std::optional<std::string> {
    if (dynamic_cast<const Outage*>(&e)) return "Banco de dados indisponível; tente novamente em instantes";
    return std::nullopt;
  });
  server_->SetSessionAuthenticator([&](const Credentials&, Session&) -> std::optional<std::string> {
    if (down) throw Outage();
    return std::nullopt;
  });
  server_->SetAuthorizer([&](Session&, std::string_view cls, std::string_view) -> std::optional<std::string> {
    // Throws for one class only, so the login can fail on "TChamada" and the rights check on
    // "TSessao", each tested by itself.
    if (cls == "TSessao" && down) throw Outage();
    return std::nullopt;
  });
  const std::string auth = "Basic " + Base64Encode("ana:x"), unavailable =
      R"({"error":"Banco de dados indisponível; tente novamente em instantes"})";
  // The last field is the device key, found again in the session under kSessionDevice.
  RestRequest login{"GET", "/api/TChamada/Add/2", auth, "", "", "10.0.0.1", "chave"};
  const auto admitted = AdmitRest(*server_, "/api/", login);
  ASSERT_NE(admitted.session, nullptr);
  EXPECT_EQ(admitted.session->GetData(kSessionDevice), "chave");
  down = true;
  const auto refused = AdmitRest(*server_, "/api/", login);
  EXPECT_EQ(refused.session, nullptr);
  EXPECT_EQ(refused.refusal.status, 503u);
  EXPECT_EQ(refused.refusal.body, unavailable);

  const std::string pragma = "dssession=" + admitted.session->Id();
  // Brings the live session's id and no credentials, and names the class whose rights check
  // throws.
  RestRequest call{"GET", "/api/TSessao/Add/1", "", pragma, ""};
  const auto held = AdmitRest(*server_, "/api/", call);
  EXPECT_EQ(held.refusal.status, 503u);
  EXPECT_EQ(held.refusal.body, unavailable);
  // Called directly, the failed check surfaces as an exception of its own type, so it can't be
  // mistaken for a refusal.
  EXPECT_THROW(server_->Authorize(*admitted.session, "TSessao", "Add"), AuthorizeUnavailable);
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(errors_.back().find("connection refused"), std::string::npos) << errors_.back();
}

TEST(RemoteClassTest, MethodTablesAreChecked) {
  // The two names differ only in letter case, which counts as a duplicate.
  EXPECT_THROW(ClassInfo::Of<TCounter>("T", {Method("Add", &TCounter::Add), Method("add", &TCounter::Add)}),
               std::invalid_argument);
  struct Other {
    void Go() {}
  };
  // The method belongs to a class unrelated to TCounter, so no TCounter instance could run it.
  EXPECT_THROW(ClassInfo::Of<TCounter>("T", {Method("Go", &Other::Go)}), std::invalid_argument);
  const auto info = CounterClass("T");
  const auto* add = info.FindMethod("add");
  ASSERT_NE(add, nullptr);
  // Argument and result kinds follow from the C++ signature: std::int32_t gives Integer, and the
  // void result of Raw gives None.
  EXPECT_EQ(add->arguments, std::vector<Kind>{Kind::Integer});
  EXPECT_EQ(add->result, Kind::Integer);
  EXPECT_EQ(info.FindMethod("Raw")->result, Kind::None);
  EXPECT_EQ(ParseLifeCycle("session"), LifeCycle::Session);
  // Only a complete name is accepted, in any letter case; one extra letter gives no value.
  EXPECT_FALSE(ParseLifeCycle("Sessions").has_value());
}

}  // namespace
}  // namespace orv::remote
