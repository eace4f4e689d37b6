// The login settings, the token function and the login data-access object,
// in-process on an embedded test database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "auth_manager.h"
#include "connection_auth.h"
#include "dao_adm_user_login.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "fb_unavailable.h"
#include "json_text.h"
#include "lib_hash.h"
#include "fixture_tables.h"
#include "login_fixtures.h"
#include "login_record_db.h"
#include "module_auth_settings.h"
#include "rep_login.h"
#include "srv_dba_database_default.h"
#include "srv_orvrep_login.h"
#include "ssn_user_session.h"
#include "tables/test_schema.h"
#include "test_database.h"
#include "token_hash.h"

namespace orv {
namespace {

using test::DomainTestEnv;

const std::string kKey = "chave-de-teste-22-char";
const std::string kHex64(64, 'b');

// The document of user 15 with branch 1's settings (branch 2's differ).
const std::string kAnaDocument =
    R"({"userID":15,"userLogin":"ANA","userName":"ANA SOUZA","email":"ana@loja.com.br","salesMan":{"id":7,")"
    R"(people":{"id":0,"nickName":"ANINHA","fullName":"ANA SOUZA","fedCode":12345678901,"fedUnit":"12.345.6)"
    R"(78-9","kindPerson":1,"nationality":1,"dateOfBirth":"1899-12-30T00:00:00.000Z","active":true,"address)"
    R"(":[{"streetName":"RUA A","streetNumber":"10","neighborhood":"ZONA 7","zipCode":87020000,"city":{"id")"
    R"(:4115200,"code":4115200,"description":"MARINGA","state":{"id":41,"initials":"PR","description":"PARA)"
    R"(NA","country":{"id":1058,"description":"BRASIL","ddi":55}}},"addressType":{"id":1},"peopleID":0,"del)"
    R"(ete":false}],"phones":[{"phoneType":{"id":2},"ddi":55,"ddd":44,"number":30252000,"orderBy":0,"people)"
    R"(ID":0,"delete":false},{"phoneType":{"id":3},"ddi":55,"ddd":44,"number":999991111,"orderBy":0,"people)"
    R"(ID":0,"delete":false}],"emails":[{"email":"ana@vendas.com.br","orderBy":0,"peopleID":0,"delete":fals)"
    R"(e}],"indicadorIE":0,"segment":0,"optanteSimplesNacional":false},"integrationID":"7"},"companies":[{")"
    R"(id":1,"people":{"id":1,"nickName":" LOJA UM ","fullName":"LOJA UM LTDA","fedCode":11111111000111,"fe)"
    R"(dUnit":"123","regMun":"456","kindPerson":2,"nationality":1,"dateOfBirth":"1899-12-30T00:00:00.000Z",)"
    R"("active":true,"address":[{"streetName":"AV BRASIL","streetNumber":"100","complement":"SALA 2","neigh)"
    R"(borhood":"CENTRO","zipCode":87020000,"city":{"id":4115200,"code":4115200,"description":"MARINGA","st)"
    R"(ate":{"id":41,"initials":"PR","description":"PARANA","country":{"id":1058,"description":"BRASIL","dd)"
    R"(i":55}}},"addressType":{"id":1},"peopleID":0,"delete":false}],"phones":[{"phoneType":{"id":2},"ddi":)"
    R"(55,"ddd":44,"number":30251000,"orderBy":0,"peopleID":0,"delete":false},{"phoneType":{"id":2},"ddi":5)"
    R"(5,"ddd":44,"number":30251001,"orderBy":1,"peopleID":0,"delete":false}],"emails":[{"email":"loja1@loj)"
    R"(a.com.br","orderBy":0,"peopleID":0,"delete":false}],"web":[{"webType":{"id":1},"url":"www.loja.com.b)"
    R"(r","orderBy":1,"peopleID":0,"delete":false}],"indicadorIE":0,"segment":0,"optanteSimplesNacional":fa)"
    R"(lse},"integrationID":"1"},{"id":2,"people":{"id":2,"nickName":"LOJA DOIS","fedCode":0,"kindPerson":2)"
    R"(,"nationality":1,"dateOfBirth":"1899-12-30T00:00:00.000Z","active":true,"address":[{"streetNumber":")"
    R"(S\/N","zipCode":0,"city":{"id":3550308,"code":3550308,"description":"SAO PAULO","state":{"id":35,"in)"
    R"(itials":"SP","description":"SAO PAULO","country":{"id":1058,"description":"BRASIL","ddi":55}}},"addr)"
    R"(essType":{"id":1},"peopleID":0,"delete":false}],"phones":[{"phoneType":{"id":2},"ddi":55,"ddd":0,"nu)"
    R"(mber":0,"orderBy":0,"peopleID":0,"delete":false},{"phoneType":{"id":2},"ddi":55,"ddd":0,"number":0,")"
    R"(orderBy":1,"peopleID":0,"delete":false}],"emails":[{"orderBy":0,"peopleID":0,"delete":false}],"web":)"
    R"([{"webType":{"id":1},"orderBy":1,"peopleID":0,"delete":false}],"indicadorIE":0,"segment":0,"optanteS)"
    R"(implesNacional":false},"integrationID":"2"}],"paymentConditions":[{"id":10,"totalOfPlots":0,"descrip)"
    R"(tion":"A VISTA"},{"id":20,"totalOfPlots":2,"description":"30\/60","plots":[{"order":1,"numberOfDays")"
    R"(:30},{"order":2,"numberOfDays":60}]}],)"
    R"("financialDocuments":[{"id":-1,"initials":"BOL","description":"BOLETO BANCARIO"},{"id":-1,"initials":"PIX",)"
    R"("description":"PIX"}],)"
    R"("priceList":[{"id":1,"description":"VAREJO","updatePrice":true)"
    R"(},{"id":3,"description":"PROMO","updatePrice":true}],"settings":{"managerDeliveryDate":true,"daysOfDeliveryDate":12)"
    R"(,"initialDiscount":5,"finalDiscount":10.5,"managerUpdateCustomer":false,"changeUnitValue":true}})";
const std::string kNobodyDocument =
    R"({"userID":0,"salesMan":{"id":0,"people":{"id":0,"fedCode":0,"kindPerson":0,"nationality":0,"dateOfBi)"
    R"(rth":"1899-12-30T00:00:00.000Z","active":false,"address":[{"streetNumber":"S\/N","zipCode":0,"city":)"
    R"({"id":0,"code":0,"state":{"id":0,"country":{"id":0,"ddi":0}}},"addressType":{"id":1},"peopleID":0,"d)"
    R"(elete":false}],"phones":[{"phoneType":{"id":2},"ddi":0,"ddd":0,"number":0,"orderBy":0,"peopleID":0,")"
    R"(delete":false},{"phoneType":{"id":3},"ddi":0,"ddd":0,"number":0,"orderBy":0,"peopleID":0,"delete":fa)"
    R"(lse}],"emails":[{"orderBy":0,"peopleID":0,"delete":false}],"indicadorIE":0,"segment":0,"optanteSimpl)"
    R"(esNacional":false},"integrationID":"0"},"settings":{"managerDeliveryDate":true,"daysOfDeliveryDate":)"
    R"(12,"initialDiscount":0,"finalDiscount":0,"managerUpdateCustomer":false,"changeUnitValue":true}})";

