/*
 * Checks how user passwords are hashed and how user records are read, saved and seeded. A new user
 * is stored with a hash made from login and password, while an existing one is written back with
 * whatever hash its model holds, so an update has to start from a select. The expected hashes are
 * fixed texts, which keeps the hashing code from confirming itself. The later tests cover the
 * default administrator, which is created when missing and otherwise left untouched.
 */
#include "dao_users.h"

#include <gtest/gtest.h>

#include <fstream>

#include "database_manager.h"
#include "lib_hash.h"
#include "domain_test_env.h"
#include "fixture_tables.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

// From: printf '%s' '[MARIA:x1]' | openssl dgst -sha512 -hmac '[MARIA:x1]'
constexpr const char* kHashMaria =
    "b6d0a0999873fea5fe68c5929f6e8513f5fd5eed24f314a648b916fc7ece57adcf699cda34cc9d81a3a06b50b6d5a3ea8a35fb3693fcefae68b856bd26ebcaba";
constexpr const char* kHashJose =  // '[JOSÉ:senha çã]'
    "0d1c019ac8dd70a655ad92e4b1f8d65d05836e9c21d4b16bb5d911b8ca7397ca84bdcf5cbf140a38ea54e3176f65540358f688a0a9979676b88a8bcfc2910442";
constexpr const char* kHashAdmin =  // '[ADMIN:QORTH]'
    "bf1f7a9bd353c28996aabc35567f16e1fc104199793fb8d3edf438835718754eebd87408d1e571ecbce78347e809d4c6579c47c679b6c3875bc6ff922e815f96";

TEST(LibHash, UserPwsIsTheHmacSha512OfTheBracketedTextKeyedWithItself) {
  EXPECT_EQ(TOrvLibHash::UserPws("MARIA", "x1"), kHashMaria);
  // The accented pair would reveal a change of text encoding ahead of the hashing.
  EXPECT_EQ(TOrvLibHash::UserPws("JOSÉ", "senha çã"), kHashJose);
  const std::string empty = TOrvLibHash::UserPws("", "");
  // SHA-512 yields 512 bits, and at four bits per hex digit that makes 128 characters.
  EXPECT_EQ(empty.size(), 128u);
  EXPECT_EQ(empty.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ModelUser, ClearedAndMaskedInJson) {
  TOrvModelUser user;
  EXPECT_EQ(user.Id, -1);
  EXPECT_TRUE(user.Active);
  user.SetId(4);
  user.SetName("Ana");
  user.SetPws("segredo");
  user.SetActive(false);
  // The password appears as a fixed mask, so neither its text nor its length gets out. The login
  // was not set and is left out; after Clear the name and password disappear too, while id and
  // active go back to their defaults.
  EXPECT_EQ(user.ToJSON(), R"({"id":4,"name":"Ana","pws":"********","active":false})");
  user.Clear();
  EXPECT_EQ(user.ToJSON(), R"({"id":-1,"active":true})");
}

// User 5 is the stored user. Restarting the identity at 100 makes generated keys recognisable, as
// any id from 100 up was assigned by the database.
const std::string kDaoUsersScript = ddl::Script({ddl::kUsers}) + R"(
insert into USERS (USR_ID, USR_NAME, USR_LOGIN, USR_PWS, USR_ACTIVE) values (5, 'ANA', 'ANA', 'stored-hash', true);
alter table USERS alter column USR_ID restart with 100;
)";

class DAOUsersTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kDaoUsersScript, false};
  TOrvDAOUsers dao;

  std::string text(const std::string& column, const std::string& where) {
    return DomainTestEnv::queryText(env.main(), "select " + column + " from USERS where " + where);
  }
  long long count(const std::string& where) {
    return DomainTestEnv::queryInt(env.main(), "select count(*) from USERS where " + where);
  }
  // Active is not set and keeps its default of true, which the check on USR_ACTIVE for new users
  // relies on.
  static std::unique_ptr<TOrvModelUser> model(std::int64_t id, const std::string& name, const std::string& login,
                                              const std::string& pws) {
    auto m = std::make_unique<TOrvModelUser>();
    m->SetId(id);
    m->SetName(name);
    m->SetLogin(login);
    m->SetPws(pws);
    return m;
  }
};

TEST_F(DAOUsersTest, EveryNewUserIsStoredUpperCasedWithTheHash) {
  // -1 is the new user; any other negative id is new too and must not keep the password in clear
  for (std::int64_t id : {-1, -7}) {
    SCOPED_TRACE(id);
    // Removes the row of the previous pass, so that the count of one below holds for each id.
    env.main().run("delete from USERS where USR_ID >= 100;");
    // The login comes padded and in lower case. It has to be normalised before hashing, because
    // the expected hash covers MARIA, the login as it is stored.
    auto m = model(id, "Maria Souza", " maria ", "x1");
    ASSERT_TRUE(dao.Save(*m));
    EXPECT_EQ(m->Id, id);  // the new key is not copied back
    EXPECT_EQ(count("USR_LOGIN = 'MARIA' and USR_NAME = 'MARIA SOUZA' and USR_ACTIVE and USR_ID >= 100"), 1);
    EXPECT_EQ(text("USR_PWS", "USR_LOGIN = 'MARIA'"), kHashMaria);
  }
}

