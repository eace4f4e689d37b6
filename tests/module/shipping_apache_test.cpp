// The carrier methods of the built module inside a real Apache, on a test
// database of the Firebird server, with a loopback fake of Correios.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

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

  HttpReply Post(const std::string& path, const std::string& body) {
    const std::string ana = "Authorization: Basic " +
                            remote::Base64Encode("ANA:" + TOrvLibHash::Sha256Hex("SEGREDO"));
    return HttpRequest(apache_->Port(), path, "POST", body, {ana, "Content-Type: application/json"});
  }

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

}  // namespace
}  // namespace orv::test