TEST(TokenHashTest, HmacOfTheKeyDigestOverTheKeyDigestAndTheValue) {
  EXPECT_EQ(TOrvTokenHash::UserToken(kKey, "ANA:tok-pw"),
            "2132db1c4969f96629c80e644e892db7a6e5cad785d03ebb290f19e13684d33e");
  TOrvModuleAuthSettings::SetCurrent({});
  EXPECT_THROW(TOrvTokenHash::UserToken("ANA:x"), std::logic_error);
}

class AuthSettingsTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text, mode_t mode) {
    const std::string file = dir_.file("auth.cfg");
    std::ofstream(file, std::ios::trunc) << text;
    ::chmod(file.c_str(), mode);
    return file;
  }
  TOrvModuleAuthSettings Load(const std::string& file) {
    return TOrvModuleAuthSettings::Load(file, [this](std::string_view line) { reports_.emplace_back(line); });
  }
  test::TempDir dir_;
  std::vector<std::string> reports_;
};

TEST_F(AuthSettingsTest, ReadsThePairAndTheKeyFromAFileOfItsOwnerOnly) {
  const auto s = Load(Write(" registeruser = " + kHex64 + "\nRegisterPassword=" + kHex64 + "\nTokenKey= " + kKey +
                                "\nOutro=1\n",
                            0600));
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(s.TokenKey.Reveal(), kKey);
  EXPECT_TRUE(s.IsRegistrationPair(kHex64, kHex64));
  EXPECT_FALSE(s.IsRegistrationPair(kHex64, kHex64 + " "));
  EXPECT_FALSE(s.IsRegistrationPair("", ""));
  EXPECT_FALSE(TOrvModuleAuthSettings().IsRegistrationPair("", ""));
}

