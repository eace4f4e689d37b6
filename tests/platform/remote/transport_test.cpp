// The TCP and HTTP transports over real loopback sockets.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include "frame_buffer.h"
#include "http_transport.h"
#include "listener.h"
#include "log_file.h"
#include "remote_server.h"
#include "tcp_transport.h"
#include "remote_client.h"
#include "test_database.h"

namespace orv::remote {
namespace {

using test::BasicAuthorization;
using test::RemoteHttpClient;
using test::RemoteTcpClient;
using test::SessionOf;
using Headers = std::vector<std::pair<std::string, std::string>>;

class TNotas {
 public:
  std::int32_t Add(std::int32_t n) { return total_ += n; }
  std::string Echo(std::string a, std::string b) { return a + "|" + b; }
  boost::json::object updateNota(std::string key, boost::json::object body) {
    body["key"] = key;
    return body;
  }
  std::string acceptNota(std::string key) { return "accept " + key; }
  std::string cancelNota(std::string key) { return "cancel " + key; }
  void Fail() { throw std::runtime_error("falhou de propósito"); }
  // The session's login, as the service's login class leaves it.
  void Entrar() { CurrentSession()->PutData("UserID", "1"); }
  std::string Raw() {
    GetInvocationMetadata().ResponseContent = "{\"bruto\":true}";
    return "ignored";
  }

 private:
  std::int32_t total_ = 0;
};

ClassInfo NotasClass() {
  return ClassInfo::Of<TNotas>(
      "TNotas", {Method("Add", &TNotas::Add), Method("Echo", &TNotas::Echo), Method("updateNota", &TNotas::updateNota),
                 Method("acceptNota", &TNotas::acceptNota), Method("cancelNota", &TNotas::cancelNota),
                 Method("Fail", &TNotas::Fail), Method("Entrar", &TNotas::Entrar), Method("Raw", &TNotas::Raw)});
}

// A call held up on a call thread until released; it says when it has begun.
std::shared_future<void> g_release;
std::promise<void>* g_started = nullptr;

std::atomic<int> g_running{0};
std::atomic<int> g_mostRunning{0};

class TWait {
 public:
  std::int32_t Wait() {
    const int running = ++g_running;
    int most = g_mostRunning.load();
    while (running > most && !g_mostRunning.compare_exchange_weak(most, running)) {
    }
    if (g_started) std::exchange(g_started, nullptr)->set_value();
    g_release.wait();
    --g_running;
    return 1;
  }
};

// Asks for its answer to wait a long time, as a failed login does.
class TSlow {
 public:
  std::int32_t Refuse() {
    DelayAnswer(std::chrono::minutes(10));
    return 0;
  }
};

// Counts the calls that ran.
std::atomic<int> g_counted{0};
class TCount {
 public:
  std::int32_t Count() { return ++g_counted; }
};
std::atomic<int> g_logins{0};

bool IsJsonText(const std::string& body) {
  boost::system::error_code ec;
  boost::json::parse(body, ec);  // checks the UTF-8 too
  return !ec;
}

// The same rows as a table read whole and as a stream read while the answer
// is written; a stream that fails after its first row.
class TLinhas {
 public:
  static Table Rows(std::int32_t n) {
    Table t;
    t.columns = {{"N", Kind::Integer}, {"TEXTO", Kind::String}, {"VALOR", Kind::Double}, {"DATA", Kind::DateTime},
                 {"G", Kind::Int64},   {"P", Kind::SmallInt},  {"B", Kind::Boolean}, {"S", Kind::Stream}};
    // every byte in some text (escapes, UTF-8), long texts for several pieces, odd numbers
    for (std::int32_t i = 0; i < n; ++i) {
      t.rows.push_back({i, std::string(700, static_cast<char>('a' + i % 26)) + static_cast<char>(i % 256) + "\u00e7",
                        i % 3 ? i / 3.0 : (i % 2 ? std::nan("") : -1e300), i % 2 ? Cell(DateTime{45000.5 + i}) : Cell(),
                        std::int64_t{-9007199254740993} * (i % 2 ? 1 : -1), static_cast<std::int16_t>(-i % 32768),
                        i % 2 == 0, i % 3 ? Cell(Stream(std::string(i % 5, '\xff'))) : Cell(Stream())});
    }
    return t;
  }
  Table Whole(std::int32_t n) { return Rows(n); }
  TableStream Streamed(std::int32_t n) {
    return {[n](RowSink& sink) {
      auto t = Rows(n);
      sink.Columns(t.columns);
      for (const auto& row : t.rows) sink.Row(row);
    }};
  }
  TableStream Broken() {
    return {[](RowSink& sink) {
      auto t = Rows(1);
      sink.Columns(t.columns);
      sink.Row(t.rows[0]);
      throw std::runtime_error("leitura interrompida");
    }};
  }
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerSettings settings;
    settings.sweepInterval = std::chrono::milliseconds(0);
    settings.maxSessions = maxSessions_;
    server_ = std::make_unique<RemoteServer>(settings);
    server_->Bind(NotasClass(), LifeCycle::Session);
    server_->Bind(ClassInfo::Of<TWait>("TWait", {Method("Wait", &TWait::Wait)}), LifeCycle::Invocation);
    server_->Bind(ClassInfo::Of<TSlow>("TSlow", {Method("Refuse", &TSlow::Refuse)}), LifeCycle::Invocation);
    server_->Bind(ClassInfo::Of<TCount>("TCount", {Method("Count", &TCount::Count)}), LifeCycle::Invocation);
    server_->Bind(ClassInfo::Of<TLinhas>("TLinhas", {Method("Whole", &TLinhas::Whole),
                                                     Method("Streamed", &TLinhas::Streamed),
                                                     Method("Broken", &TLinhas::Broken)}),
                  LifeCycle::Invocation);
    server_->SetAuthenticator([](const Credentials& c) -> std::optional<std::string> {
      ++g_logins;
      if (c.user == "ana" && c.password == "certa") return std::nullopt;
      return "Conexão não Autorizada";
    });
    if (loginCheck_) server_->SetLoginCheck([](const Session& s) { return s.GetData("UserID").has_value(); });
    log_ = dir_.file("LogOrvAdm.txt");
    server_->SetErrorSink([this](std::string_view line) { AppendLogLine(log_, line); });

