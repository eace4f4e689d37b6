#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "date_time.h"
#include "db/integration_lookups_db.h"
#include "fixed_clock.h"
#include "format_settings.h"
#include "http_test_server.h"
#include "integration_test_support.h"
#include "test_database.h"

namespace orv {
namespace {

using test::FakeReply;
using test::HttpTestServer;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class IntegrationBase : public ::testing::Test {
 protected:
  void SetUp() override {
    SetIntegrationRecords(records);
    client.SetLogFolder(dir.path());
    client.Auth().CompanyID = 12;
    client.Auth().EnviromentID = 3;
    client.Auth().BaseUrl = server.baseUrl();
    client.Auth().ResourceURI = "/api/v1";
    client.Auth().ConsumerKey = "ck_KEY123";
    client.Auth().ConsumerSecret = "cs_SECRET456";
    client.Auth().AccessToken = "at_TOKEN789";
    client.Auth().RefreshToken = "rt_REFRESH012";
    client.PrepareAuth();
  }
  void TearDown() override {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    SetIntegrationRecords(nullptr);
  }
  std::string DayFile() const { return dir.file("Log_2024_03_05.txt"); }

  test::FixedClock clock{EncodeDateTime(2024, 3, 5, 10, 0, 0)};
  test::TempDir dir;
  HttpTestServer server;
  std::shared_ptr<test::MemoryRecords> records = std::make_shared<test::MemoryRecords>();
  test::QuietClient client;
};

TEST_F(IntegrationBase, ANonSuccessStatusIsLoggedAsJson) {
  server.on("GET", "/api/v1/orders", FakeReply(203, R"({"partial":true})"));
  EXPECT_FALSE(client.RequestGet("orders?page=1"));
  EXPECT_EQ(client.GetStatusCode(), 203);
  EXPECT_EQ(client.GetJsonResponse(), R"({"partial":true})");
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].TIPO, "JSON");
  EXPECT_EQ(logs[0].CODIGO, "203");
  EXPECT_EQ(logs[0].INTEGRACAO, "203");
  EXPECT_EQ(logs[0].STATUS, 0);
  EXPECT_EQ(logs[0].FILIAL, 12);
  EXPECT_EQ(logs[0].PLATAFORMA, 3);
  EXPECT_EQ(logs[0].MENSAGEM, "Non-Authoritative Information: \r Resource: orders?page=1\r{\"partial\":true}");
  EXPECT_EQ(server.requests().at(0).target, "/api/v1/orders?page=1");
  // Success statuses log nothing; without the switch a failure logs nothing either.
  server.on("GET", "/api/v1/ok", FakeReply(204, ""));
  EXPECT_TRUE(client.RequestGet("ok"));
  EXPECT_FALSE(client.RequestGetEx("orders", false));
  EXPECT_EQ(records->Logs().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(DayFile()));
}

TEST_F(IntegrationBase, ARefusedConnectionIsLoggedAsLogiAndAppendedToTheDayFile) {
  std::uint16_t closed = 0;
  {
    HttpTestServer gone;
    closed = gone.port();
  }
  client.Auth().BaseUrl = "http://127.0.0.1:" + std::to_string(closed);
  client.PrepareAuth();
  {
    std::ofstream earlier(DayFile());
    earlier << "line of an earlier client\n";
  }
  EXPECT_FALSE(client.RequestGet("orders"));
  EXPECT_FALSE(client.RequestDelete("orders/1"));
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].TIPO, "LOGI");
  EXPECT_EQ(logs[0].CODIGO, client.BaseURL());
  EXPECT_EQ(logs[0].INTEGRACAO, "orders");
  EXPECT_NE(logs[0].MENSAGEM.find("\r Resource: orders"), std::string::npos);
  const std::string file = ReadFile(DayFile());
  EXPECT_EQ(file.rfind("line of an earlier client\n", 0), 0u);
  std::size_t lines = 0, at = 0;
  while ((at = file.find(" Execute Resource -> [", at)) != std::string::npos) ++lines, ++at;
  EXPECT_EQ(lines, 2u);  // each failure once: the file is appended, never rewritten
  EXPECT_TRUE(client.GetLogFile().empty());
}