TEST_F(AuthSettingsTest, AFileOpenToOthersOrABadPairIsNotUsedAndNeverQuoted) {
  const auto open = Load(Write("RegisterUser=" + kHex64 + "\nRegisterPassword=" + kHex64 + "\nTokenKey=" + kKey, 0640));
  EXPECT_TRUE(open.TokenKey.empty());
  EXPECT_FALSE(open.IsRegistrationPair(kHex64, kHex64));
  const auto upper = Load(Write("RegisterUser=" + std::string(64, 'B') + "\nRegisterPassword=" + kHex64, 0600));
  EXPECT_FALSE(upper.IsRegistrationPair(std::string(64, 'B'), kHex64));
  ASSERT_EQ(reports_.size(), 2u);
  for (const auto& line : reports_) {
    EXPECT_EQ(line.find(kHex64), std::string::npos);
    EXPECT_EQ(line.find(kKey), std::string::npos);
  }
  EXPECT_TRUE(Load(dir_.file("nada.cfg")).TokenKey.empty());
  EXPECT_EQ(reports_.size(), 2u);  // a missing file is no problem
}

class UserLoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new DomainTestEnv(test::LoginFixtureScript() + test::LoginFixtureRows(), false);
    env_->main().run("insert into USUARIOS_TOKEN (USUARIO, ACCESS_TOKEN) values (15, '" +
                     TOrvTokenHash::UserToken(kKey, "ANA:tok-pw") + "');\n"
                     "insert into USUARIOS_TOKEN (USUARIO, ACCESS_TOKEN) values (17, '" +
                     TOrvTokenHash::UserToken(kKey, "CARLA:tok-pw") + "');\n");
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
    TOrvModuleAuthSettings::SetCurrent({});
  }
  void SetUp() override {
    TOrvModuleAuthSettings s;
    s.TokenKey = kKey;
    TOrvModuleAuthSettings::SetCurrent(std::move(s));
  }

  static DomainTestEnv* env_;
  TOrvDAOAdmUserLogin login;
};

DomainTestEnv* UserLoginTest::env_ = nullptr;