    TcpSettings tcp;
    tcp.address = "127.0.0.1";
    tcp.threads = 2;  // one I/O thread, two call threads
    tcp.maxFrameBytes = 1024;
    if (shortTimeLimits_) {
      // the idle limit stays long
      tcp.readTimeout = std::chrono::milliseconds(50);
      tcp.loginTimeout = std::chrono::milliseconds(50);
    }
    HttpSettings http;
    http.address = "127.0.0.1";
    http.threads = 2;
    http.headerLimit = 2048;
    http.bodyLimit = 1024;
    if (shortTimeLimits_) {
      // short, yet long enough for a busy client's next request on a loaded machine
      http.waitingTimeout = std::chrono::milliseconds(200);
      http.keepAliveTimeout = std::chrono::milliseconds(200);
    }
    Tune(tcp, http);
    auto t = std::make_unique<TcpTransport>(*server_, tcp);
    tcp_ = t.get();
    server_->AddTransport(std::move(t));

    auto h = std::make_unique<HttpTransport>(*server_, http);
    http_ = h.get();
    server_->AddTransport(std::move(h));
    server_->Start();
  }

  std::vector<std::string> LogLines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static std::string Text(const boost::json::value& v) { return boost::json::serialize(v); }

  virtual void Tune(TcpSettings&, HttpSettings&) {}

  bool shortTimeLimits_ = false;
  bool loginCheck_ = false;
  std::size_t maxSessions_ = 1000;
  test::TempDir dir_{"orvremote"};
  std::string log_;
  std::unique_ptr<RemoteServer> server_;
  TcpTransport* tcp_ = nullptr;
  HttpTransport* http_ = nullptr;
};

// ---------------------------------------------------------------------------
// TCP

TEST_F(TransportTest, TcpConnectionIsOneSession) {
  RemoteTcpClient a(tcp_->Port());
  EXPECT_EQ(Text(a.Login("ana", "certa")), R"({"result":[true]})");
  EXPECT_EQ(Text(a.Call("TNotas", "Add", {2})), R"({"result":[2]})");
  EXPECT_EQ(Text(a.Call("TNotas", "Add", {3})), R"({"result":[5]})");

  RemoteTcpClient b(tcp_->Port());
  b.Login("ana", "certa");
  EXPECT_EQ(Text(b.Call("TNotas", "Add", {1})), R"({"result":[1]})");
  EXPECT_EQ(Text(a.Call("TNotas", "Echo", {"x", ""})), R"({"result":["x|"]})");
}

TEST_F(TransportTest, TcpRefusesWrongCredentialsAndCloses) {
  RemoteTcpClient c(tcp_->Port());
  EXPECT_EQ(Text(c.Login("ana", "errada")), R"({"error":"Conexão não Autorizada","status":401})");
  EXPECT_FALSE(c.ReadFrame().has_value());
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Conexão não Autorizada"});
}

TEST_F(TransportTest, TcpErrorsAreAnswersAndTheConnectionGoesOn) {
  RemoteTcpClient c(tcp_->Port());
  c.Login("ana", "certa");
  EXPECT_EQ(Text(c.Call("TNada", "Add", {1})), R"({"error":"Classe \"TNada\" não encontrada","status":404})");
  EXPECT_EQ(Text(c.Call("TNotas", "Add", {1, 2})),
            R"({"error":"Método \"TNotas.Add\" espera 1 argumento(s) e recebeu 2","status":400})");
  EXPECT_EQ(Text(c.Call("TNotas", "Fail")), R"({"error":"falhou de propósito","status":500})");
  c.SendFrame("{\"class\":1}");
  EXPECT_EQ(*c.ReadFrame(), R"({"error":"Requisição malformada","status":400})");
  EXPECT_EQ(Text(c.Call("TNotas", "Add", {1})), R"({"result":[1]})");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Classe \"TNada\" não encontrada",
                                                  "Método \"TNotas.Add\" espera 1 argumento(s) e recebeu 2",
                                                  "falhou de propósito", "Requisição malformada"}));
}