// The same request refused again and again (a key no longer taken), on
// clients of one run sharing its episodes: one row when it starts, the
// repeats counted in the day file and once an hour in a row, one row when it
// is answered again.
TEST_F(IntegrationBase, ARepeatedFailureIsOneEpisode) {
  std::atomic<bool> refused{true};
  server.respondWith([&](const test::RecordedRequest&) {
    return refused ? FakeReply(401, R"({"message":"Unauthorized"})") : FakeReply(200, "[]");
  });
  auto episodes = std::make_shared<FailureEpisodes>();
  auto setUp = [&](test::QuietClient& c) {
    c.SetLogFolder(dir.path());
    c.Auth().CompanyID = 12;
    c.Auth().EnviromentID = 3;
    c.Auth().BaseUrl = server.baseUrl();
    c.Auth().ResourceURI = "/api/v1";
    c.PrepareAuth();
    c.SetFailureEpisodes(episodes);
  };
  auto failingPass = [&] {
    test::QuietClient again;
    setUp(again);
    EXPECT_FALSE(again.RequestGet("orders"));
    return again.LastRequestFailure();
  };
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(failingPass(), "HTTP 401 Unauthorized");
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  ASSERT_EQ(records->Logs().size(), 1u);
  EXPECT_EQ(records->Logs()[0].CODIGO, "401");
  const std::string file = ReadFile(DayFile());
  EXPECT_NE(file.find("Falha repetida (2 desde 05/03/2024 10:00:00) -> [orders: HTTP 401 Unauthorized]"),
            std::string::npos) << file;
  EXPECT_NE(file.find("Falha repetida (3 desde"), std::string::npos) << file;

  clock.set(EncodeDateTime(2024, 3, 5, 11, 0, 1));
  failingPass();
  failingPass();
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  ASSERT_EQ(records->Logs().size(), 2u);
  EXPECT_EQ(records->Logs()[1].STATUS, 0);
  EXPECT_NE(records->Logs()[1].MENSAGEM.find("ainda falha: 4 falha(s) seguida(s) desde 05/03/2024 10:00:00"),
            std::string::npos) << records->Logs()[1].MENSAGEM;

  refused = false;
  test::QuietClient answered;
  setUp(answered);
  EXPECT_TRUE(answered.RequestGet("orders"));
  EXPECT_TRUE(answered.RequestGet("orders"));
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  ASSERT_EQ(records->Logs().size(), 3u);
  EXPECT_EQ(records->Logs()[2].STATUS, 1);
  EXPECT_NE(records->Logs()[2].MENSAGEM.find("voltou a responder depois de 5 falha(s)"), std::string::npos)
      << records->Logs()[2].MENSAGEM;
}

TEST_F(IntegrationBase, ARequestCutByTheStopIsNoFailureOfThePlatform) {
  server.setDefault(FakeReply::Held());
  client.SetStopCheck([] { return true; });
  EXPECT_FALSE(client.RequestGet("orders?page=1"));
  bool answered = true;
  EXPECT_FALSE(client.RequestOAuth2Token(
      server.baseUrl(), "/oauth/token", TRESTRequestMethod::rmPOST, {}, [&](TOrvJSONObject&) { return answered; },
      true));
  EXPECT_TRUE(records->Logs().empty());
  const std::string file = ReadFile(DayFile());
  EXPECT_EQ(file,
            "05/03/2024 10:00:00 Service stop -> [request cancelled: orders?page=1]\n"
            "05/03/2024 10:00:00 Service stop -> [request cancelled: /oauth/token]\n");
}

TEST_F(IntegrationBase, AuthenticationParametersAndBodies) {
  server.on("GET", "/api/v1/products/SKU%2F1%20A", FakeReply(200, "[]"));
  server.on("POST", "/api/v1/upload", FakeReply(201, "{}"));
  server.on("GET", "/api/v1/send", FakeReply(200, "{}"));
  server.on("PATCH", "/api/v1/p", FakeReply(200, "{}"));
  client.Auth().Authentication = 2;
  client.PrepareAuth();
  TOrvRestParamList params;
  params.emplace_back("sku", TRESTRequestParameterKind::pkURLSEGMENT, "SKU/1 A");
  params.emplace_back("X-Store", TRESTRequestParameterKind::pkHTTPHEADER, "loja 1");
  params.emplace_back("status", TRESTRequestParameterKind::pkGETorPOST, "a&b");
  EXPECT_TRUE(client.RequestGetParams("products/{sku}", params, true));
  EXPECT_TRUE(params.empty());
  EXPECT_TRUE(client.RequestPostForm("upload", "file", "conteúdo"));
  EXPECT_TRUE(client.RequestSend("send", R"({"x":1})", TRESTRequestMethod::rmGET));
  TOrvRestParamList none;
  EXPECT_TRUE(client.RequestPatch("p", "a=1", none, "application/x-www-form-urlencoded"));
  EXPECT_EQ(client.ContentType(), "application/json");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].query, "status=a%26b");
  EXPECT_EQ(seen[0].header("X-Store"), "loja 1");
  EXPECT_EQ(seen[0].header("Authorization"), "Basic Y2tfS0VZMTIzOmNzX1NFQ1JFVDQ1Ng==");
  EXPECT_NE(seen[1].header("Content-Type").find("multipart/form-data; boundary="), std::string::npos);
  EXPECT_NE(seen[1].body.find("name=\"file\"\r\n\r\nconteúdo\r\n"), std::string::npos);
  EXPECT_TRUE(seen[2].body.empty());
  EXPECT_EQ(seen[3].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[3].body, "a=1");

  // Other kinds of authentication send no credentials; with the switch off
  // nothing changes.
  client.Auth().Authentication = 1;
  client.PrepareAuth();
  EXPECT_TRUE(client.RequestGet("send"));
  EXPECT_TRUE(server.requests().back().header("Authorization").empty());
  client.SetIsPrepareAuth(false);
  client.Auth().ResourceURI = "/other";
  client.PrepareAuth();
  EXPECT_EQ(client.BaseURL(), server.baseUrl() + "/api/v1");
}

