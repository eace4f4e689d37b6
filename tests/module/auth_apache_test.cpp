// Authentication, authorisation and the user, store and cache classes of the
// built module inside a real Apache, under the event and the prefork MPM, on a
// test database of the Firebird server.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <atomic>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apache_server.h"
#include "module_apache.h"
#include "connection_auth.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "failed_logins.h"
#include "fixture_tables.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "login_record_db.h"
#include "raw_query.h"
#include "remote_value.h"
#include "rep_login.h"
#include "srv_orvrep_login.h"
#include "tables/test_schema.h"
#include "test_database.h"
#include "token_hash.h"

namespace orv::test {
namespace {

const std::string kTokenKey = "chave-de-teste-22-char";
const std::string kPairUser(64, 'a');
const std::string kPairPassword = std::string(63, '0') + "1";
const std::string kAlreadyRegistered =
    R"({"success":false,"messages":["Já Existe um Dispositivo Registrado.\\nEntre em contato com o )"
    R"(Administrador do Sistema"]})";
// ANA's token route: the token of "ANA:tok-pw".
const std::string kTokenPassword = "tok-pw";

std::string Sha(const std::string& text) { return TOrvLibHash::Sha256Hex(text); }

std::string Basic(const std::string& user, const std::string& password) {
  return "Authorization: Basic " + remote::Base64Encode(user + ":" + password);
}

class AuthApacheTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    const auto server = serverParams();
    if (!server) return;
    db_ = new TestDatabase(*server, LoginFixtureScript() + ddl::Script({ddl::kCfgEmailsFilial, ddl::kDocumentosBase}) +
                                        LoginFixtureRows());
    db_->run("insert into USUARIOS_TOKEN (USUARIO, ACCESS_TOKEN) values (15, '" +
             TOrvTokenHash::UserToken(kTokenKey, "ANA:" + kTokenPassword) + "');\n"
             "insert into USUARIOS_TOKEN (USUARIO, ACCESS_TOKEN) values (17, 'token-da-carla');\n"
             "insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('18-920051', 18, 'Sim');\n"
             // BRUNO (blocked) with a token; FABIO: BLOQUEADO null, a token and a right;
             // GABI and HELIO: no password stored.
             "insert into USUARIOS_TOKEN (USUARIO, ACCESS_TOKEN) values (16, '" +
             TOrvTokenHash::UserToken(kTokenKey, "BRUNO:" + kTokenPassword) + "');\n"
             "insert into USUARIOS (CODIGO, NOME, USUARIO, SENHA, BUSCA, ORVREP) values (20, 'FABIO', 'FABIO', 'fabio', "
             "'FABIOfabio', 1);\n"
             "insert into USUARIOS_TOKEN (USUARIO, ACCESS_TOKEN) values (20, '" +
             TOrvTokenHash::UserToken(kTokenKey, "FABIO:" + kTokenPassword) + "');\n"
             "insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('20-700010', 20, 'Sim');\n"
             "insert into USUARIOS (CODIGO, NOME, USUARIO, BUSCA, ORVREP, BLOQUEADO) values (21, 'GABI', 'GABI', "
             "'GABI', 1, 'N');\n"
             "insert into USUARIOS (CODIGO, NOME, USUARIO, SENHA, BUSCA, ORVREP, BLOQUEADO) values (22, 'HELIO', "
             "'HELIO', '  ', 'HELIO', 1, 'N');\n");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  void SetUp() override {
    if (!db_) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER)";
    apache_ = std::make_unique<ApacheServer>(Options(ORV_MODULE_FILE));
  }
  ApacheOptions Options(const std::string& module) const {
    ApacheOptions o = DeployedModuleOptions(module, ORV_MODULE_CONF, db_->params().toLines(), GetParam());
    o.privateFiles.push_back({"ConfigDB/OrvServerAdmAuth.cfg",
                              Lines({"RegisterUser=" + kPairUser, "RegisterPassword=" + kPairPassword,
                                     "TokenKey=" + kTokenKey})});
    return o;
  }
  // The module again, its failed logins on a clock of the test's standing at
  // `now` until SetLoginClock moves it.
  void UseLoginClock(TFailedLogins::Millis now) {
    ApacheOptions o = Options(ORV_CLOCK_MODULE_FILE);
    o.files.push_back({"login-clock", std::to_string(now)});
    apache_.reset();
    apache_ = std::make_unique<ApacheServer>(o);
  }
  void SetLoginClock(TFailedLogins::Millis now) {
    const auto file = apache_->ModuleFolder() / "login-clock";
    std::ofstream(file.string() + ".new") << now;
    std::filesystem::rename(file.string() + ".new", file);
  }

  HttpReply Call(const std::string& path, const std::vector<std::string>& headers, const std::string& method = "GET",
                 const std::string& body = {}) {
    return HttpRequest(apache_->Port(), path, method, body, headers);
  }
  std::string Result(const HttpReply& r) {
    return boost::json::serialize(boost::json::parse(r.body).at("result").at(0));
  }

  static TestDatabase* db_;
  std::unique_ptr<ApacheServer> apache_;
};