TEST_F(TransportTest, TcpOversizedFrameIsRefusedWithoutHarm) {
  RemoteTcpClient c(tcp_->Port());
  c.Login("ana", "certa");
  // Only the length is sent: the server must not wait for (or allocate) the 4 GiB announced.
  c.SendRaw(std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(*c.ReadFrame(), R"({"error":"Requisição grande demais","status":413})");
  EXPECT_FALSE(c.ReadFrame().has_value());
  // Before the login nobody is known: a large first frame is refused the same way.
  RemoteTcpClient e(tcp_->Port());
  e.SendRaw(std::string("\0\0\x07\xd0", 4));
  EXPECT_EQ(*e.ReadFrame(), R"({"error":"Requisição grande demais","status":413})");
  EXPECT_FALSE(e.ReadFrame().has_value());
  RemoteTcpClient d(tcp_->Port());
  d.Login("ana", "certa");
  EXPECT_EQ(Text(d.Call("TNotas", "Add", {1})), R"({"result":[1]})");
}

TEST_F(TransportTest, AStreamedTableAnswersTheSameBytesAsTheWholeTable) {
  RemoteTcpClient c(tcp_->Port());
  c.Login("ana", "certa");
  RemoteHttpClient h(http_->Port());
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  // none, one and enough rows for several pieces of the answer
  for (const int n : {0, 1, 4000}) {
    SCOPED_TRACE(n);
    const auto frame = [&](std::string_view method) {
      c.SendFrame(R"({"class":"TLinhas","method":")" + std::string(method) + R"(","args":[)" + std::to_string(n) +
                  "]}");
      return *c.ReadFrame();
    };
    const auto whole = frame("Whole");
    ASSERT_EQ(whole.rfind(R"({"result":[{"columns":[{"name":"N","kind":"Integer"})", 0), 0u) << whole.substr(0, 200);
    EXPECT_EQ(frame("Streamed"), whole);
    EXPECT_EQ(h.Send("GET", "/orvane/adm/TLinhas/Streamed/" + std::to_string(n), auth).body, whole);
  }
  // A read that fails is the call's failure, never half an answer; the connection goes on.
  EXPECT_EQ(Text(c.Call("TLinhas", "Broken")), R"({"error":"leitura interrompida","status":500})");
  EXPECT_EQ(Text(c.Call("TNotas", "Add", {1})), R"({"result":[1]})");
}

// ---------------------------------------------------------------------------
// HTTP

TEST_F(TransportTest, HttpCallsInOneSessionKeepState) {
  RemoteHttpClient c(http_->Port());
  const auto first = c.Send("GET", "/orvane/adm/TNotas/Add/2", {{"Authorization", BasicAuthorization("ana", "certa")}});
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(first.body, R"({"result":[2]})");
  const auto id = SessionOf(first.pragma);
  ASSERT_EQ(id.size(), 32u);
  EXPECT_TRUE(first.keepAlive);

  // Same connection, same session: no credentials needed any more.
  const auto second = c.Send("GET", "/orvane/adm/TNotas/Add/3", {{"Pragma", "dssession=" + id}});
  EXPECT_EQ(second.body, R"({"result":[5]})");
  EXPECT_EQ(SessionOf(second.pragma), id);

  // A new connection without the session id starts another session.
  RemoteHttpClient d(http_->Port());
  const auto other = d.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Authorization", BasicAuthorization("ana", "certa")}});
  EXPECT_EQ(other.body, R"({"result":[1]})");
  EXPECT_NE(SessionOf(other.pragma), id);
  // ... and the session is not tied to a connection.
  EXPECT_EQ(d.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Pragma", "no-cache, dssession=" + id}}).body,
            R"({"result":[6]})");
}

TEST_F(TransportTest, HttpVerbsSelectTheMethodAndTheBodyIsTheLastArgument) {
  RemoteHttpClient c(http_->Port());
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  EXPECT_EQ(c.Send("POST", "/orvane/adm/TNotas/Nota/k%2F1", auth, R"({"v":1})").body,
            R"({"result":[{"v":1,"key":"k/1"}]})");
  EXPECT_EQ(c.Send("PUT", "/orvane/adm/TNotas/Nota/7", auth).body, R"({"result":["accept 7"]})");
  EXPECT_EQ(c.Send("DELETE", "/orvane/adm/TNotas/Nota/7", auth).body, R"({"result":["cancel 7"]})");
  EXPECT_EQ(c.Send("GET", "/orvane/adm/TNotas/Echo//b", auth).body, R"({"result":["|b"]})");
  EXPECT_EQ(c.Send("GET", "/orvane/adm/TNotas/Echo/a%20b/c+d/", auth).body, R"({"result":["a b|c+d"]})");
  const auto raw = c.Send("GET", "/orvane/adm/TNotas/Raw", auth);
  EXPECT_EQ(raw.status, 200u);
  EXPECT_EQ(raw.body, R"({"bruto":true})");
}

TEST_F(TransportTest, HttpErrorsHaveTheirStatusAndALine) {
  RemoteHttpClient c(http_->Port());
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  const struct {
    const char* method;
    const char* target;
    Headers headers;
    const char* body;
    unsigned status;
    const char* error;
  } cases[] = {
      {"GET", "/orvane/adm/TNotas/Add/1", {}, "", 401, "Conexão não Autorizada"},
      {"GET", "/orvane/adm/TNotas/Add/1", {{"Authorization", BasicAuthorization("ana", "CERTA")}}, "", 401,
       "Conexão não Autorizada"},
      {"GET", "/orvane/adm/TNotas/Add/1", {{"Pragma", "dssession=00"}}, "", 401, "Sessão expirada ou inválida"},
      {"GET", "/orvane/adm/TNada/Add/1", auth, "", 404, "Classe \"TNada\" não encontrada"},
      {"GET", "/orvane/adm/TNotas/Sub", auth, "", 404, "Método \"TNotas.Sub\" não encontrado"},
      {"GET", "/outro/TNotas/Add/1", auth, "", 404, "Caminho não encontrado: /outro/TNotas/Add/1"},
      {"GET", "/orvane/adm/TNotas/Add/%zz", auth, "", 400, "Caminho inválido"},
      {"GET", "/orvane/adm/TNotas/Add", auth, "", 400, "Método \"TNotas.Add\" espera 1 argumento(s) e recebeu 0"},
      {"GET", "/orvane/adm/TNotas/Add/um", auth, "", 400,
       "Argumento 1 de \"TNotas.Add\": \"um\" não é um valor Integer"},
      {"POST", "/orvane/adm/TNotas/Nota/1", auth, "{", 400, "O corpo da requisição não é JSON válido"},
      {"GET", "/orvane/adm/TNotas/Fail", auth, "", 500, "falhou de propósito"},
      {"PATCH", "/orvane/adm/TNotas/Add/1", auth, "", 405, "Método HTTP não suportado: PATCH"},
  };
  std::vector<std::string> expected;
  for (const auto& e : cases) {
    SCOPED_TRACE(std::string(e.method) + " " + e.target);
    const auto a = c.Send(e.method, e.target, e.headers, e.body);
    EXPECT_EQ(a.status, e.status);
    EXPECT_EQ(a.body, boost::json::serialize(boost::json::object{{"error", e.error}}));
    EXPECT_EQ(!a.wwwAuthenticate.empty(), e.status == 401);
    expected.push_back(e.error);
  }
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(TransportTest, HttpOversizedBodyAndHeaderAreRefusedWithoutHarm) {
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  {
    RemoteHttpClient c(http_->Port());
    const auto a = c.Send("POST", "/orvane/adm/TNotas/Nota/1", auth, "[" + std::string(2000, ' ') + "]");
    EXPECT_EQ(a.status, 413u);
    EXPECT_EQ(a.body, R"({"error":"Requisição grande demais"})");
    EXPECT_TRUE(c.ServerClosed());
  }
  {
    RemoteHttpClient c(http_->Port());
    const auto a = c.Send("GET", "/orvane/adm/TNotas/Add/1", {{"X-Big", std::string(4000, 'x')}});
    EXPECT_EQ(a.status, 431u);
    EXPECT_TRUE(c.ServerClosed());
  }
  {
    RemoteHttpClient c(http_->Port());
    EXPECT_EQ(c.SendRaw("NOT HTTP\r\n\r\n").status, 400u);
  }
  {
    // Without credentials the body is never waited for: the refusal comes at once.
    RemoteHttpClient c(http_->Port());
    const auto a = c.SendRaw("POST /orvane/adm/TNotas/Nota/1 HTTP/1.1\r\nHost: x\r\nContent-Length: 900\r\n\r\n");
    EXPECT_EQ(a.status, 401u);
    EXPECT_TRUE(c.ServerClosed());
  }
  RemoteHttpClient c(http_->Port());
  EXPECT_EQ(c.Send("GET", "/orvane/adm/TNotas/Add/1", auth).body, R"({"result":[1]})");
}

class HttpTimeLimitTest : public TransportTest {
 protected:
  void SetUp() override {
    shortTimeLimits_ = true;
    TransportTest::SetUp();
  }
};

// A peer that stops in the middle of a request, or stays silent after one, is
// let go once its time limit has passed; a peer that keeps on asking is served.
TEST_F(HttpTimeLimitTest, ASilentPeerIsLetGo) {
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  RemoteHttpClient halfway(http_->Port());
  halfway.Write("GET /orvane/adm/TNotas/Add/1 HTTP/1.1\r\nHost: x\r\n");
  RemoteHttpClient idle(http_->Port());
  EXPECT_EQ(idle.Send("GET", "/orvane/adm/TNotas/Add/1", auth).status, 200u);
  RemoteHttpClient busy(http_->Port());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(busy.Send("GET", "/orvane/adm/TNotas/Add/1", auth).status, 200u);
  EXPECT_TRUE(halfway.ServerClosed());
  EXPECT_TRUE(idle.ServerClosed());
}

// Over TCP the limit of a frame begun is short and the one between calls long:
// a frame that stops halfway after a long wait is still let go in time (the
// connection's timer, by then set for the long limit, is set again).
TEST_F(HttpTimeLimitTest, TcpFrameThatStopsHalfwayIsLetGo) {
  RemoteTcpClient halfway(tcp_->Port());
  halfway.Login("ana", "certa");
  // The wait, without a sleep: a connection made after the login and silent is
  // let go once the short limit has passed, which the login's timer passed first.
  RemoteTcpClient silentLogin(tcp_->Port());
  EXPECT_FALSE(silentLogin.ReadFrame().has_value());
  halfway.SendRaw(EncodeFrameHeader(40) + "{\"cl");
  EXPECT_FALSE(halfway.ReadFrame().has_value());
}

// The authentication frame has its whole limit from the connection: a frame
// begun stays under it, not under the longer limit of a call's frame.
class LoginFrameLimitTest : public TransportTest {
 protected:
  void Tune(TcpSettings& tcp, HttpSettings&) override {
    tcp.loginTimeout = std::chrono::milliseconds(50);
    tcp.readTimeout = std::chrono::minutes(1);
  }
};

TEST_F(LoginFrameLimitTest, AnAuthenticationFrameSentInPartIsDroppedAtTheLoginLimit) {
  RemoteTcpClient partial(tcp_->Port());
  partial.SendRaw(EncodeFrameHeader(40) + "{\"user\":");
  EXPECT_FALSE(partial.ReadFrame().has_value());
}

// A session that authenticated with the key and has not logged in waits as
// an unauthenticated connection does: it is let go after its limit, and it
// holds a waiting place, so such sessions cannot keep clients out.
class KeyOnlySessionTest : public TransportTest {
 protected:
  void SetUp() override {
    loginCheck_ = true;
    TransportTest::SetUp();
  }
  void Tune(TcpSettings& tcp, HttpSettings&) override {
    tcp.maxWaiting = 2;
    tcp.userLoginTimeout = userLoginTimeout_;
  }
  std::chrono::milliseconds userLoginTimeout_ = std::chrono::minutes(1);
};

TEST_F(KeyOnlySessionTest, SessionsNotLoggedInHoldWaitingPlaces) {
  RemoteTcpClient user(tcp_->Port());
  user.Login("ana", "certa");
  EXPECT_EQ(Text(user.Call("TNotas", "Entrar")), R"({"result":[]})");  // logged in: no longer waiting
  RemoteTcpClient keyOnly1(tcp_->Port());
  EXPECT_EQ(Text(keyOnly1.Login("ana", "certa")), R"({"result":[true]})");
  RemoteTcpClient keyOnly2(tcp_->Port());
  keyOnly2.Login("ana", "certa");
  RemoteTcpClient client(tcp_->Port());  // takes the place of the one waiting longest
  EXPECT_EQ(Text(client.Login("ana", "certa")), R"({"result":[true]})");
  EXPECT_EQ(Text(client.Call("TNotas", "Entrar")), R"({"result":[]})");
  EXPECT_FALSE(keyOnly1.ReadFrame().has_value());
  EXPECT_EQ(Text(user.Call("TNotas", "Add", {1})), R"({"result":[1]})");
  EXPECT_EQ(Text(keyOnly2.Call("TNotas", "Add", {1})), R"({"result":[1]})");
}

class KeyOnlySessionLimitTest : public KeyOnlySessionTest {
 protected:
  void SetUp() override {
    userLoginTimeout_ = std::chrono::milliseconds(100);
    KeyOnlySessionTest::SetUp();
  }
};

TEST_F(KeyOnlySessionLimitTest, ASessionThatDoesNotLogInInTimeIsClosed) {
  RemoteTcpClient user(tcp_->Port());
  user.Login("ana", "certa");
  EXPECT_EQ(Text(user.Call("TNotas", "Entrar")), R"({"result":[]})");
  RemoteTcpClient keyOnly(tcp_->Port());
  keyOnly.Login("ana", "certa");
  EXPECT_EQ(Text(keyOnly.Call("TNotas", "Add", {1})), R"({"result":[1]})");  // calls do not extend the limit
  EXPECT_FALSE(keyOnly.ReadFrame().has_value());
  // The logged-in session outlived the key-only one's limit, which began later.
  EXPECT_EQ(Text(user.Call("TNotas", "Add", {1})), R"({"result":[1]})");
}

// A call held on a call thread, over HTTP and over TCP, twice in a row: the
// other connections are served meanwhile.
TEST_F(TransportTest, ALongCallDoesNotHoldUpTheOtherConnections) {
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  const auto held = [&](const std::function<void()>& wait, const std::function<void()>& other) {
    std::promise<void> release, started;
    g_release = release.get_future().share();
    g_started = &started;
    std::thread waiting([&] {
      try {
        wait();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
    started.get_future().wait();  // the long call runs: now the others must still be served
    try {
      for (int i = 0; i < 3; ++i) other();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    release.set_value();
    waiting.join();
  };
  RemoteHttpClient httpWaiting(http_->Port());
  RemoteHttpClient httpOther(http_->Port());
  RemoteTcpClient tcpWaiting(tcp_->Port());
  RemoteTcpClient tcpOther(tcp_->Port());
  tcpWaiting.Login("ana", "certa");
  tcpOther.Login("ana", "certa");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    held([&] { EXPECT_EQ(httpWaiting.Send("GET", "/orvane/adm/TWait/Wait", auth).status, 200u); },
         [&] { EXPECT_EQ(httpOther.Send("GET", "/orvane/adm/TNotas/Add/1", auth).status, 200u); });
    held([&] { EXPECT_EQ(Text(tcpWaiting.Call("TWait", "Wait", {})), R"({"result":[1]})"); },
         [&] { EXPECT_TRUE(tcpOther.Call("TNotas", "Add", {1}).as_object().contains("result")); });
  }
}

// Calls beyond the call threads wait for one without being refused, and run
// once one is free: never more at once than there are call threads.
TEST_F(TransportTest, CallsBeyondTheCallThreadsWaitTheirTurn) {
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  std::promise<void> release;
  g_release = release.get_future().share();
  g_mostRunning = 0;
  std::vector<std::future<test::HttpAnswer>> answers;
  for (int i = 0; i < 5; ++i) {
    answers.push_back(std::async(std::launch::async, [&] {
      RemoteHttpClient c(http_->Port());
      return c.Send("GET", "/orvane/adm/TWait/Wait", auth);
    }));
  }
  while (g_running.load() < 2) std::this_thread::yield();  // both call threads held
  release.set_value();
  for (auto& a : answers) {
    const auto answer = a.get();
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body, R"({"result":[1]})");
  }
  EXPECT_EQ(g_mostRunning.load(), 2);
}

// Answers held back on purpose hold no call thread: with both call threads'
// worth of them pending, over HTTP and TCP, other calls are still served.
TEST_F(TransportTest, AnAnswerHeldBackHoldsNoCallThread) {
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  const std::string request = "GET /orvane/adm/TSlow/Refuse HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                              BasicAuthorization("ana", "certa") + "\r\n\r\n";
  std::vector<std::unique_ptr<RemoteHttpClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RemoteHttpClient>(http_->Port()));
    held.back()->Write(request);
  }
  RemoteTcpClient tcpHeld(tcp_->Port());
  tcpHeld.Login("ana", "certa");
  tcpHeld.SendFrame(R"({"class":"TSlow","method":"Refuse","args":[]})");
  RemoteHttpClient other(http_->Port());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(other.Send("GET", "/orvane/adm/TNotas/Add/1", auth).status, 200u);
  RemoteTcpClient tcpOther(tcp_->Port());
  tcpOther.Login("ana", "certa");
  EXPECT_EQ(Text(tcpOther.Call("TNotas", "Add", {2})), R"({"result":[2]})");
}

// A request that waited for a call slot is not started when its caller has
// gone or its time limit passed meanwhile (a line says which); a call already
// running is not cut by the time limit of its frame and is answered.
class QueuedRequestTest : public TransportTest {
 protected:
  void Tune(TcpSettings& tcp, HttpSettings& http) override {
    tcp.readTimeout = tcp.loginTimeout = http.readTimeout = limit_;
  }
  // The "not started" lines for `why`, once `expected` were written or five
  // seconds passed: the listener writes its lines on another thread, after the fact.
  std::size_t NotStarted(std::string_view why, std::size_t expected) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::size_t n = 0;
      for (const auto& line : LogLines())
        n += line.find(std::string("não iniciada: ") + std::string(why)) != std::string::npos;
      if (n >= expected || std::chrono::steady_clock::now() > until) return n;
      std::this_thread::yield();
    }
  }
  // Until `transport` has `n` requests waiting for a slot.
  template <class Transport>
  static void UntilQueued(const Transport& transport, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (transport.QueuedCalls() < n && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_EQ(transport.QueuedCalls(), n);
  }

  // Calls of TWait on both call slots of the transport, running once this returns.
  std::vector<std::future<std::string>> HoldBothSlots(bool http) {
    std::vector<std::future<std::string>> running;
    for (int i = 0; i < 2; ++i) {
      running.push_back(std::async(std::launch::async, [this, http]() -> std::string {
        if (http)
          return RemoteHttpClient(http_->Port())
              .Send("GET", "/orvane/adm/TWait/Wait", {{"Authorization", BasicAuthorization("ana", "certa")}})
              .body;
        RemoteTcpClient c(tcp_->Port());
        c.Login("ana", "certa");
        return Text(c.Call("TWait", "Wait", {}));
      }));
    }
    while (g_running.load() < 2) std::this_thread::yield();
    return running;
  }

  // Lets the held calls go when the scope ends, however it ends: declared
  // after their futures, so that a test failing early does not wait for them
  // for ever.
  struct ReleaseAtExit {
    std::promise<void>& release;
    bool done = false;
    void operator()() {
      if (!std::exchange(done, true)) release.set_value();
    }
    ~ReleaseAtExit() { (*this)(); }
  };

  std::chrono::milliseconds limit_{300};
  static constexpr std::string_view kGone = "o cliente desistiu";
  static constexpr std::string_view kLate = "o prazo dela passou";
};

// A request whose time limit passes while it waits for a call slot is not
// run: it is answered at its limit with the protocol's refusal, which says
// that nothing was written (a login too, whose connection then closes); a
// call that took its slot in time runs and is answered.
TEST_F(QueuedRequestTest, AQueuedCallPastItsDeadlineIsToldNothingWasWritten) {
  const std::string count = "GET /orvane/adm/TCount/Count HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                            BasicAuthorization("ana", "certa") + "\r\n\r\n";
  const std::string refusal = boost::json::serialize(boost::json::object{{"error", kNotStartedLate}, {"status", 503}});
  for (const bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "TCP");
    std::promise<void> release;
    g_release = release.get_future().share();
    g_counted = 0;
    const int logins = g_logins.load();
    // (a login takes a slot too: before they are all held)
    RemoteTcpClient late(tcp_->Port());
    late.Login("ana", "certa");
    auto running = HoldBothSlots(http);
    ReleaseAtExit released{release};
    // (a read that gets no answer fails here, within the client's limit)
    try {
      if (http) {
        RemoteHttpClient lateHttp(http_->Port());
        lateHttp.Write(count);
        const auto answer = lateHttp.Read();
        EXPECT_EQ(answer.status, 503u);
        EXPECT_EQ(answer.json(), boost::json::parse(R"({"error":")" + std::string(kNotStartedLate) + R"("})"));
      } else {
        late.SendFrame(R"({"class":"TCount","method":"Count","args":[]})");
        EXPECT_EQ(late.ReadFrame().value_or("closed"), refusal);
        RemoteTcpClient lateLogin(tcp_->Port());
        lateLogin.SendFrame(R"({"user":"ana","password":"certa"})");
        EXPECT_EQ(lateLogin.ReadFrame().value_or("closed"), refusal);
        EXPECT_FALSE(lateLogin.ReadFrame().has_value());
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "no refusal at the call's limit: " << e.what();
    }
    released();
    for (auto& r : running) EXPECT_EQ(r.get(), R"({"result":[1]})");
    EXPECT_EQ(g_counted.load(), 0);
    // the refused call's connection goes on
    if (!http) {
      EXPECT_EQ(Text(late.Call("TCount", "Count", {})), R"({"result":[1]})");
    }
    EXPECT_EQ(g_logins.load(), logins + 3);
  }
  EXPECT_EQ(NotStarted(kLate, 3), 3u);
}

// A caller that leaves while its request waits for a slot, long before the
// request's own time limit: the request is not started, for that reason.
class GoneCallerTest : public QueuedRequestTest {
 protected:
  void SetUp() override {
    limit_ = std::chrono::seconds(60);
    QueuedRequestTest::SetUp();
  }
};

TEST_F(GoneCallerTest, ARequestWhoseCallerLeftWhileItWaitedIsNotStarted) {
  for (const bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "TCP");
    std::promise<void> release;
    g_release = release.get_future().share();
    g_counted = 0;
    // (a login takes a slot too: before they are all held)
    auto gone = http ? nullptr : std::make_unique<RemoteTcpClient>(tcp_->Port());
    if (gone) gone->Login("ana", "certa");
    auto running = HoldBothSlots(http);
    if (http) {
      RemoteHttpClient gone(http_->Port());
      gone.Write("GET /orvane/adm/TCount/Count HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                 BasicAuthorization("ana", "certa") + "\r\n\r\n");
      UntilQueued(*http_, 1);
      gone.Reset();
    } else {
      gone->SendFrame(R"({"class":"TCount","method":"Count","args":[]})");
      UntilQueued(*tcp_, 1);
      gone->Reset();
    }
    release.set_value();
    for (auto& r : running) EXPECT_EQ(r.get(), R"({"result":[1]})");
    EXPECT_EQ(g_counted.load(), 0);
    EXPECT_EQ(NotStarted(kGone, http ? 2 : 1), http ? 2u : 1u);
  }
  EXPECT_EQ(NotStarted(kLate, 0), 0u);
}

// A caller that closes its sending side after its request (a half-close)
// still waits for the answer: it gets it, whether the close came while its
// call ran or while it waited for a slot. Only a reset counts as gone.
TEST_F(GoneCallerTest, AHalfClosedCallerGetsItsAnswer) {
  const std::string request = "GET /orvane/adm/%s HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                              BasicAuthorization("ana", "certa") + "\r\nConnection: close\r\n\r\n";
  const auto get = [&](std::string_view path) {
    std::string r = request;
    return r.replace(r.find("%s"), 2, path);
  };
  for (const bool http : {false, true}) {
    for (const bool queued : {false, true}) {
      SCOPED_TRACE(std::string(http ? "HTTP" : "TCP") + (queued ? ", waiting for a slot" : ", running"));
      std::promise<void> release;
      g_release = release.get_future().share();
      g_counted = 0;
      auto tcp = http ? nullptr : std::make_unique<RemoteTcpClient>(tcp_->Port());
      if (tcp) tcp->Login("ana", "certa");
      auto httpClient = http ? std::make_unique<RemoteHttpClient>(http_->Port()) : nullptr;
      // the slots held by others while this call waits, or this call held running
      auto others = queued ? HoldBothSlots(http) : std::vector<std::future<std::string>>{};
      const std::string_view call = queued ? "TCount/Count" : "TWait/Wait";
      if (http) httpClient->Write(get(call));
      else tcp->SendFrame(queued ? R"({"class":"TCount","method":"Count","args":[]})"
                                 : R"({"class":"TWait","method":"Wait","args":[]})");
      if (queued && http) {
        UntilQueued(*http_, 1);
      } else if (queued) {
        UntilQueued(*tcp_, 1);
      } else {
        while (g_running.load() < 1) std::this_thread::yield();
      }
      if (http) httpClient->HalfClose();
      else tcp->HalfClose();
      release.set_value();
      // (a connection closed unanswered fails this case, and the others still run)
      const auto httpAnswer = [&]() -> std::string {
        try {
          return httpClient->Read().body;
        } catch (const std::exception& e) {
          return std::string("closed: ") + e.what();
        }
      };
      const std::string answer = http ? httpAnswer() : tcp->ReadFrame().value_or("closed");
      EXPECT_EQ(answer, R"({"result":[1]})");
      for (auto& o : others) EXPECT_EQ(o.get(), R"({"result":[1]})");
      EXPECT_EQ(g_counted.load(), queued ? 1 : 0);
    }
  }
  EXPECT_EQ(NotStarted(kGone, 0), 0u);
  for (const auto& line : LogLines()) EXPECT_EQ(line.find("descartada"), std::string::npos) << line;
}

TEST_F(TransportTest, StopClosesEverythingAndStartServesAgain) {
  RemoteTcpClient a(tcp_->Port());
  a.Login("ana", "certa");
  server_->Stop();
  EXPECT_FALSE(a.ReadFrame().has_value());
  EXPECT_EQ(tcp_->Port(), 0);
  server_->Start();
  RemoteTcpClient b(tcp_->Port());
  b.Login("ana", "certa");
  EXPECT_EQ(Text(b.Call("TNotas", "Add", {4})), R"({"result":[4]})");
}

TEST_F(TransportTest, APortInUseIsReportedWithItsTransportAndNumber) {
  for (const bool http : {false, true}) {
    RemoteServer other;
    const std::uint16_t taken = http ? http_->Port() : tcp_->Port();
    if (http) {
      HttpSettings s;
      s.address = "127.0.0.1";
      s.port = taken;
      other.AddTransport(std::make_unique<HttpTransport>(other, s));
    } else {
      TcpSettings s;
      s.address = "127.0.0.1";
      s.port = taken;
      other.AddTransport(std::make_unique<TcpTransport>(other, s));
    }
    try {
      other.Start();
      ADD_FAILURE() << "started on a port in use";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string(http ? "HTTP" : "TCP") + " transport cannot listen on port " +
                                           std::to_string(taken) + " (127.0.0.1): Address already in use");
    }
    EXPECT_FALSE(other.Started());
  }
}