TEST_F(IntegrationBase, NonAsciiAnswersAreParsedAsTheUtf8TheyAre) {
  server.on("GET", "/api/v1/customer", FakeReply(200, R"({"nome":"João da Conceição","cidade":"São Paulo"})"));
  server.on("GET", "/api/v1/list", FakeReply(200, R"([{"n":"Ã"},{"n":"日本"}])"));
  server.on("GET", "/api/v1/bad", FakeReply(200, R"({"nome": "João)"));
  ASSERT_TRUE(client.RequestGet("customer"));
  const auto obj = client.GetResponseJsonObject();
  ASSERT_TRUE(obj.has_value());
  EXPECT_EQ(obj->Find("nome")->AsString(), "João da Conceição");
  EXPECT_FALSE(client.GetResponseJsonArray().has_value());
  ASSERT_TRUE(client.RequestGet("list"));
  const auto arr = client.GetResponseJsonArray();
  ASSERT_TRUE(arr.has_value());
  EXPECT_EQ((*arr)[1].AsObject().Find("n")->AsString(), "日本");
  ASSERT_TRUE(client.RequestGet("bad"));
  EXPECT_FALSE(client.GetResponseJsonObject().has_value());
}

TEST_F(IntegrationBase, AnAnswerThatIsNotUtf8JsonIsLoggedWithItsResourceAndWhy) {
  struct Case {
    std::string resource, body, why;
  };
  const Case cases[] = {
      {"orders?page=1", "[{\"id\":1,\"billing\":{\"first_name\":\"Jo\xe3o\xff\"}}]",
       "invalid JSON at offset 36: the text is not valid UTF-8"},
      {"customers/7", "<html><body>Bad Gateway</body></html>", "invalid JSON at offset 0"},
      {"products", R"({"nome": "Jo)", "invalid JSON at offset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    server.on("GET", "/api/v1/" + c.resource.substr(0, c.resource.find('?')), FakeReply(200, c.body));
    const std::size_t before = records->Logs().size();
    ASSERT_TRUE(client.RequestGet(c.resource));
    EXPECT_FALSE(client.GetResponseJsonArray().has_value());
    EXPECT_FALSE(client.GetResponseJsonObject().has_value());  // the same answer is logged once
    const auto logs = records->Logs();
    ASSERT_EQ(logs.size(), before + 1);
    const auto& row = logs.back();
    EXPECT_EQ(row.TIPO, "JSON");
    EXPECT_EQ(row.CODIGO, "200");
    EXPECT_EQ(row.INTEGRACAO, c.resource);
    EXPECT_EQ(row.STATUS, 0);
    EXPECT_EQ(row.MENSAGEM.rfind("Resposta não lida: " + c.why, 0), 0u) << row.MENSAGEM;
    EXPECT_NE(row.MENSAGEM.find("\r Resource: " + c.resource), std::string::npos);
    EXPECT_NE(ReadFile(DayFile()).find(" Resposta não lida -> [" + c.resource + ": " + c.why), std::string::npos);
  }
  // An answer that reads, an empty one and a failed request's body add no row of their own.
  server.on("GET", "/api/v1/fine", FakeReply(200, R"([{"n":"João"}])"));
  server.on("GET", "/api/v1/empty", FakeReply(204, ""));
  server.on("GET", "/api/v1/down", FakeReply(503, "<html>down</html>"));
  const std::size_t before = records->Logs().size();
  ASSERT_TRUE(client.RequestGet("fine"));
  EXPECT_TRUE(client.GetResponseJsonArray().has_value());
  EXPECT_FALSE(client.GetResponseJsonObject().has_value());  // of the other kind: the caller's matter
  ASSERT_TRUE(client.RequestGet("empty"));
  EXPECT_FALSE(client.GetResponseJsonArray().has_value());
  EXPECT_FALSE(client.RequestGetEx("down", false));
  EXPECT_FALSE(client.GetResponseJsonObject().has_value());
  EXPECT_EQ(records->Logs().size(), before);
}

TEST_F(IntegrationBase, TokenRequests) {
  server.on("POST", "/oauth/token", FakeReply(200, R"({"access_token":"NEW_AT_1","refresh_token":"NEW_RT_1"})"));
  server.on("POST", "/oauth/token", FakeReply(401, R"({"error":"invalid_grant"})"));
  server.on("POST", "/oauth/token", FakeReply(500, R"({"error":"down"})"));
  server.on("POST", "/oauth/token", FakeReply(200, R"({"access_token":"NEW_AT_2","refresh_token":"NEW_RT_2"})"));
  auto grant = [&](TOrvRestRequest& r) {
    r.AddParameter("grant_type", "refresh_token", TRESTRequestParameterKind::pkGETorPOST);
    r.AddParameter("refresh_token", client.Auth().RefreshToken.Reveal(), TRESTRequestParameterKind::pkGETorPOST);
  };
  auto read = [&](TOrvJSONObject& answer) {
    const std::string at = answer.GetValueStr("access_token");
    if (at.empty()) return false;
    client.Auth().AccessToken = at;
    client.Auth().RefreshToken = answer.GetValueStr("refresh_token");
    return true;
  };
  EXPECT_TRUE(client.RequestOAuth2Token(server.baseUrl(), "oauth/token", TRESTRequestMethod::rmPOST, grant, read,
                                         true));
  EXPECT_TRUE(client.Authorized());
  EXPECT_EQ(server.requests().at(0).body, "grant_type=refresh_token&refresh_token=rt_REFRESH012");

  client.Auth().ExpirationAccessToken = EncodeDate(2024, 3, 6);
  EXPECT_FALSE(client.RequestOAuth2Token(server.baseUrl(), "oauth/token", TRESTRequestMethod::rmPOST, grant, read,
                                         true));
  EXPECT_TRUE(client.Auth().AccessToken.empty());
  EXPECT_TRUE(client.Auth().RefreshToken.empty());
  EXPECT_EQ(client.Auth().ExpirationAccessToken.value, 0);

  client.Auth().AccessToken = "kept";
  EXPECT_FALSE(client.RequestOAuth2Token(server.baseUrl(), "oauth/token", TRESTRequestMethod::rmPOST, grant, read,
                                         true));
  EXPECT_EQ(client.Auth().AccessToken.Reveal(), "kept");

  ASSERT_EQ(records->saved.size(), 2u);  // the success, then the cleared tokens of the 401
  EXPECT_EQ(records->saved[0].accessToken, "NEW_AT_1");
  EXPECT_EQ(records->saved[1].accessToken, "");
  EXPECT_EQ(records->saved[1].refreshToken, "");
  EXPECT_EQ(records->saved[1].expAccess, 0);
  // The refusal and the failure after it are one episode: one row, and the
  // token granted again ends it with one.
  EXPECT_TRUE(client.RequestOAuth2Token(server.baseUrl(), "oauth/token", TRESTRequestMethod::rmPOST, grant, read,
                                         true));
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 4u);
  EXPECT_EQ(logs[0].STATUS, 1);
  EXPECT_EQ(logs[0].MENSAGEM, "Requisição Excutada Com Sucesso");
  EXPECT_EQ(logs[1].MENSAGEM, "[ 401 - Unauthorized] invalid_grant");
  EXPECT_EQ(logs[1].CODIGO, "Request");
  EXPECT_EQ(logs[1].INTEGRACAO, "OAuth2");
  EXPECT_EQ(logs[2].STATUS, 1);
  EXPECT_NE(logs[2].MENSAGEM.find("voltou a responder depois de 2 falha(s)"), std::string::npos) << logs[2].MENSAGEM;
  EXPECT_EQ(logs[3].MENSAGEM, "Requisição Excutada Com Sucesso");
}