TEST_F(UserLoginTest, TokenRouteThenPasswordRoute) {
  const struct {
    const char* login;
    std::string password;
    std::int64_t user;
    const char* message;
  } cases[] = {
      {"ana", "tok-pw", 15, ""},                                 // token of the upper-cased login
      {"ANA", TOrvLibHash::Sha256Hex("SEGREDO"), 15, ""},        // digest of the stored password
      {" ana ", TOrvLibHash::Sha256Hex("SEGREDO"), 15, ""},      // trimmed and upper-cased
      {" ana", "tok-pw", -1, "Usuário Não Autorizado!"},          // the token route does not trim
      {"ANA", TOrvLibHash::Sha256Hex("segredo"), -1, "Usuário Não Autorizado!"},
      {"ANA", "segredo", -1, "Usuário Não Autorizado!"},
      {"CARLA", "tok-pw", -1, "Usuário Não Autorizado!"},         // not a sales-app user
      {"BRUNO", TOrvLibHash::Sha256Hex("BRUNO"), -1, "Usuário Não Autorizado!"},  // blocked
      {"NINGUEM", TOrvLibHash::Sha256Hex(""), -1, "Usuário Não Autorizado!"},     // no row is id 0
      {"AN'A", "x' or '1'='1", -1, "Usuário Não Autorizado!"},
      {"  ", "x", -1, "Usuário e/ou Senha Não Informados!"},
      {"ANA", " ", -1, "Usuário e/ou Senha Não Informados!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password);
    TOrvDAOAdmUserLogin dao;
    std::int64_t user = 0;
    EXPECT_EQ(dao.Login(c.login, c.password, user), c.user > 0);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(dao.MessageResult(), c.message);
  }
}

// The module's authentication on a clock of the test's: a name that failed
// from an address waits its turn there, and from every address where it never
// logged in; then the right password is taken again; other names and
// addresses go on as before.
TEST_F(UserLoginTest, FailedLoginsAreSlowed) {
  TFailedLogins::Millis now = 7'000'000;
  auto table = std::make_unique<TFailedLogins>();
  TOrvAuthManager auth(nullptr, table.get(), [&] { return now; });
  const auto login = [&](const std::string& user, const std::string& password, const std::string& address) {
    remote::Session session;
    return !auth.UserAuthenticate({user, password, "http", address}, session).has_value();
  };
  const std::string right = TOrvLibHash::Sha256Hex("SEGREDO");
  const std::string wrong = TOrvLibHash::Sha256Hex("CHUTE");
  EXPECT_TRUE(login("ANA", right, "10.0.0.1"));  // good logins are not slowed
  EXPECT_TRUE(login("ANA", right, "10.0.0.1"));
  EXPECT_FALSE(login("ana", wrong, "10.0.0.1"));
  EXPECT_FALSE(login("ANA", right, "10.0.0.1"));  // the name waits where it failed
  EXPECT_TRUE(login("ANA", right, "10.0.0.2"));   // not elsewhere
  // from addresses where she never logged in: a few at once, then one a second
  for (int i = 0; i <= TLoginAttempt::kNameAllowance / 1000; ++i)
    EXPECT_FALSE(login("ANA", wrong, "10.0.1." + std::to_string(i)));
  EXPECT_FALSE(login("ANA", right, "10.0.0.3"));
  EXPECT_TRUE(login("ANA", right, "10.0.0.2"));  // where she did, at once
  EXPECT_TRUE(login("CARLA", TOrvLibHash::Sha256Hex("CARLA"), "10.0.0.3"));
  now += TLoginAttempt::kNameAllowance;
  EXPECT_TRUE(login("ANA", right, "10.0.0.3"));
  // a burst of wrong names from one address: a few, then the address waits
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(login("NOME" + std::to_string(i), wrong, "10.0.0.9"));
  EXPECT_FALSE(login("CARLA", TOrvLibHash::Sha256Hex("CARLA"), "10.0.0.9"));
  EXPECT_TRUE(login("CARLA", TOrvLibHash::Sha256Hex("CARLA"), "10.0.0.3"));
  now += 10'000;
  EXPECT_TRUE(login("CARLA", TOrvLibHash::Sha256Hex("CARLA"), "10.0.0.9"));
}

// A stranger who knows ANA's login name guesses her password for ten minutes,
// one a second or thirty at once every thirty seconds, from one address or
// many; ANA logs in from her own address all the while and is never refused,
// nor kept waiting (the module answers a login it takes at once). The
// stranger's guesses looked at stay about one a second for the name.
TEST_F(UserLoginTest, AStrangerCannotLockARepOut) {
  const std::string right = TOrvLibHash::Sha256Hex("SEGREDO");
  const struct {
    const char* what;
    int every;  // ms between the stranger's rounds
    int burst;  // guesses a round, at the same moment
    int addresses;  // the stranger's addresses, taken in turn
  } attacks[] = {
      {"one a second", 1000, 1, 1},
      {"thirty at once every thirty seconds", 30'000, 30, 1},
      {"one a second, each from its own address", 1000, 1, 600},
      {"thirty at once every thirty seconds, each from its own address", 30'000, 30, 600},
  };
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.what);
    TFailedLogins::Millis now = 9'000'000;
    auto table = std::make_unique<TFailedLogins>();
    TOrvAuthManager auth(nullptr, table.get(), [&] { return now; });
    const auto login = [&](const std::string& password, const std::string& address) {
      remote::Session session;
      return !auth.UserAuthenticate({"ANA", password, "http", address}, session).has_value();
    };
    ASSERT_TRUE(login(right, "10.0.0.1"));  // she logged in from her address before
    const TFailedLogins::Millis start = now;
    int hers = 0, refused = 0, looked = 0, guess = 0;
    for (TFailedLogins::Millis t = 0; t < 600'000; t += 50) {
      now = start + t;
      if (t % attack.every == 0) {
        for (int i = 0; i < attack.burst; ++i, ++guess) {
          const int n = guess % attack.addresses;
          const std::string address = "10.6." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
          // whether this guess is looked at (what the probe takes, it gives back)
          looked += TLoginAttempt(*table, "ANA", address, now).Admitted() ? 1 : 0;
          EXPECT_FALSE(login(TOrvLibHash::Sha256Hex("CHUTE" + std::to_string(guess)), address));
        }
      }
      if (t % 1300 == 650) {
        ++hers;
        if (!login(right, "10.0.0.1")) ++refused;
      }
    }
    EXPECT_GT(hers, 450);
    EXPECT_EQ(refused, 0);
    // about one a second for the name, the first few at once
    EXPECT_LE(looked, 600 + TLoginAttempt::kNameAllowance / 1000);
  }
}

// The module's login and the service's rep login in this process, on one
// database with the service's own tables and a clock of the test's.
class TwoRoadsLoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new DomainTestEnv(test::LoginFixtureScript() + std::string(test::FindTableSchema("AUDITORIA")->ddl) +
                                 std::string(test::ddl::kOrvRepUsuarios) + std::string(test::ddl::kServiceTables) +
                                 test::LoginFixtureRows() +
                                 "insert into FX_ORVREP_USUARIOS values (15, 7, 'ANA', 'segredo', '1', 1, null, "
                                 "'Ana', 0, 1, '100201');\n",
                             false);
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  void SetUp() override { TOrvSrvDbaLoginUsuario::SetFailureDelay({}); }
  void TearDown() override { TOrvSrvDbaLoginUsuario::SetFailedLogins(nullptr, {}); }

  static DomainTestEnv* env_;
  test::DefaultParamsScope params_{env_->main().params()};
  TFailedLogins::Millis now_ = 9'000'000;
};