// ---------------------------------------------------------------------------
// One meaning per request, and answers that are JSON whatever the request held

TEST_F(TransportTest, RequestsWithTwoMeaningsOrBadTextAreRefused) {
  RemoteTcpClient c(tcp_->Port());
  c.Login("ana", "certa");
  c.SendFrame(R"({"class":"TNotas","method":"Fail","method":"Add","args":[1]})");
  EXPECT_EQ(*c.ReadFrame(), R"({"error":"Requisição malformada","status":400})");
  c.SendFrame(R"({"class":"TNotas","method":"Echo","args":["a\u0000b","c"]})");
  const auto nul = c.ReadFrame();
  EXPECT_NE(nul->find("\"status\":400"), std::string::npos) << *nul;

  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  RemoteHttpClient h(http_->Port());
  const struct {
    const char* target;
    unsigned status;
  } cases[] = {
      {"/orvane/adm/%C0/x", 404},
      {"/orvane/adm/TNotas/%C0", 404},
      {"/orvane/adm/TNotas/Echo/%ff%fe/b", 400},
      {"/orvane/adm/TNotas/Echo/a%00b/b", 400},
      {"/orvane/adm/TNotas/Add/+-7", 400},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.target);
    const auto a = h.Send("GET", e.target, auth);
    EXPECT_EQ(a.status, e.status);
    EXPECT_TRUE(IsJsonText(a.body)) << a.body;
  }
  EXPECT_EQ(h.Send("GET", "/orvane/adm/TNotas/Echo/a%09b/c", auth).body, "{\"result\":[\"a\\tb|c\"]}");
  for (const auto& line : LogLines()) EXPECT_TRUE(IsJsonText(boost::json::serialize(boost::json::value(line)))) << line;
}

