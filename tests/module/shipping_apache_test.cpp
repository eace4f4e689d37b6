// The carrier methods of the built module inside a real Apache, on a test
// database of the Firebird server, with a loopback fake of Correios.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "apache_server.h"
#include "module_apache.h"
#include "carrier_fixtures.h"
#include "fixture_tables.h"
#include "http_test_server.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "raw_query.h"
#include "remote_value.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv::test {
namespace {

const std::string kCorreiosSecret = "codigo-de-acesso-42";

std::string GeneratedTables(std::initializer_list<const char*> tables) {
  std::string out;
  for (const char* t : tables) out += FindTableSchema(t)->ddl;
  return out;
}

class ShippingApacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto server = serverParams();
    if (!server) return;
    db_ = new TestDatabase(*server, LoginFixtureScript() + GeneratedTables({"FATURA", "NFE", "PEDIDO"}) +
                                        ddl::Script({ddl::kIntegracaoRest, ddl::kIntegracaoEnviroment}) +
                                        CarrierTablesScript() + LoginFixtureRows());
    db_->run("insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (17, 'CorreiosRESTV1');");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  void SetUp() override {
    if (!db_) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER)";
    db_->run("delete from INTEGRACAO_REST;");
    db_->run("insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, BASE_URL, RESOURCE_URI, CONSUMER_KEY, "
             "CONSUMER_SECRET, CODE_APP, ACCESS_TOKEN, EXPIRATION_ACCESS_TOKEN, SYNC_TIME_START, SYNC_TIME_END) "
             "values (1, 17, 1, '" + correios_.baseUrl() + "', '/api/', 'conta', '" + kCorreiosSecret +
             "', '0075', 'tk-vencido', '2020-01-01 00:00:00', '00:00:00', '23:59:59');");
    apache_ = std::make_unique<ApacheServer>(ModuleApacheOptions(db_->params().toLines()));
  }

  // The module again in one child of eight threads, with these carrier
  // settings, and a Correios token that is still good.
  void RestartWithCarrierLimits(const std::string& settings) {
    db_->run("update INTEGRACAO_REST set ACCESS_TOKEN = 'tk-bom', EXPIRATION_ACCESS_TOKEN = '2099-01-01'");
    apache_.reset();
    auto o = ModuleApacheOptions(db_->params().toLines());
    o.config.insert(o.config.begin(), {"ServerLimit 1", "StartServers 1", "ThreadLimit 8", "ThreadsPerChild 8",
                                       "MaxRequestWorkers 8", "MinSpareThreads 1", "MaxSpareThreads 8"});
    o.privateFiles.push_back({"ConfigDB/OrvServerAdmServices.ini", "[Transportadoras]\n" + settings});
    apache_ = std::make_unique<ApacheServer>(o);
  }

  HttpReply Rastro() {
    return Post("/orv/api/smAdmCorreios/RastroSRO", R"({"codigoEmpresa":1,"numeroObjetoSRO":"AB123BR"})");
  }

  static std::string Ana() {
    return "Authorization: Basic " + remote::Base64Encode("ANA:" + TOrvLibHash::Sha256Hex("SEGREDO"));
  }
  HttpReply Post(const std::string& path, const std::string& body) {
    return HttpRequest(apache_->Port(), path, "POST", body, {Ana(), "Content-Type: application/json"});
  }
  HttpReply Get(const std::string& path) { return HttpRequest(apache_->Port(), path, "GET", "", {Ana()}); }

  static std::string StoredToken() {
    RawQuery q(*db_, "select ACCESS_TOKEN from INTEGRACAO_REST");
    return q.next() ? q.row().getString(0) : std::string();
  }

  static TestDatabase* db_;
  HttpTestServer correios_;
  std::unique_ptr<ApacheServer> apache_;
};

TestDatabase* ShippingApacheTest::db_ = nullptr;