DomainTestEnv* TwoRoadsLoginTest::env_ = nullptr;

// A stranger guesses ANA's password from 600 addresses on the module and on
// the service at once, twenty guesses a second on each, for twenty seconds:
// with the record they share, the guesses looked at on both roads together
// are about one a second, as on one road alone (a few at once first);
// without it, each road looks at its own.
TEST_F(TwoRoadsLoginTest, TheModuleAndTheServiceTogetherGuessANameAsOneRoad) {
  const auto clock = [this] { return now_; };
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "sharing the record" : "each road alone");
    env_->main().run("delete from ORV_LOGINS;");
    TFailedLogins moduleTable, serviceTable;
    TLoginRecordDb moduleRecord(nullptr, clock), serviceRecord(nullptr, clock);
    TLoginRecord* const moduleShares = shared ? &moduleRecord : nullptr;
    TLoginRecord* const serviceShares = shared ? &serviceRecord : nullptr;
    TOrvAuthManager module(nullptr, &moduleTable, clock, moduleShares);
    TOrvSrvDbaLoginUsuario::SetFailedLogins(&serviceTable, clock, serviceShares);
    int looked = 0, guess = 0;
    for (int step = 0; step < 20 * 20; ++step, now_ += 50) {
      const std::string address = "10.6." + std::to_string(step % 600 / 250) + "." + std::to_string(step % 250);
      // whether each guess is looked at (what the probe takes, it gives back)
      looked += TLoginAttempt(moduleTable, moduleShares, "ANA", address, {}, now_).Admitted() ? 1 : 0;
      remote::Session session;
      EXPECT_TRUE(module.UserAuthenticate({"ANA", Sha256HexUpper("CHUTE" + std::to_string(guess++)), "http", address},
                                          session));
      looked += TLoginAttempt(serviceTable, serviceShares, "ANA", address, {}, now_).Admitted() ? 1 : 0;
      EXPECT_FALSE(test::RepLogin("ANA", Sha256HexUpper("chute" + std::to_string(guess++)), address));
    }
    const int oneRoad = 20 + TLoginAttempt::kNameAllowance / 1000;
    RecordProperty(shared ? "lookedSharing" : "lookedAlone", looked);
    if (shared)
      EXPECT_LE(looked, oneRoad + 1);
    else
      EXPECT_GE(looked, 2 * oneRoad - 2);
  }
}