TestDatabase* AuthApacheTest::db_ = nullptr;

TEST_P(AuthApacheTest, EachKindOfCallerGetsItsOutcome) {
  const auto ana = Basic("ANA", Sha("SEGREDO"));
  const struct {
    const char* what;
    std::vector<std::string> headers;
    long status;
    const char* reason;  // of a refusal by the authorisation
  } cases[] = {
      {"no credentials", {}, 401, "Acesso Negado"},
      {"blank credentials", {Basic("  ", " ")}, 401, "Acesso Negado"},
      {"registration pair", {Basic(kPairUser, kPairPassword)}, 401, "Acesso Negado"},
      {"token login", {Basic("ana", kTokenPassword)}, 200, ""},
      {"password login", {ana}, 200, ""},
      {"password login, name blank-padded", {Basic(" ana ", Sha("SEGREDO"))}, 200, ""},
      {"blocked user", {Basic("BRUNO", Sha("BRUNO"))}, 401, nullptr},
      {"blocked user by his token", {Basic("BRUNO", kTokenPassword)}, 401, nullptr},
      {"BLOQUEADO null: not blocked", {Basic("FABIO", Sha("FABIO"))}, 200, ""},
      {"BLOQUEADO null by his token", {Basic("FABIO", kTokenPassword)}, 200, ""},
      {"no password stored", {Basic("GABI", Sha(""))}, 401, nullptr},
      {"blank password stored", {Basic("HELIO", Sha(""))}, 401, nullptr},
      // The password route takes any user of the ERP; the token route only app users.
      {"not an app user, by password", {Basic("CARLA", Sha("CARLA"))}, 200, ""},
      {"blank login", {Basic("   ", Sha("SEGREDO"))}, 401, nullptr},
      {"blank password", {Basic("ANA", "  ")}, 401, nullptr},
      {"pair user with another password", {Basic(kPairUser, kPairUser)}, 401, nullptr},
      // last: a name that failed waits a second (FailedLoginsAreSlowed)
      {"digest of the lower-case password", {Basic("FABIO", Sha("fabio"))}, 401, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Call("/orv/api/smAdmUser/Test", c.headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    if (c.status == 200) {
      EXPECT_EQ(r.body, R"({"result":["Orvane Sistemas"]})");
    } else if (c.reason) {
      EXPECT_EQ(r.reason, c.reason);
      EXPECT_EQ(r.body, c.reason);
    } else {  // refused credentials: the server's own answer
      EXPECT_EQ(r.Header("www-authenticate").substr(0, 6), "Basic ");
      EXPECT_EQ(r.body, R"({"error":"Usuário ou senha inválidos"})");
    }
  }
  // Anonymous calls are refused whatever they name; the others only when unknown.
  EXPECT_EQ(Call("/orv/api/smAbout/App", {}).reason, "Acesso Negado");
  EXPECT_EQ(Call("/orv/api/smAbout/App", {ana}).status, 200);
  EXPECT_EQ(Call("/orv/api/smNada/App", {ana}).reason, "Acesso Negado");
  EXPECT_EQ(Call("/orv/api/smAdmWebhook/Post", {}).reason, "Acesso Negado");
  // Neither a credential nor a digest reaches the log.
  const auto log = apache_->ErrorLog();
  EXPECT_EQ(log.find(Sha("SEGREDO")), std::string::npos);
  EXPECT_EQ(log.find(kPairPassword), std::string::npos);
  EXPECT_EQ(log.find(kTokenPassword), std::string::npos);
}

// Wrong digests for ANA as fast as they go, on fresh connections (under
// prefork each child may take one): after the first, hers are refused without
// a look, the right one too, while another name is taken at once; once her
// wait is over, her right password is taken again.
TEST_P(AuthApacheTest, FailedLoginsAreSlowed) {
  const TFailedLogins::Millis now = 7'000'000;
  UseLoginClock(now);
  const auto ana = Basic("ANA", Sha("SEGREDO"));
  const auto fabio = Basic("FABIO", Sha("FABIO"));
  const auto path = "/orv/api/smAdmUser/Test";
  ASSERT_EQ(Call(path, {ana}).status, 200);  // a good login is not slowed
  ASSERT_EQ(Call(path, {ana}).status, 200);
  for (int i = 0; i < 30; ++i) {
    const auto r = Call(path, {Basic("ana", Sha("CHUTE" + std::to_string(i)))});
    ASSERT_EQ(r.status, 401);
    EXPECT_EQ(r.body, R"({"error":"Usuário ou senha inválidos"})");  // as any wrong password
  }
  const auto right = Call(path, {ana});
  EXPECT_EQ(right.status, 401);
  EXPECT_EQ(right.body, R"({"error":"Usuário ou senha inválidos"})");
  EXPECT_EQ(Call(path, {fabio}).status, 200);
  EXPECT_EQ(Call(path, {Basic("ANA", kTokenPassword)}).status, 401);  // the token route too
  SetLoginClock(now + kFailedLoginWait.count());
  EXPECT_EQ(Call(path, {ana}).status, 200);
  // without the service's table of logins (this database's), each child
  // keeps to the shared memory, and the log says so once for them all
  const auto log = apache_->ErrorLog();
  std::size_t told = 0;
  for (auto at = log.find("ORV_LOGINS inacess"); at != std::string::npos; at = log.find("ORV_LOGINS inacess", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << log;
}

TEST_P(AuthApacheTest, LoggedInCallsAnswerInTheServersForm) {
  const auto ana = Basic("ANA", Sha("SEGREDO"));
  const auto about = Call("/orv/api/smAbout/App", {ana});
  EXPECT_EQ(about.status, 200);
  EXPECT_EQ(about.Header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(about.headers.count("pragma"), 0u);  // the session ended with the call
  EXPECT_EQ(about.body,
            R"({"result":[{"version":"1.6","appName":"Orvane ADM","company":"Orvane Sistemas",)"
            R"("email":"suporte@orvane.com.br","site":"https://www.orvane.com.br","phone":"55 11 3456-7890"}]})");
  const struct {
    const char* method;
    const char* path;
    long status;
    const char* body;
  } errors[] = {
      {"GET", "/orv/api/smAbout/App/1", 400,
       R"({"error":"Método \"smAbout.App\" espera 0 argumento(s) e recebeu 1"})"},
      // a method the rules table does not list is refused
      {"GET", "/orv/api/smAdmNenhuma/SaleOrder/1", 401, "Acesso Negado"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.path);
    const auto r = Call(e.path, {ana}, e.method);
    EXPECT_EQ(r.status, e.status);
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.body, e.body);
  }
}

TEST_P(AuthApacheTest, PermissionRulesClassFirstThenMethod) {
  const auto ana = Basic("ANA", Sha("SEGREDO"));
  const auto diego = Basic("DIEGO", Sha("DIEGO"));
  const struct {
    const char* what;
    std::string header;
    const char* method;
    const char* path;
    long status;
    const char* reason;
  } cases[] = {
      // 15 holds 700010 enabled: the rule lets the call through to the class,
      // which fails on this database without the order tables.
      {"granted rule", ana, "GET", "/orv/api/smAdmSalesOrders/SaleOrder/1", 500, ""},
      {"missing rule row", diego, "GET", "/orv/api/smAdmSalesOrders/SaleOrder/1", 401,
       "Acesso Restrito. Permissão: 700010"},
      // 15-920051: HABILITA "SIM" refuses at the class, INCLUIR "Sim" is not asked.
      {"class rule refuses", ana, "POST", "/orv/api/smAdmPpcpAptaProds/Apontamento", 401,
       "Acesso Restrito. Permissão: 920051"},
      // 18-920051: enabled, but no INCLUIR.
      {"method rule refuses", diego, "POST", "/orv/api/smAdmPpcpAptaProds/Apontamento", 401,
       "Acesso Restrito. Permissão: 920051"},
      {"no rules", diego, "GET", "/orv/api/smAdmCache/Countries", 200, ""},
      // BLOQUEADO null: his rights hold.
      {"rule of a user not blocked by null", Basic("FABIO", Sha("FABIO")), "GET",
       "/orv/api/smAdmSalesOrders/SaleOrder/1", 500, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Call(c.path, {c.header}, c.method, c.method == std::string("POST") ? "{}" : "");
    EXPECT_EQ(r.status, c.status);
    if (c.status == 401) {
      EXPECT_EQ(r.reason, c.reason);
      EXPECT_EQ(r.body, c.reason);
    }
  }
}

TEST_P(AuthApacheTest, DeviceRegistrationWithTheRegistrationPair) {
  const auto pair = Basic(kPairUser, kPairPassword);
  const auto reg = [&](const std::string& body) {
    const auto r = Call("/orv/api/smAdmUser/Register", {pair, "Content-Type: application/json"}, "POST", body);
    EXPECT_EQ(r.status, 200) << r.body;
    return Result(r);
  };
  const auto count = [&](const std::string& where) {
    return DomainTestEnv::queryInt(*db_, "select count(*) from USUARIOS_DISPOSITIVOS where " + where);
  };
  const std::string carla = R"({"userToken":"token-da-carla","os":)";
  EXPECT_EQ(reg(R"({"userToken":"nenhum","os":1,"id":"S1"})"),
            R"({"success":false,"messages":["Usuário Não Autorizado"]})");
  EXPECT_EQ(reg(R"({"userToken":"","os":1})"), R"({"success":false,"messages":["Usuário Não Autorizado"]})");
  // CARLA's token row: registration reads tokens of sales-app users only.
  EXPECT_EQ(reg(carla + R"(1,"id":"S1"})"), R"({"success":false,"messages":["Usuário Não Autorizado"]})");
  db_->run("update USUARIOS set ORVREP = 1 where CODIGO = 17;");
  EXPECT_EQ(reg(carla + R"(0,"id":"S0"})"), R"({"success":true,"messages":[""]})");  // kind 0: nothing written
  EXPECT_EQ(count("USUARIO = 17"), 0);
  EXPECT_EQ(reg(carla + R"(2,"id":"S1","host":"h","imei":"i","number":" 44 9999 ","model":"M","token":"p1"})"),
            R"({"success":true,"messages":[""]})");
  EXPECT_EQ(count("USUARIO = 17 and DISPOSITIVO = 2 and ITEM = 1 and ATIVO = 1 and NUMERO_TELEFONE = '44 9999'"), 1);
  EXPECT_EQ(reg(carla + R"(2,"id":"S2","token":"p2"})"),
            kAlreadyRegistered);
  EXPECT_EQ(reg(carla + R"(2,"token":"p2"})"),
            kAlreadyRegistered);
  // The serial of the active device refreshes it and drops the other active rows of its kind.
  db_->run("insert into USUARIOS_DISPOSITIVOS (USUARIO, DISPOSITIVO, ITEM, SERIAL, ATIVO) values (17, 2, 5, 'S9', 1);");
  EXPECT_EQ(reg(carla + R"(2,"id":" S1 ","token":"p3"})"), R"({"success":true,"messages":[""]})");
  EXPECT_EQ(count("USUARIO = 17 and DISPOSITIVO = 2"), 1);
  EXPECT_EQ(count("USUARIO = 17 and ITEM = 1 and DEVICE_TOKEN = 'p3' and UTIMO_ACESSO >= PRIMEIRO_ACESSO"), 1);
  db_->run("delete from USUARIOS_DISPOSITIVOS; update USUARIOS set ORVREP = 0 where CODIGO = 17;");
}

TEST_P(AuthApacheTest, UserStoreAndCacheMethods) {
  const auto ana = Basic("ANA", Sha("SEGREDO"));
  EXPECT_TRUE(Result(Call("/orv/api/smAdmUser/UserPermiss", {ana}))
                  .starts_with(R"([{"isBlocked":false},{"ID":"15-100","enabled":true,"insert":true,"update":true,)"));
  // CARLA: no rule rows.
  EXPECT_EQ(Result(Call("/orv/api/smAdmUser/UserPermiss", {Basic("CARLA", Sha("CARLA"))})), R"([{"isBlocked":true}])");
  EXPECT_TRUE(Result(Call("/orv/api/smAdmUser/User", {ana})).starts_with(R"({"userID":15,"userLogin":"ANA",)"));
  EXPECT_EQ(Result(Call("/orv/api/smAdmStore/Companies", {ana})),
            R"([{"codigo":1,"fantasia":"LOJA UM","cidadeUF":"MARINGA/PR"},{"codigo":2,"fantasia":"LOJA DOIS",)"
            R"("cidadeUF":"/"},{"codigo":3,"fantasia":"LOJA TRES","cidadeUF":""}])");
  EXPECT_EQ(Result(Call("/orv/api/smAdmStore/Logo/1", {ana})), R"({"logo":""})");
  EXPECT_EQ(Result(Call("/orv/api/smAdmStore/DocBasMail/1", {ana})).substr(0, 8), R"({"data":)");
  EXPECT_EQ(Result(Call("/orv/api/smAdmCache/Countries", {ana})), R"([{"id":1058,"description":"BRASIL","ddi":55}])");
  const auto cities = boost::json::parse(Call("/orv/api/smAdmCache/Cities", {ana}).body).at("result").at(0).as_array();
  ASSERT_EQ(cities.size(), 2u);
  EXPECT_EQ(cities[0].at("id"), 3550308);
  const auto states = boost::json::parse(Call("/orv/api/smAdmCache/States", {ana}).body);
  EXPECT_EQ(states.at("result").at(0).as_array().size(), 2u);
}

TEST_P(AuthApacheTest, NumbersOfTheDatabaseReachTheAnswerUnchanged) {
  // Stored through parameters: the server's reading of a literal is not exact.
  const auto store = [](std::optional<double> desc01, std::optional<double> desc02) {
    auto conn = db_->connect();
    auto tx = conn->begin();
    fb::Statement update(*tx, "update USUARIOS set DESC01 = ?, DESC02 = ? where CODIGO = 18");
    desc01 ? update.setDouble(0, *desc01) : update.setNull(0);
    desc02 ? update.setDouble(1, *desc02) : update.setNull(1);
    update.execute();
    tx->commit();
  };
  const struct {
    double desc01, desc02;
    const char* answered;
  } cases[] = {
      {3E108, 0.1, R"("initialDiscount":3E108,"finalDiscount":1E-1)"},
      // the largest double and the smallest normal one: every digit counts
      {DBL_MAX, DBL_MIN, R"("initialDiscount":1.7976931348623157E308,"finalDiscount":2.2250738585072014E-308)"},
      {0.1 + 0.2, -DBL_MAX, R"("initialDiscount":3.0000000000000004E-1,"finalDiscount":-1.7976931348623157E308)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answered);
    store(c.desc01, c.desc02);
    const auto r = Call("/orv/api/smAdmUser/User", {Basic("DIEGO", Sha("DIEGO"))});
    store(std::nullopt, std::nullopt);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_NE(r.body.find(c.answered), std::string::npos) << r.body;
  }
}

// A new child attaches to the database before its first call, so that the
// first calls of the children a restart starts do not all attach at once; a
// database that cannot be reached is logged and the child serves all the same.
TEST_P(AuthApacheTest, AChildAttachesBeforeItTakesACallAndServesWithoutTheDatabase) {
  const auto oneChild = [&](std::vector<std::string> params) {
    ApacheOptions o = ModuleApacheOptions(params, GetParam());
    if (std::string(GetParam()) == "prefork")
      o.config.insert(o.config.begin(), {"ServerLimit 1", "StartServers 1", "MinSpareServers 1", "MaxSpareServers 1",
                                         "MaxRequestWorkers 1"});
    else
      o.config.insert(o.config.begin(), {"ServerLimit 1", "StartServers 1", "ThreadLimit 4", "ThreadsPerChild 4",
                                         "MaxRequestWorkers 4", "MinSpareThreads 1", "MaxSpareThreads 4"});
    return std::make_unique<ApacheServer>(o);
  };
  apache_ = oneChild(db_->params().toLines());
  // the fixed page, which reads nothing of the database: the child has started
  ASSERT_EQ(Call("/", {}).status, 200);
  const auto children = apache_->Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(QueryInt(*db_, "select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = " +
                               std::to_string(children.front())),
            1);
  EXPECT_EQ(Call("/orv/api/smAdmUser/User", {Basic("ANA", Sha("SEGREDO"))}).status, 200);
  // (Apache's log writes the bytes of "não" escaped)
  EXPECT_EQ(apache_->ErrorLog().find("Banco de dados n\\xc3\\xa3o conectado"), std::string::npos) << apache_->ErrorLog();

  // a server where none listens
  auto params = db_->params();
  params.database = "localhost/1:" + params.database.substr(params.database.find(':') + 1);
  apache_ = oneChild(params.toLines());
  EXPECT_EQ(Call("/", {}).status, 200);
  EXPECT_NE(Call("/orv/api/smAdmUser/User", {Basic("ANA", Sha("SEGREDO"))}).status, 0);
  EXPECT_NE(apache_->ErrorLog().find("Banco de dados n\\xc3\\xa3o conectado ao iniciar o processo"), std::string::npos)
      << apache_->ErrorLog();
}

// The database out of reach: a login, right password or wrong, is told so
// and never that its password is wrong; Apache's error log names the cause.
TEST_P(AuthApacheTest, ADatabaseOutageIsNeverAWrongPassword) {
  auto params = db_->params();
  params.database = "localhost/1:" + params.database.substr(params.database.find(':') + 1);  // none listens
  apache_ = std::make_unique<ApacheServer>(
      DeployedModuleOptions(ORV_MODULE_FILE, ORV_MODULE_CONF, params.toLines(), GetParam()));
  for (const auto& password : {Sha("SEGREDO"), Sha("CHUTE"), Sha("SEGREDO")}) {
    const auto r = Call("/orv/api/smAdmUser/Test", {Basic("ANA", password)});
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, R"({"error":"Banco de dados indisponível; tente novamente em instantes"})");
  }
  // (Apache's log writes the bytes of "í" escaped)
  EXPECT_NE(apache_->ErrorLog().find("Banco de dados indispon\\xc3\\xadvel: "), std::string::npos)
      << apache_->ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Mpm, AuthApacheTest, ::testing::Values("event", "prefork"));

// The module in Apache and the service's rep login in this process, both on
// a clock of the test's and on one database with the service's own tables;
// Apache takes each caller's address from a header of the test's
// (mod_remoteip), as behind a proxy.
class LoginRecordApacheTest : public ::testing::TestWithParam<const char*> {
 protected:
  static constexpr TFailedLogins::Millis kStart = 9'000'000;

  static void SetUpTestSuite() {
    const auto server = serverParams();
    if (!server) return;
    env_ = new DomainTestEnv(*server, LoginFixtureScript() + std::string(FindTableSchema("AUDITORIA")->ddl) +
                                          std::string(ddl::kOrvRepUsuarios) + std::string(ddl::kServiceTables) +
                                          LoginFixtureRows() +
                                          "insert into FX_ORVREP_USUARIOS values (15, 7, 'ANA', 'segredo', '1', 1, "
                                          "null, 'Ana', 0, 1, '100201');\n");
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }

  void SetUp() override {
    if (!env_) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER)";
    env_->main().run("delete from ORV_LOGINS;");
    params_ = std::make_unique<DefaultParamsScope>(env_->main().params());
    ApacheOptions o = DeployedModuleOptions(ORV_CLOCK_MODULE_FILE, ORV_MODULE_CONF, env_->main().params().toLines(),
                                            GetParam());
    o.config.insert(o.config.begin(), {"LoadModule remoteip_module /usr/lib/apache2/modules/mod_remoteip.so",
                                       "RemoteIPHeader X-Test-Address", "RemoteIPInternalProxy 127.0.0.1"});
    o.files.push_back({"login-clock", std::to_string(now_.load())});
    o.privateFiles.push_back({"ConfigDB/OrvServerAdmAuth.cfg", Lines({"TokenKey=" + kTokenKey})});
    apache_ = std::make_unique<ApacheServer>(o);
    TOrvSrvDbaLoginUsuario::SetFailureDelay({});
    RestartService();
  }
  void TearDown() override {
    TOrvSrvDbaLoginUsuario::SetFailureDelay({});
    TOrvSrvDbaLoginUsuario::SetFailedLogins(nullptr, {});
  }

  // What a restart of the service loses: its table and what its record held.
  void RestartService() {
    serviceTable_ = std::make_unique<TFailedLogins>();
    serviceRecord_ = std::make_unique<TLoginRecordDb>(nullptr, [this] { return now_.load(); });
    TOrvSrvDbaLoginUsuario::SetFailedLogins(serviceTable_.get(), [this] { return now_.load(); }, serviceRecord_.get());
  }
  void SetClock(TFailedLogins::Millis now) {
    now_ = now;
    const auto file = apache_->ModuleFolder() / "login-clock";
    std::ofstream(file.string() + ".new") << now;
    std::filesystem::rename(file.string() + ".new", file);
  }

  HttpReply Module(const std::string& password, const std::string& address, const std::string& device = {}) {
    std::vector<std::string> headers{Basic("ANA", password), "X-Test-Address: " + address};
    if (!device.empty()) headers.push_back("X-Orv-Device: " + device);
    return HttpRequest(apache_->Port(), "/orv/api/smAdmUser/Test", "GET", {}, headers);
  }
  static bool Service(const std::string& digest, const std::string& address) {
    return RepLogin("ANA", digest, address);
  }

  static DomainTestEnv* env_;
  std::unique_ptr<DefaultParamsScope> params_;
  std::atomic<TFailedLogins::Millis> now_{kStart};
  std::unique_ptr<ApacheServer> apache_;
  std::unique_ptr<TFailedLogins> serviceTable_;
  std::unique_ptr<TLoginRecordDb> serviceRecord_;
};

DomainTestEnv* LoginRecordApacheTest::env_ = nullptr;

// ANA logged in from her address on both roads and asked the module for a
// device key. Then a stranger guesses her password from 600 addresses,
// sixteen a second on each road, for a minute, and Apache restarts
// gracefully and the service restarts on the way: from her address, and from
// her device at an address she never used, she is never refused; from a new
// address without the key she waits with the stranger.
TEST_P(LoginRecordApacheTest, AStrangerCannotLockARepOutAfterARestartOrFromAKnownDevice) {
  const std::string right = Sha("SEGREDO"), serviceRight = Sha256HexUpper("segredo");
  ASSERT_EQ(Module(right, "10.1.0.1").status, 200);
  const auto asked = Module(right, "10.1.0.1", "novo");
  ASSERT_EQ(asked.status, 200);
  const std::string key = asked.Header("x-orv-device");
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(Module(right, "10.1.0.1", key).Header("x-orv-device"), "");  // a key it knows is kept
  ASSERT_TRUE(Service(serviceRight, "10.1.0.1"));

  int hers = 0, refusedKnown = 0, refusedDevice = 0, refusedService = 0, newTries = 0, newHeld = 0, guess = 0;
  for (TFailedLogins::Millis t = 0; t < 60'000; t += 250) {
    SetClock(kStart + t);
    if (t == 20'000) apache_->Graceful();
    if (t == 40'000) RestartService();
    for (int i = 0; i < 4; ++i, ++guess) {
      const std::string address = "10.6." + std::to_string(guess % 600 / 250) + "." + std::to_string(guess % 250);
      EXPECT_EQ(Module(Sha("CHUTE" + std::to_string(guess)), address).status, 401);
      EXPECT_FALSE(Service(Sha256HexUpper("chute" + std::to_string(guess)), address));
    }
    if (t % 500 != 250) continue;
    ++hers;
    refusedKnown += Module(right, "10.1.0.1").status != 200 ? 1 : 0;
    refusedDevice += Module(right, "10.2." + std::to_string(hers / 250) + "." + std::to_string(hers % 250), key)
                             .status != 200 ? 1 : 0;
    refusedService += Service(serviceRight, "10.1.0.1") ? 0 : 1;
    if (t % 5000 == 2750) {
      ++newTries;
      newHeld += Module(right, "10.3.0." + std::to_string(newTries)).status != 200 ? 1 : 0;
    }
  }
  RecordProperty("refused", std::to_string(refusedKnown) + " known, " + std::to_string(refusedDevice) + " device, " +
                                std::to_string(refusedService) + " service of " + std::to_string(hers) + "; new " +
                                std::to_string(newHeld) + " of " + std::to_string(newTries));
  EXPECT_EQ(hers, 120);
  EXPECT_EQ(refusedKnown, 0);
  EXPECT_EQ(refusedDevice, 0);
  EXPECT_EQ(refusedService, 0);
  // the stranger holds the name where she is not known
  EXPECT_GE(newHeld, newTries - 2) << newHeld << " of " << newTries;
}

INSTANTIATE_TEST_SUITE_P(Mpm, LoginRecordApacheTest, ::testing::Values("event", "prefork"));

}  // namespace
}  // namespace orv::test