TEST_F(TransportTest, WrongCredentialsAreRefusedEvenWithALiveSession) {
  RemoteHttpClient c(http_->Port());
  const auto first = c.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Authorization", BasicAuthorization("ana", "certa")}});
  const auto id = SessionOf(first.pragma);
  const auto wrong = c.Send("GET", "/orvane/adm/TNotas/Add/1",
                            {{"Pragma", "dssession=" + id}, {"Authorization", BasicAuthorization("ana", "errada")}});
  EXPECT_EQ(wrong.status, 401u);
  EXPECT_EQ(wrong.body, R"({"error":"Conexão não Autorizada"})");
  EXPECT_EQ(c.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Pragma", "dssession=" + id}}).body, R"({"result":[2]})");
}

TEST_F(TransportTest, AnUnknownTransferCodingIsABadRequest) {
  for (const char* coding : {"gzip", "chunked, chunked", "identity"}) {
    SCOPED_TRACE(coding);
    RemoteHttpClient c(http_->Port());
    const auto a = c.SendRaw(std::string("POST /orvane/adm/TNotas/Nota/1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ") +
                             coding + "\r\n\r\n0\r\n\r\n");
    EXPECT_EQ(a.status, 400u);
  }
  RemoteHttpClient c(http_->Port());
  const auto chunked = c.SendRaw("POST /orvane/adm/TNotas/Nota/1 HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                                 BasicAuthorization("ana", "certa") +
                                 "\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"v\":1}\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.body, R"({"result":[{"v":1,"key":"1"}]})");
}

// ---------------------------------------------------------------------------
// Stop

// A call under way when the server stops is answered; a new one gets 503.
TEST_F(TransportTest, StopAnswersTheCallsUnderWayAndRefusesNewOnes) {
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  RemoteHttpClient waiting(http_->Port());
  RemoteHttpClient other(http_->Port());
  const auto id = SessionOf(other.Send("GET", "/orvane/adm/TNotas/Add/1", auth).pragma);
  std::promise<void> release, started;
  g_release = release.get_future().share();
  g_started = &started;
  std::future<test::HttpAnswer> answer =
      std::async(std::launch::async, [&] { return waiting.Send("GET", "/orvane/adm/TWait/Wait", auth); });
  started.get_future().wait();
  std::thread stopping([&] { server_->Stop(); });
  while (server_->Started()) std::this_thread::yield();
  const auto refused = other.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Pragma", "dssession=" + id}});
  EXPECT_EQ(refused.status, 503u);
  EXPECT_EQ(refused.body, R"({"error":"Servidor parado"})");
  release.set_value();
  const auto a = answer.get();
  EXPECT_EQ(a.status, 200u);
  EXPECT_EQ(a.body, R"({"result":[1]})");
  stopping.join();
}

// ---------------------------------------------------------------------------
// Bounds on connections, sessions and memory

class ConnectionCapsTest : public TransportTest {
 protected:
  void SetUp() override {
    maxSessions_ = 2;
    TransportTest::SetUp();
  }
  void Tune(TcpSettings& tcp, HttpSettings& http) override {
    tcp.maxConnections = 3;
    tcp.maxWaiting = 2;
    http.maxConnections = 2;
    http.maxWaiting = 2;
  }
};

// Sockets that never log in hold the waiting places; a client that does is
// served all the same, and the socket waiting longest is let go.
TEST_F(ConnectionCapsTest, IdleSocketsDoNotKeepClientsOut) {
  RemoteTcpClient idle1(tcp_->Port());
  RemoteTcpClient idle2(tcp_->Port());
  RemoteTcpClient client(tcp_->Port());
  EXPECT_EQ(Text(client.Login("ana", "certa")), R"({"result":[true]})");
  EXPECT_EQ(Text(client.Call("TNotas", "Add", {1})), R"({"result":[1]})");
  EXPECT_FALSE(idle1.ReadFrame().has_value());
}

TEST_F(ConnectionCapsTest, AFullServerAnswersInsteadOfResetting) {
  RemoteTcpClient a(tcp_->Port());
  a.Login("ana", "certa");
  RemoteTcpClient b(tcp_->Port());
  b.Login("ana", "certa");
  RemoteTcpClient idle(tcp_->Port());
  RemoteTcpClient more(tcp_->Port());
  EXPECT_EQ(*more.ReadFrame(), R"({"error":"Limite de conexões atingido","status":503})");

  RemoteHttpClient h1(http_->Port());
  RemoteHttpClient h2(http_->Port());
  RemoteHttpClient h3(http_->Port());
  const auto full = h3.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Authorization", BasicAuthorization("ana", "certa")}});
  EXPECT_EQ(full.status, 503u);
  EXPECT_EQ(full.body, R"({"error":"Limite de conexões atingido"})");
}

// New sessions over HTTP end the idle HTTP ones, never the session of an open
// TCP connection.
TEST_F(ConnectionCapsTest, ASessionOfAnOpenConnectionIsNeverEnded) {
  RemoteTcpClient user(tcp_->Port());
  user.Login("ana", "certa");
  EXPECT_EQ(Text(user.Call("TNotas", "Add", {1})), R"({"result":[1]})");
  // One kept connection: a closed one may still count against the cap when
  // the next arrives. Each request without a session makes a new one.
  RemoteHttpClient apps(http_->Port());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(apps.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Authorization", BasicAuthorization("ana", "certa")}}).status,
              200u);
  }
  EXPECT_EQ(Text(user.Call("TNotas", "Add", {1})), R"({"result":[2]})");
  RemoteTcpClient second(tcp_->Port());
  EXPECT_EQ(Text(second.Login("ana", "certa")), R"({"result":[true]})");
  // Both sessions are held by their connections: no room for a third.
  RemoteHttpClient h(http_->Port());
  EXPECT_EQ(h.Send("GET", "/orvane/adm/TNotas/Add/1", {{"Authorization", BasicAuthorization("ana", "certa")}}).status,
            503u);
}

class FrameMemoryTest : public TransportTest {
 protected:
  void Tune(TcpSettings& tcp, HttpSettings&) override {
    tcp.maxFrameBytes = 1u << 20;
    tcp.maxFrameMemory = 100 * 1024;  // room for one step of a large frame, not two
  }
};

// A frame's memory is taken as its bytes arrive, and all frames being read
// share a bound: announcing large frames and sending nothing costs little,
// and one more than the bound allows is refused at once.
TEST_F(FrameMemoryTest, FramesTakeMemoryAsTheirBytesArrive) {
  RemoteTcpClient first(tcp_->Port());
  first.Login("ana", "certa");
  first.SendRaw(EncodeFrameHeader(1u << 20) + "{");
  // the server has read that much of it (on a thread of its own)
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (tcp_->FrameMemoryUsed() < FrameBuffer::kPiece && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_EQ(tcp_->FrameMemoryUsed(), FrameBuffer::kPiece);
  RemoteTcpClient small(tcp_->Port());
  small.Login("ana", "certa");
  EXPECT_EQ(Text(small.Call("TNotas", "Add", {1})), R"({"result":[1]})");
  RemoteTcpClient second(tcp_->Port());
  second.Login("ana", "certa");
  second.SendRaw(EncodeFrameHeader(1u << 20) + "{");
  EXPECT_EQ(*second.ReadFrame(), R"({"error":"Servidor ocupado","status":503})");
  EXPECT_FALSE(second.ReadFrame().has_value());
  EXPECT_EQ(Text(small.Call("TNotas", "Add", {1})), R"({"result":[2]})");
}

TEST(LogFileTest, ConcurrentAppendsLoseNoLine) {
  test::TempDir dir("orvlog");
  const auto path = dir.file("LogOrvAdm.txt");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) AppendLogLine(path, "erro " + std::to_string(t) + "\r\nlinha");
    });
  }
  for (auto& t : threads) t.join();
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) ASSERT_EQ(line.rfind("erro ", 0), 0u) << line;
  EXPECT_EQ(lines, 800);
}