// The database goes out of reach (its parameter file names a port where
// nothing listens): neither road tells a caller his password is wrong, nor a
// right he holds refused; the failure goes on as the database's, which the
// servers answer as such. No try counts as a failed login: back again, the
// right password is taken at once from the address the tries came from.
TEST_F(TwoRoadsLoginTest, ADatabaseOutageIsNeverAWrongPassword) {
  const auto clock = [this] { return now_; };
  TFailedLogins moduleTable, serviceTable;
  TLoginRecordDb moduleRecord(nullptr, clock), serviceRecord(nullptr, clock);
  TOrvAuthManager module(nullptr, &moduleTable, clock, &moduleRecord);
  TOrvSrvDbaLoginUsuario::SetFailedLogins(&serviceTable, clock, &serviceRecord);
  const std::string moduleRight = TOrvLibHash::Sha256Hex("SEGREDO"), serviceRight = Sha256HexUpper("segredo");
  // what a call came to: "taken", "refused: <text>", or the text the servers answer for its failure
  const auto outcome = [](const std::function<std::optional<std::string>()>& call) -> std::string {
    try {
      const auto refusal = call();
      return refusal ? "refused: " + *refusal : "taken";
    } catch (const std::exception& e) {
      return fb::UnavailableText(e).value_or(std::string("failed: ") + e.what());
    }
  };
  const auto moduleLogin = [&](const std::string& password, const std::string& address) {
    return outcome([&] {
      remote::Session session;
      return module.UserAuthenticate({"ANA", password, "http", address}, session);
    });
  };
  const auto serviceLogin = [&](const std::string& password, const std::string& address) {
    return outcome([&]() -> std::optional<std::string> {
      if (test::RepLogin("ANA", password, address)) return std::nullopt;
      return "não autorizado";
    });
  };
  const auto rights = [&] {
    return outcome([&] {
      remote::Session session;
      TOrvSsnUserSession::SaveUserID(session, 15);
      return module.UserAuthorize(session, "smAdmSalesOrders", "SaleOrder");  // right 700010, which ANA holds
    });
  };
  ASSERT_EQ(moduleLogin(moduleRight, "10.0.0.1"), "taken");
  ASSERT_EQ(serviceLogin(serviceRight, "10.0.0.1"), "taken");
  ASSERT_EQ(rights(), "taken");

  const std::string config = env_->configFile("OrvMainDB.cfg");
  fb::ConnectionParams down = env_->main().params();
  down.database = "127.0.0.1/1:" + env_->main().file();  // nothing listens there
  DomainTestEnv::writeParamFile(config, down);
  TOrvSrvDbaDatabaseDefault::SetParams(down.toLines());  // the service's classes
  const std::string unavailable(fb::kDatabaseUnavailable);
  for (int i = 0; i < 20; ++i, now_ += 50) {
    SCOPED_TRACE(i);
    const std::string address = "10.7.0." + std::to_string(i % 2);
    EXPECT_EQ(moduleLogin(moduleRight, address), unavailable);
    EXPECT_EQ(moduleLogin(TOrvLibHash::Sha256Hex("CHUTE"), address), unavailable);
    EXPECT_EQ(serviceLogin(serviceRight, address), unavailable);
    EXPECT_EQ(rights(), unavailable);
  }
  DomainTestEnv::writeParamFile(config, env_->main().params());
  TOrvSrvDbaDatabaseDefault::SetParams(env_->main().params().toLines());
  now_ += TLoginRecordDb::kRestAfterFailure;
  EXPECT_EQ(moduleLogin(moduleRight, "10.7.0.0"), "taken");
  EXPECT_EQ(serviceLogin(serviceRight, "10.7.0.1"), "taken");
  EXPECT_EQ(rights(), "taken");
}