TEST_F(IntegrationBase, AFailedRequestLogsThePlatformsErrorMessage) {
  struct Case {
    int status;
    std::string body, message;
  };
  const Case cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"Refresh token expirado"})", "Refresh token expirado"},
      {401, R"({"code":"woocommerce_rest_cannot_view","message":"Sorry, you cannot list resources."})",
       "Sorry, you cannot list resources."},
      {404, R"({"retorno":{"erros":[{"erro":{"cod":14,"msg":"A informação desejada não foi encontrada"}}]}})",
       "A informação desejada não foi encontrada"},
      {422, R"({"message":"Erro de validação","causes":["x"]})", "Erro de validação: x"},
      {401, R"({"message":"Unauthorized","causes":["Consumer key ou code invalido"],"code":401})",
       "Unauthorized: Consumer key ou code invalido"},
      {500, "<html><body><h1>Erro\r\n  interno</h1></body></html>", "Erro interno"},
      {400, R"({"message":"access_token=at_TOKEN789 recusado"})", "access_token=******** recusado"},
      {400, R"({"message":")" + std::string(400, 'e') + R"("})", std::string(300, 'e') + "..."},
      {403, R"({"status":403})", ""},
  };
  auto grant = [](TOrvRestRequest& r) {
    r.AddParameter("grant_type", "client_credentials", TRESTRequestParameterKind::pkGETorPOST);
  };
  auto read = [](TOrvJSONObject&) { return false; };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string resource = "orders/" + std::to_string(++n);
    server.on("GET", "/api/v1/" + resource, FakeReply(c.status, c.body));
    server.on("POST", "/oauth/" + resource, FakeReply(c.status, c.body));
    const std::size_t before = records->Logs().size();
    EXPECT_FALSE(client.RequestGet(resource));
    EXPECT_FALSE(
        client.RequestOAuth2Token(server.baseUrl(), "oauth/" + resource, TRESTRequestMethod::rmPOST, grant, read,
                                  true));
    const auto logs = records->Logs();
    ASSERT_EQ(logs.size(), before + 2);
    const std::string statusText = client.GetResponse().StatusText;
    const std::string head = statusText + ": " + c.message + "\r Resource: " + resource + "\r";
    EXPECT_EQ(logs[before].MENSAGEM.substr(0, head.size()), head);
    EXPECT_EQ(logs[before + 1].MENSAGEM,
              "[ " + std::to_string(c.status) + " - " + statusText + "]" + (c.message.empty() ? "" : " " + c.message));
  }
}