// The error log that outside callers make write: a line each with time and
// client, cut and escaped; repeats counted; the file's size bounded.
TEST(LogFileTest, TheErrorLogCannotFillTheDisk) {
  test::TempDir dir("orvlog");
  const auto path = dir.file("LogOrvAdm.txt");
  auto now = std::chrono::system_clock::from_time_t(1'700'000'000);
  ErrorLogLimits limits;
  limits.maxTextBytes = 40;
  limits.maxFileBytes = 4096;
  limits.keepFiles = 2;
  ErrorLog log(path, limits, [&now] { return now; });
  const auto read = [](const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };

  log.Write("Caminho não encontrado: /" + std::string(15000, 'x') + "\xff\n", "10.0.0.7");
  for (int i = 0; i < 2000; ++i) log.Write("Conexão não Autorizada", "10.0.0." + std::to_string(i % 200));
  now += std::chrono::seconds(61);
  log.Write("Conexão não Autorizada", "10.0.0.9");
  const auto lines = read(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(19), " 10.0.0.7 Caminho não encontrado: /xxxxxxxxxxxxxx...");
  EXPECT_EQ(lines[1].substr(19), " 10.0.0.0 Conexão não Autorizada");
  EXPECT_EQ(lines[2].substr(19), " 10.0.0.9 Conexão não Autorizada (repetida 1999 vez(es))");
  EXPECT_EQ(lines[0][4], '-');
  EXPECT_EQ(lines[0][13], ':');

  // Different texts each time: the file moves to numbered ones and the oldest goes.
  for (int i = 0; i < 500; ++i) log.Write("Classe \"T" + std::to_string(i) + "\" não encontrada", "10.0.0.1");
  std::uintmax_t total = 0;
  for (const auto& f : {path, dir.file("LogOrvAdm.1.txt"), dir.file("LogOrvAdm.2.txt")}) {
    ASSERT_TRUE(std::filesystem::exists(f)) << f;
    EXPECT_LE(std::filesystem::file_size(f), limits.maxFileBytes);
    total += std::filesystem::file_size(f);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("LogOrvAdm.3.txt")));
  EXPECT_GT(total, limits.maxFileBytes);
  EXPECT_EQ(read(path).back().substr(19), " 10.0.0.1 Classe \"T499\" não encontrada");
}

}  // namespace
}  // namespace orv::remote