TEST_F(UserLoginTest, WithoutATokenKeyOnlyThePasswordRouteIsTried) {
  TOrvModuleAuthSettings::SetCurrent({});
  std::int64_t user = 0;
  EXPECT_FALSE(login.Login("ana", "tok-pw", user));
  EXPECT_TRUE(login.Login("ANA", TOrvLibHash::Sha256Hex("SEGREDO"), user));
  EXPECT_EQ(user, 15);
}

TEST_F(UserLoginTest, PermissListsTheGrantedRightsInTheirOrder) {
  const std::string rights = json::Write(json::Value(login.Permiss(15)));
  EXPECT_EQ(rights,
            R"([{"isBlocked":false},)"
            R"({"ID":"15-100","enabled":true,"insert":true,"update":true,"delete":true,"search":true,)"
            R"("complete":true,"revertCompl":true,"cancel":true,"revertCancel":true,"print":true},)"
            R"({"ID":"15-700010","enabled":true,"insert":true},)"
            R"({"ID":"15-920051","enabled":false,"insert":true,"search":true}])");
  EXPECT_EQ(json::Write(json::Value(login.Permiss(16))), R"([{"isBlocked":true}])");
  EXPECT_EQ(json::Write(json::Value(login.Permiss(18))), R"([{"isBlocked":true}])");
}

TEST_F(UserLoginTest, PermissByIDRefusesKindsOutsideZeroToNine) {
  EXPECT_TRUE(login.PermissByID("15-100", 9));
  EXPECT_TRUE(login.PermissByID("15-920051", 4));
  EXPECT_FALSE(login.PermissByID("15-920051", 5));
  EXPECT_FALSE(login.PermissByID("15-100", 10));
  EXPECT_FALSE(login.PermissByID("15-100", -1));
  EXPECT_TRUE(login.MessageResult().empty());
}

TEST_F(UserLoginTest, TheCurrentUserDocumentInKeyOrder) {
  env_->main().run("insert into LIVRE (CODIGO, FILIAL, DESCRICAO, DESCRICAO2) values ('57FAT', 1, '12', 'S');\n"
                   "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('005SRP', 1, 'S');\n"
                   "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('57FAT', 2, '99');\n");
  EXPECT_EQ(json::Write(login.User(15)), kAnaDocument);
  // Without a user row: empty user and salesman fields, empty lists.
  EXPECT_EQ(json::Write(login.User(99)), kNobodyDocument);
  // A price-table list with no whole number runs no query: no "priceList".
  const std::string elisa = json::Write(login.User(19));
  EXPECT_TRUE(elisa.starts_with(R"({"userID":19,"userLogin":"ELISA",)")) << elisa;
  EXPECT_EQ(elisa.find("priceList"), std::string::npos) << elisa;
  // Only the user's own charge types.
  const std::string diego = json::Write(login.User(18));
  EXPECT_NE(diego.find(R"("financialDocuments":[{"id":-1,"initials":"CHQ","description":"CHEQUE"}],)"),
            std::string::npos)
      << diego;
  env_->main().run("delete from LIVRE;");
}

}  // namespace
}  // namespace orv