TEST_F(IntegrationBase, NoSecretReachesAnyLog) {
  const std::string secrets[] = {"cs_SECRET456", "at_TOKEN789", "rt_REFRESH012", "NEW_AT_2"};
  server.on("GET", "/api/v1/orders", FakeReply(400, R"({"error":"bad","access_token":"NEW_AT_2"})"));
  const std::string query = "orders?access_token=" + client.Auth().AccessToken.Reveal() +
                            "&consumer_secret=" + client.Auth().ConsumerSecret.Reveal();
  EXPECT_FALSE(client.RequestGet(query));
  client.Auth().BaseUrl = "http://127.0.0.1:1";
  client.PrepareAuth();
  EXPECT_FALSE(client.RequestGet(query));
  client.Log("PEDI", "token=" + client.Auth().AccessToken.Reveal(), "1", 0,
             "Authorization: Bearer " + client.Auth().AccessToken.Reveal());
  std::string everything = ReadFile(DayFile());
  for (const auto& row : records->Logs()) everything += row.TIPO + row.CODIGO + row.INTEGRACAO + row.MENSAGEM;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) everything += ReadFile(entry.path());
  ASSERT_NE(everything.find("********"), std::string::npos);
  for (const auto& s : secrets) EXPECT_EQ(everything.find(s), std::string::npos) << s;
}

TEST_F(IntegrationBase, EachLogRowCostsItsCallerAPauseUnlessTheServiceStops) {
  const auto before = clock.now();
  for (int i = 0; i < 3; ++i) client.Log("PROD", "P" + std::to_string(i), "1", 1, "  enviado  ");
  EXPECT_EQ(clock.now() - before, std::chrono::milliseconds(900));
  client.SetStopCheck([] { return true; });
  client.Log("PROD", "P9", "1", 1, "enviado");
  EXPECT_EQ(clock.now() - before, std::chrono::milliseconds(900));
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 4u);
  EXPECT_EQ(logs[0].MENSAGEM, "enviado");
  EXPECT_EQ(logs[2].CODIGO, "P2");
}

// The copies hold buyers' documents and addresses: the service's user only,
// also over a copy an earlier version left readable by others.
TEST_F(IntegrationBase, SaveTextFileWritesUtf8ForTheServicesUserOnly) {
  namespace fs = std::filesystem;
  const std::string file = dir.file("order.json");
  std::ofstream(file) << "an older, longer copy of the order";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  client.SaveTextFile(file, "  {\"nome\":\"João\"}\n ");
  EXPECT_EQ(ReadFile(file), "{\"nome\":\"João\"}");  // trimmed, no byte-order mark
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Records whose database refuses some rows, or holds the first one until let
// go (a database that hangs).
class RefusingRecords : public test::MemoryRecords {
 public:
  void InsertLog(const TIntegrationLogRow& row) override {
    if (row.TIPO == "PROD") throw std::runtime_error("violation of FOREIGN KEY constraint \"FK_LOGS_FILIAL\"");
    {
      std::unique_lock lock(holdMutex);
      if (holdFirst) {
        holdFirst = false;
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return !held; });
      }
    }
    MemoryRecords::InsertLog(row);
  }
  bool WaitHeld() {
    std::unique_lock lock(holdMutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
  }
  void Release() {
    std::lock_guard lock(holdMutex);
    held = false;
    changed.notify_all();
  }

  std::mutex holdMutex;
  std::condition_variable changed;
  bool holdFirst = false, held = false;
};

TEST_F(IntegrationBase, ALogRowTheDatabaseRefusesGoesToTheDayFileWithTheReason) {
  auto refusing = std::make_shared<RefusingRecords>();
  SetIntegrationRecords(refusing);
  client.Log("PEDI", "300", "A1", 1, "MessageRet:  Pedido Nº A1 Registrado\rOrçamento: 300");
  client.Log("PROD", "CAM01", "CAM01", 0, "MessageRet:  Produto recusado\rProduto:  CAM01");
  client.Log("ESTO", "CAM01", "CAM01-P", 1, "MessageRet:  Estoque Atualizado");
  const auto logs = refusing->Logs();
  ASSERT_EQ(logs.size(), 2u);  // the others still go
  EXPECT_EQ(logs[1].TIPO, "ESTO");
  const std::string file = ReadFile(DayFile());
  EXPECT_NE(file.find("recusado pelo banco de dados -> [violation of FOREIGN KEY constraint \"FK_LOGS_FILIAL\"] "
                      "PROD CAM01 CAM01 STATUS 0: MessageRet:  Produto recusado Produto:  CAM01\n"),
            std::string::npos)
      << file;
}