TEST_F(ShippingApacheTest, TheCarrierMethodsAnswerTheirCompletion) {
  const struct {
    const char* path;
    const char* body;
    const char* result;
  } cases[] = {
      {"/orv/api/smAdmShipping/Tracking", "{}",
       R"({"completed":false,"message":"Código da Empresa (Matriz/Filial) Não Informado"})"},
      {"/orv/api/smAdmShipping/SendOrder", R"({"codigoEmpresa":1,"nfeCodigoFatura":5,"environmentID":17})",
       R"({"completed":false,"message":"Integração Não Vinculada a Transportadora"})"},
      {"/orv/api/smAdmCorreios/RastroSRO", R"({"codigoEmpresa":1,"numeroObjetoSRO":"  "})",
       R"({"completed":false,"message":"Número do Objecto SRO não Informado"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = Post(c.path, c.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, std::string(R"({"result":[)") + c.result + "]}");
  }
  EXPECT_TRUE(correios_.requests().empty());
}

TEST_F(ShippingApacheTest, RastroSroHandsOnTheCorreiosAnswerAndKeepsTheSecretsOutOfTheLog) {
  correios_.on("POST", "/api/token/v1/autentica/cartaopostagem",
               FakeReply(201, R"({"token":"tk-novo-77","expiraEm":"2099-01-01T00:00:00"})"));
  correios_.on("GET", "/api/srorastro/v1/objetos/AB123BR",
               FakeReply(200, R"({"objetos":[{"codObjeto":"AB123BR","eventos":[{"descricao":"Entregue — São Paulo"}]}]})"));
  const auto r = Post("/orv/api/smAdmCorreios/RastroSRO", R"({"codigoEmpresa":1,"numeroObjetoSRO":"AB123BR"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"result":[{"completed":true,"message":"OK","data":{"objetos":[{"codObjeto":"AB123BR",)"
                    R"("eventos":[{"descricao":"Entregue — São Paulo"}]}]}}]})");
  const auto requests = correios_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Basic " + remote::Base64Encode("conta:" + kCorreiosSecret));
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer tk-novo-77");
  EXPECT_EQ(StoredToken(), "tk-novo-77");
  // a failure of the carrier: completed false with its reason
  correios_.on("GET", "/api/srorastro/v1/objetos/ZZ1BR", FakeReply(404, R"({"message":"Objeto inexistente"})"));
  EXPECT_EQ(Post("/orv/api/smAdmCorreios/RastroSRO", R"({"codigoEmpresa":1,"numeroObjetoSRO":"ZZ1BR"})").body,
            R"({"result":[{"completed":false,"message":"Objeto inexistente"}]})");
  const auto log = apache_->ErrorLog();
  for (const std::string& secret : {kCorreiosSecret, std::string("tk-novo-77"), std::string("tk-vencido")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(ShippingApacheTest, ACarrierThatNeverAnswersHoldsItsShareOfTheThreadsAndNoMore) {
  correios_.on("GET", "/api/srorastro/v1/objetos/AB123BR", FakeReply::Held());
  // Eight threads, a quarter each: two calls to one carrier at once.
  RestartWithCarrierLimits("Timeout=60000\nMaxThreadShare=25\n");
  auto first = std::async(std::launch::async, [this] { return Rastro(); });
  auto second = std::async(std::launch::async, [this] { return Rastro(); });
  ASSERT_TRUE(correios_.waitForRequests(2, std::chrono::seconds(8)));
  // Every further call to the carrier is refused at once, and asks it nothing.
  for (int i = 0; i < 6; ++i) {
    const auto r = Rastro();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"result":[{"completed":false,"message":"Transportadora ocupada: 2 consulta(s) em )"
                      R"(andamento neste processo do servidor; tente novamente em instantes"}]})");
  }
  EXPECT_EQ(correios_.requests().size(), 2u);
  // The other calls of every app are answered while the carrier hangs.
  EXPECT_EQ(Get("/orv/api/smAbout/App").status, 200);
  const auto login = Get("/orv/api/smAdmUser/User");
  EXPECT_EQ(login.status, 200);
  EXPECT_NE(login.body.find(R"("userLogin":"ANA")"), std::string::npos) << login.body;
  EXPECT_EQ(Post("/orv/api/smAdmCatalog/Attributes", "{}").status, 200);
  EXPECT_NE(apache_->ErrorLog().find("Transportadora CorreiosRESTV1 recusada (RastroSRO, Objeto AB123BR, filial 1)"),
            std::string::npos);
  correios_.release();
  for (auto* held : {&first, &second}) {
    const auto r = held->get();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.starts_with(R"({"result":[{"completed":false,)")) << r.body;  // the fake's empty 200
  }
}

TEST_F(ShippingApacheTest, ACarrierCallGivenUpIsAnsweredAndLogged) {
  correios_.on("GET", "/api/srorastro/v1/objetos/AB123BR", FakeReply::Held());
  RestartWithCarrierLimits("ConnectTimeout=2000\nTimeout=1000\n");
  const auto r = Rastro();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"result":[{"completed":false,"message":"Falha na comunicação com a transportadora: )"
                    R"(tempo limite de 1000 ms esgotado"}]})");
  EXPECT_NE(apache_->ErrorLog().find("Transportadora CorreiosRESTV1 abandonada (RastroSRO, Objeto AB123BR, filial 1): "
                                     "tempo limite de 1000 ms esgotado"),
            std::string::npos)
      << apache_->ErrorLog();
}

}  // namespace
}  // namespace orv::test
