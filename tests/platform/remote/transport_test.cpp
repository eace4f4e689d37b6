// The TCP and HTTP transports over real loopback sockets.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "http_transport.h"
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
                 Method("Fail", &TNotas::Fail), Method("Raw", &TNotas::Raw)});
}

// A call held up on a lane's own thread: the lane's other connections are
// served meanwhile by a lent thread.
std::shared_future<void> g_release;

class TWait {
 public:
  std::int32_t Wait() {
    g_release.wait();
    return 1;
  }
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerSettings settings;
    settings.sweepInterval = std::chrono::milliseconds(0);
    server_ = std::make_unique<RemoteServer>(settings);
    server_->Bind(NotasClass(), LifeCycle::Session);
    server_->Bind(ClassInfo::Of<TWait>("TWait", {Method("Wait", &TWait::Wait)}), LifeCycle::Invocation);
    server_->SetAuthenticator([](const Credentials& c) -> std::optional<std::string> {
      if (c.user == "ana" && c.password == "certa") return std::nullopt;
      return "Conexão não Autorizada";
    });
    log_ = dir_.file("LogOrvAdm.txt");
    server_->SetErrorSink([this](std::string_view line) { AppendLogLine(log_, line); });

    TcpSettings tcp;
    tcp.address = "127.0.0.1";
    tcp.threads = 2;  // one lane and one thread to lend
    tcp.maxFrameBytes = 1024;
    if (shortTimeLimits_) tcp.readTimeout = std::chrono::milliseconds(50);  // the idle limit stays long
    auto t = std::make_unique<TcpTransport>(*server_, tcp);
    tcp_ = t.get();
    server_->AddTransport(std::move(t));

    HttpSettings http;
    http.address = "127.0.0.1";
    http.threads = 2;  // one lane and one thread to lend
    http.headerLimit = 2048;
    http.bodyLimit = 1024;
    if (shortTimeLimits_) {
      http.readTimeout = std::chrono::milliseconds(50);
      http.keepAliveTimeout = std::chrono::milliseconds(50);
    }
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

  bool shortTimeLimits_ = false;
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
// a frame that stops halfway after a long wait is still let go in time.
TEST_F(HttpTimeLimitTest, TcpFrameThatStopsHalfwayIsLetGo) {
  RemoteTcpClient halfway(tcp_->Port());
  halfway.Login("ana", "certa");
  halfway.SendRaw(EncodeFrameHeader(40) + "{\"cl");
  EXPECT_FALSE(halfway.ReadFrame().has_value());
  RemoteTcpClient silentLogin(tcp_->Port());
  EXPECT_FALSE(silentLogin.ReadFrame().has_value());
}

// A call held on the lane's own thread, over HTTP and over TCP, twice in a
// row: the second time the watch has gone back to sleep and must wake again.
TEST_F(TransportTest, ALongCallDoesNotHoldUpTheOtherConnections) {
  const Headers auth{{"Authorization", BasicAuthorization("ana", "certa")}};
  const auto held = [&](const std::function<void()>& wait, const std::function<void()>& other) {
    std::promise<void> release;
    g_release = release.get_future().share();
    std::thread waiting([&] {
      try {
        wait();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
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

}  // namespace
}  // namespace orv::remote