// A database that hangs while the clients go on logging: the rows waiting are
// bounded, and those dropped past the bound are counted in the day file.
TEST_F(IntegrationBase, TheRowsWaitingForTheDatabaseAreBoundedAndTheDroppedCounted) {
  auto hanging = std::make_shared<RefusingRecords>();
  hanging->holdFirst = true;
  SetIntegrationRecords(hanging);
  client.Log("PEDI", "0", "first", 1, "m");
  ASSERT_TRUE(hanging->WaitHeld());
  const std::size_t bound = TOrvFactoryIntegrationBase::kMaxPendingLogRows;
  for (std::size_t i = 0; i < bound + 7; ++i) client.Log("PEDI", std::to_string(i + 1), "x", 1, "m");
  hanging->Release();
  const auto logs = hanging->Logs();
  ASSERT_EQ(logs.size(), bound + 1);
  EXPECT_EQ(logs.back().CODIGO, std::to_string(bound));  // kept in order, the last ones dropped
  EXPECT_NE(ReadFile(DayFile()).find("7 linha(s) descartada(s), fila de gravação cheia"), std::string::npos);
  // Once the database answers again, rows go as before.
  client.Log("PEDI", "after", "x", 1, "m");
  EXPECT_EQ(hanging->Logs().back().CODIGO, "after");
}