TEST_F(DAOUsersTest, AStoredUserIsUpdatedWithTheHashItWasReadWith) {
  TOrvModelUser m;
  m.SetId(5);
  ASSERT_TRUE(dao.Select(m));
  EXPECT_EQ(m.Name, "ANA");
  EXPECT_EQ(m.Login, "ANA");
  // Select puts the stored hash, not a clear password, into the model; Reveal is needed to read it
  // unmasked.
  EXPECT_EQ(m.Pws.Reveal(), "stored-hash");
  EXPECT_TRUE(m.Active);

  m.SetName("ana paula");
  m.SetActive(false);
  ASSERT_TRUE(dao.Save(m));
  // The hash must go back unchanged. Hashing it again on update would leave the user with a
  // password that no longer matches.
  EXPECT_EQ(count("USR_ID = 5 and USR_NAME = 'ANA PAULA' and USR_PWS = 'stored-hash' and not USR_ACTIVE"), 1);
  // The table still has a single row, so the save updated user 5 and inserted nothing.
  EXPECT_EQ(count("1 = 1"), 1);
}

// A missing row gives false with an empty message, which sets it apart from a database error. The
// model keeps its earlier values, so the caller has to check the result before using them.
TEST_F(DAOUsersTest, SelectOfAMissingUserLeavesModelAndMessageAlone) {
  auto m = model(77, "KEEP", "KEEP", "p");
  EXPECT_FALSE(dao.Select(*m));
  EXPECT_EQ(dao.MessageResult(), "");
  EXPECT_EQ(m->Name, "KEEP");
  EXPECT_EQ(m->Id, 77);
}

// A positive id means update. With no row 77 to change, the save reports false and does not fall
// back to inserting.
TEST_F(DAOUsersTest, ASaveThatChangesNothingFails) {
  auto m = model(77, "NOBODY", "NOBODY", "h");
  EXPECT_FALSE(dao.Save(*m));
  EXPECT_EQ(dao.MessageResult(), "");
  EXPECT_EQ(count("USR_ID = 77"), 0);
}

TEST(DAOUsersSelect, NoPositiveIdRunsNoStatement) {
  DomainTestEnv env{"", false};  // no USERS table: any statement would fail and leave a log
  TOrvDAOUsers dao;
  for (std::int64_t id : {0, -1}) {
    auto m = std::make_unique<TOrvModelUser>();
    m->SetId(id);
    EXPECT_FALSE(dao.Select(*m));
  }
  EXPECT_TRUE(env.logFiles().empty());

  // The counterpart: a positive id does run the statement, which fails on the missing table and
  // leaves one log file. This proves that the empty log above means no statement was sent.
  TOrvModelUser m;
  m.SetId(1);
  EXPECT_FALSE(dao.Select(m));
  EXPECT_EQ(env.logFiles().size(), 1u);
}

class UserDefaultTest : public ::testing::Test {
 protected:
  DomainTestEnv env{ddl::Script({ddl::kUsers}), false};

  void setUserDefault() { TOrvDAOUsers::SetUserDefault(); }
  std::string adminHash() {
    return DomainTestEnv::queryText(env.main(), "select USR_PWS from USERS where USR_LOGIN = 'ADMIN'");
  }
};

TEST_F(UserDefaultTest, TheAdministratorIsCreatedOnceWithTheHashOfTheDefaultPassword) {
  setUserDefault();
  // The second call finds the administrator in place, so it must neither add a row nor fail.
  setUserDefault();
  EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*) from USERS"), 1);
  EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*) from USERS where USR_ID = 1 and USR_NAME = 'ADMIN' and USR_ACTIVE"), 1);
  EXPECT_EQ(adminHash(), kHashAdmin);
}

TEST_F(UserDefaultTest, ThePasswordComesFromTheMainParameterFile) {
  // The value is followed by a space that must be trimmed, and it contains a # that must be kept
  // as part of the password.
  std::ofstream(env.configFile("OrvMainDB.cfg"), std::ios::app) << "DefaultAdminPassword = Nova#Senha1 \n";
  // The restart comes after the edit, so the manager starts with the new parameter in place.
  env.restartManager();
  setUserDefault();
  EXPECT_EQ(adminHash(), TOrvLibHash::UserPws("ADMIN", "Nova#Senha1"));
  EXPECT_TRUE(env.logFiles().empty());
}

TEST_F(UserDefaultTest, AnExistingAdministratorIsLeftAlone) {
  // This row has id 1 but another login and is inactive. No ADMIN is added beside it, so neither
  // the login nor the active flag decides whether the administrator exists.
  env.main().run("insert into USERS (USR_ID, USR_NAME, USR_LOGIN, USR_PWS, USR_ACTIVE) values (1, 'CHEFE', 'CHEFE', 'h', false);");
  setUserDefault();
  EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*) from USERS"), 1);
  EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select USR_LOGIN || USR_PWS from USERS"), "CHEFEh");
}

}  // namespace
}  // namespace orv