// What was reported is remembered by a digest, and past the limit the key
// used least recently is forgotten alone: the failures that come back every
// pass are not reported again all at once.
TEST(ReportedOnceMemory, ForgetsTheLeastRecentlyUsedKeyOneAtATime) {
  ReportedOnce once(3);
  const std::string longA = std::string(5000, 'x') + "A", longB = std::string(5000, 'x') + "B";
  struct Step {
    const char* name;
    std::string key;
    bool first;
  };
  const Step steps[] = {
      {"A", longA, true},  {"B", longB, true},   // a long shared start keeps them apart
      {"c", "c", true},    {"A", longA, false},  // A is used again: the most recent now
      {"d", "d", true},                          // at the limit: B, used least recently, goes
      {"A", longA, false}, {"c", "c", false},    {"d", "d", false}, {"B", longB, true},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(once.First(steps[i].key), steps[i].first) << "step " << i + 1 << ": " << steps[i].name;
}

// An order that waits keeps the stamp for a week at most: past that the
// window moves on, so one order refused for good cannot hold it for ever.
TEST(IntegrationWindow, AWaitingOrderKeepsTheStampAWeekAtMost) {
  const TDateTime now = EncodeDateTime(2026, 3, 10, 10, 0, 0);
  test::FixedClock clock{now};
  struct Case {
    const char* what;
    TDateTime stamp;
    bool kept;
  };
  for (const Case& c : {Case{"a row that never ran", 0, true}, Case{"an hour ago", now - 1.0 / 24, true},
                        Case{"a minute less than a week ago", now - 7 + 1.0 / 1440, true},
                        Case{"a week and a minute ago", now - 7 - 1.0 / 1440, false}}) {
    test::QuietClient client;
    client.Auth().DataUpdate = c.stamp;
    client.KeepDataUpdateForWaitingOrder();
    EXPECT_EQ(client.DataUpdateKept(), c.kept) << c.what;
  }
}

// A catalogue that knows a few codes, recording each code it is asked.
class KnownCodes : public TIntegrationLookupsDb {
 public:
  TOrderLineProduct OrderLineProduct(std::int64_t, const std::string& ASku, std::int32_t) override {
    asked.push_back(ASku);
    const auto it = known.find(ASku);
    return it == known.end() ? TOrderLineProduct{} : it->second;
  }
  std::map<std::string, TOrderLineProduct> known{
      {"CAM001-M", {"CAM001", 2}}, {"CAM001", {"CAM001", 0}}, {"7890000000427", {"CAL003", 3}}};
  std::vector<std::string> asked;
};

// An order line is its SKU's product and size, else its bar code's, else the
// product its SKU starts with (without a size); each asked only while the
// ones before found nothing.
TEST(IntegrationLineResolution, TheSkuThenTheBarCodeThenTheMainCode) {
  struct Case {
    const char *sku, *barCode, *mainCode;
    TOrderLineProduct expected;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"CAM001-M", "7890000000427", "CAM001", {"CAM001", 2}, {"CAM001-M"}},
      {"MZ-802", "7890000000427", "MZ", {"CAL003", 3}, {"MZ-802", "7890000000427"}},
      {"CAM001-X", "", "CAM001", {"CAM001", 0}, {"CAM001-X", "CAM001"}},
      {"CAM001-X", "7890000000999", "CAM001", {"CAM001", 0}, {"CAM001-X", "7890000000999", "CAM001"}},
      {"NAOEXISTE", " ", "NAOEXISTE", {"", 0}, {"NAOEXISTE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sku);
    auto lookups = std::make_shared<KnownCodes>();
    SetIntegrationLookups(lookups);
    test::QuietClient client;
    const TOrderLineProduct got = client.ResolveOrderLine("", c.sku, c.barCode, c.mainCode);
    EXPECT_EQ(got.Code, c.expected.Code);
    EXPECT_EQ(got.GridPosition, c.expected.GridPosition);
    EXPECT_EQ(lookups->asked, c.asked);
  }
  SetIntegrationLookups(nullptr);
}

// Every platform's ORDER_STATUS list is read one way: each entry trimmed,
// an empty one refusing the whole list.
TEST(IntegrationConversions, StatusListsAreReadOneWay) {
  using B = TOrvFactoryIntegrationBase;
  using List = std::vector<std::string>;
  EXPECT_EQ(B::SplitStatusList("2 , 3", ','), (List{"2", "3"}));
  EXPECT_EQ(B::SplitStatusList(" 2 ", ','), (List{"2"}));
  EXPECT_EQ(B::SplitStatusList("  ", ','), List{});
  EXPECT_EQ(B::SplitStatusList("a enviar; 9 ", ';'), (List{"a enviar", "9"}));
  EXPECT_EQ(B::SplitStatusList("a, b", ';'), (List{"a, b"}));
  for (const char* empty : {"2,,3", "2,", ",2", "2, ,3", ","})
    EXPECT_FALSE(B::SplitStatusList(empty, ',')) << empty;
}

TEST(IntegrationConversions, NumbersAndTexts) {
  using B = TOrvFactoryIntegrationBase;
  EXPECT_EQ(B::FormatDecimal2Dot(1234.5), "1234.50");
  EXPECT_EQ(B::FormatDecimal2Dot(0.005), "0.01");
  EXPECT_EQ(B::FormatDecimal4Comma(1.23456), "1,2346");
  EXPECT_EQ(B::FormatDecimal4Comma(2), "2");
  EXPECT_EQ(B::FloatToTextDot(0.1), "0.1");
  EXPECT_EQ(B::FloatToTextDot(-12.75), "-12.75");
  EXPECT_DOUBLE_EQ(B::ParseDecimal("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(B::ParseDecimal("12,5"), 12.5);
  EXPECT_DOUBLE_EQ(B::ParseDecimal(" "), 0);  // none sent
  // a text that does not read, or lies beyond a double, is no amount at all:
  // never read as 0, so the order's check sets it aside
  for (const char* unread : {"abc", "1e999", "-1e999", "1e309", "1,5e400", "12 reais"})
    EXPECT_TRUE(std::isnan(B::ParseDecimal(unread))) << unread;
  EXPECT_DOUBLE_EQ(B::ParseDecimal("1e300"), 1e300);
  EXPECT_TRUE(std::isnan(B::RoundDecimal2(B::ParseDecimal("1e400"))));
  EXPECT_DOUBLE_EQ(B::RoundDecimal2(89.991), 89.99);
  EXPECT_DOUBLE_EQ(B::RoundDecimal2(2.675), 2.68);
  EXPECT_EQ(B::BoolToSmallInt(true), 1);
  for (long code : {200, 201, 202, 204}) EXPECT_TRUE(B::IsStatusSuccess(code)) << code;
  for (long code : {0, 203, 206, 301, 400, 401, 500}) EXPECT_FALSE(B::IsStatusSuccess(code)) << code;
  EXPECT_TRUE(B::IsStatusUnauthorized(401));
  EXPECT_EQ(B::UrlEncode("Pedido 12/A+B ç"), "Pedido+12%2FA%2BB+%C3%A7");
  EXPECT_EQ(B::FieldsToJsonKeys(R"( {"type_":"a","label_":"b","type_x":1} )"), R"({"type":"a","label":"b","type_x":1})");
  EXPECT_EQ(B::JsonKeysToFields(R"({"type":"a","label":"b","subtype":1})"), R"({"type_":"a","label_":"b","subtype":1})");
}

TEST(IntegrationConversions, BaseUrlHostAndPort) {
  struct Case {
    const char* base;
    const char* host;
    int port;
  } const cases[] = {{" dbhost:3050 ", "dbhost", 3050}, {"dbhost", "dbhost", 0}, {"dbhost:abc", "dbhost", 0},
                     {"https://x.example", "https", 0}, {"", "", 0}};
  for (const auto& c : cases) {
    test::QuietClient client;
    client.Auth().BaseUrl = c.base;
    EXPECT_EQ(client.GetBaseUrlHost(), c.host) << c.base;
    EXPECT_EQ(client.GetBaseUrlPort(), c.port) << c.base;
  }
  test::QuietClient client;
  client.Auth().PathNfe = "/nfe/000000012";
  EXPECT_EQ(client.GetNfeEmailFolder(EncodeDate(2024, 3, 5)), "/nfe/000000012/2024/03/Email/");
}

TEST(IntegrationConversions, DecodeHtmlEntitiesInItsOrder) {
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"  <p>Cal&ccedil;a <strong>jeans</strong></p>  ", "Calça jeans"},
      {"a &amp;lt; b", "a &lt; b"},             // a doubly encoded "<" stays encoded once
      {"Cora&amp;ccedil;&atilde;o", "Coração"},  // a doubly encoded letter ends decoded
      {"x&nbsp;&gt;&nbsp;y", "x > y"},
      {"linha1<\\r>linha2</\\n>fim", "linha1\rlinha2\nfim"},
      {"&Uuml;ber &Eacute;tica &ocirc;nibus", "Über Ética ônibus"},
  };
  for (const auto& c : cases) EXPECT_EQ(TOrvFactoryIntegrationBase::DecodeHtmlEntities(c.in), c.out) << c.in;
}

TEST(IntegrationConversions, TrackingTemplates) {
  using B = TOrvFactoryIntegrationBase;
  EXPECT_EQ(B::ExpandTrackingTemplate(" https://t.example/?c=<<num_cnpj_filial>>&n=<<num_nota_fiscal>>&d=<<num_cpf_cnpj_destino>>&r=<<num_rastreio>>&f=<<campo01>> ",
                                      "12.345.678/0001-90", "000123", "123456789", "F", "BR123", "x"),
            "https://t.example/?c=12345678000190&n=123&d=00123456789&r=BR123&f=x");
  EXPECT_EQ(B::ExpandTrackingTemplate("<<num_cpf_cnpj_destino>>", "", "", "1234567000190", "J", "", ""),
            "01234567000190");
  EXPECT_EQ(B::ExpandTrackingTemplate("  sem marcadores  ", "1", "2", "3", "F", "4", "5"), "sem marcadores");
}

TEST(IntegrationComputations, PricesAndStock) {
  using B = TOrvFactoryIntegrationBase;
  EXPECT_DOUBLE_EQ(B::ComputeSalePrice(99.99, false, 0, 0, 10), 89.99);
  EXPECT_DOUBLE_EQ(B::ComputeSalePrice(99.99, true, 4, 79.904, 10), 79.9);   // the promotion table beats the discount
  EXPECT_DOUBLE_EQ(B::ComputeSalePrice(99.99, true, 0, 79.9, 10), 89.99);    // no promotion table: the discount
  EXPECT_DOUBLE_EQ(B::ComputeSalePrice(99.99, false, 0, 0, 0), 99.99);       // neither
  EXPECT_DOUBLE_EQ(B::ComputeSalePrice(99.99, true, 4, 0, 0), 99.99);        // a zero promotion price
  EXPECT_DOUBLE_EQ(B::ChooseDiscount(5, 7, 9), 5);
  EXPECT_DOUBLE_EQ(B::ChooseDiscount(0, 7, 9), 7);
  EXPECT_DOUBLE_EQ(B::ChooseDiscount(0, 0, 9), 9);
  EXPECT_DOUBLE_EQ(B::ApplyStockReducer(3, 5, 0, false), 0);
  EXPECT_DOUBLE_EQ(B::ApplyStockReducer(3, 5, 1, true), -2);
  EXPECT_DOUBLE_EQ(B::ApplyStockReducer(3, 0, 1, false), 2);
  EXPECT_DOUBLE_EQ(B::ApplyStockReducer(0, 0, 2, true), -2);  // position 31: no column, 0 less the minimum
  EXPECT_EQ(B::StockColumnOfPosition(0), "EST_ATUAL");
  EXPECT_EQ(B::StockColumnOfPosition(7), "ESGD07");
  EXPECT_EQ(B::StockColumnOfPosition(30), "ESGD30");
  EXPECT_FALSE(B::StockColumnOfPosition(31).has_value());
  EXPECT_FALSE(B::StockColumnOfPosition(-1).has_value());
}

// The days a promotion holds, both ends included; a date left empty bounds
// nothing. The time of day never cuts the last day short.
TEST(IntegrationComputations, PromotionDays) {
  const TDateTime start = EncodeDate(2026, 3, 1), end = EncodeDate(2026, 3, 9);
  struct Case {
    TDateTime start, end, day;
    bool holds;
  } cases[] = {
      {start, end, EncodeDateTime(2026, 3, 9, 23, 59, 0), true},  // its last day, late
      {start, end, EncodeDate(2026, 3, 10), false},               // ended
      {start, end, EncodeDateTime(2026, 3, 1, 0, 1, 0), true},    // its first day
      {start, end, EncodeDate(2026, 2, 28), false},               // not yet
      {0, end, EncodeDate(2020, 1, 1), true},
      {start, 0, EncodeDate(2030, 1, 1), true},
      {0, 0, EncodeDate(2026, 3, 10), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TOrvFactoryIntegrationBase::PromotionHolds(c.start, c.end, c.day), c.holds)
        << FormatDateTime("dd/mm/yyyy hh:nn", c.day) << " in " << c.start << ".." << c.end;
}

}  // namespace
}  // namespace orv
