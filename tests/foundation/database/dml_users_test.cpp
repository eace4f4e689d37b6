#include "dml_users.h"

#include <gtest/gtest.h>

#include "database_manager.h"
#include "domain_test_env.h"
#include "fixture_tables.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

const std::string kDmlUsersScript = ddl::Script({ddl::kMessages, ddl::kMessagesTranslation, ddl::kUsers}) + R"(
insert into USERS (USR_ID, USR_NAME, USR_LOGIN, USR_PWS, USR_ACTIVE) values (10, 'ANA', 'ANA', 'h1', true);
alter table USERS alter column USR_ID restart with 100;
)";

class DmlUsersTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kDmlUsersScript};
  TOrvDMLUsers dml;

  static TOrvDMLUsersValues user(std::int64_t id, const std::string& name) {
    TOrvDMLUsersValues v;
    v.SetUSR_ID(id);
    v.SetUSR_NAME(name);
    v.SetUSR_LOGIN(name + "_L");
    v.SetUSR_PWS("hash");
    v.SetUSR_ACTIVE(true);
    return v;
  }
  long long count(const std::string& where) {
    return DomainTestEnv::queryInt(env.main(), "select count(*) from USERS where " + where);
  }
};

TEST_F(DmlUsersTest, AnInsertWithoutKeyGetsTheDatabasesKeyBack) {
  auto v = user(-1, "MARIA");
  ASSERT_TRUE(dml.Insert(v, false));
  EXPECT_EQ(dml.MessageResult(), "Registro Inserido com Sucesso!");
  EXPECT_GE(v.USR_ID(), 100);
  EXPECT_EQ(dml.Sequence(), v.USR_ID());
  EXPECT_EQ(count("USR_ID = " + std::to_string(v.USR_ID()) + " and USR_LOGIN = 'MARIA_L' and USR_ACTIVE"), 1);
  EXPECT_TRUE(env.logFiles().empty());
}

TEST_F(DmlUsersTest, UpdateOrInsertMatchesTheKey) {
  auto v = user(10, "ANA MARIA");
  ASSERT_TRUE(dml.Insert(v, true));
  EXPECT_EQ(v.USR_ID(), 10);
  EXPECT_EQ(count("USR_ID = 10 and USR_NAME = 'ANA MARIA'"), 1);
  EXPECT_EQ(count("1 = 1"), 1);
}

TEST_F(DmlUsersTest, ARefusedInsertGivesFalseTheDatabaseReasonAndALogFile) {
  auto v = user(10, "DUPLICATE");
  EXPECT_FALSE(dml.Insert(v, false));
  EXPECT_EQ(dml.MessageResult(), "Registro Duplicado");
  EXPECT_EQ(dml.Sequence(), -1);
  EXPECT_EQ(v.USR_ID(), -1);
  EXPECT_EQ(count("USR_NAME = 'DUPLICATE'"), 0);
  const auto logs = env.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(env.readLog(logs[0]).find("violation of PRIMARY or UNIQUE KEY constraint"), std::string::npos);
}

TEST_F(DmlUsersTest, UpdateAndDeleteReportWhetherARowChanged) {
  auto v = user(10, "ANA PAULA");
  v.SetUSR_ACTIVE(false);
  ASSERT_TRUE(dml.Update(v));
  EXPECT_EQ(dml.MessageResult(), "Registro Atualizado com Sucesso!");
  EXPECT_EQ(count("USR_ID = 10 and USR_NAME = 'ANA PAULA' and not USR_ACTIVE"), 1);

  auto missing = user(55, "NOBODY");
  EXPECT_FALSE(dml.Update(missing));
  EXPECT_EQ(dml.MessageResult(), "");
  EXPECT_EQ(count("USR_ID = 55"), 0);
  EXPECT_TRUE(env.logFiles().empty());  // nothing was refused

  EXPECT_FALSE(dml.Delete(missing));
  EXPECT_EQ(dml.MessageResult(), "");
  ASSERT_TRUE(dml.Delete(v));
  EXPECT_EQ(dml.MessageResult(), "Registro Excluido com Sucesso!");
  EXPECT_EQ(count("1 = 1"), 0);
}

TEST_F(DmlUsersTest, SelectCopiesTheRowOrLeavesTheHolderAlone) {
  TOrvDMLUsersValues v;
  v.SetUSR_ID(10);
  ASSERT_TRUE(dml.Select(v));
  EXPECT_EQ(v.USR_NAME(), "ANA");
  EXPECT_EQ(v.USR_PWS(), "h1");
  EXPECT_TRUE(v.USR_ACTIVE());

  auto missing = user(77, "KEEP");
  EXPECT_FALSE(dml.Select(missing));
  EXPECT_EQ(dml.MessageResult(), "Registro Não Encontrado!");
  EXPECT_EQ(missing.USR_NAME(), "KEEP");
  EXPECT_EQ(missing.USR_ID(), 77);
}

// A select the database refuses gives the database's own words with its
// kind, as a refused write does: an operator reads why, not "Erro não informado".
TEST_F(DmlUsersTest, ARefusedSelectKeepsTheDatabasesText) {
  env.main().run("alter table USERS drop USR_PWS");
  TOrvDMLUsersValues v;
  v.SetUSR_ID(10);
  EXPECT_FALSE(dml.Select(v));
  EXPECT_NE(dml.FailureText().find("USR_PWS"), std::string::npos) << dml.FailureText();
}

TEST_F(DmlUsersTest, ValuesAreCutToTheirColumnsAndQuotesStayData) {
  auto v = user(-1, std::string(70, 'N'));
  v.SetUSR_LOGIN("o'neil'); delete from USERS; --");
  ASSERT_TRUE(dml.Insert(v, false));
  EXPECT_EQ(v.USR_NAME(), std::string(60, 'N'));
  EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select USR_LOGIN from USERS where USR_ID = " + std::to_string(v.USR_ID())),
            "o'neil'); delete from USERS; --");
  EXPECT_EQ(count("1 = 1"), 2);
}

// A commit the database refuses: a database trigger fails it when the
// transaction wrote a user named "COMMIT FAILS".
const std::string kFailingCommitScript = kDmlUsersScript + R"(
create exception E_COMMIT 'commit refused';
set term ^ ;
create trigger TR_COMMIT on transaction commit as
begin
  if (exists(select 1 from USERS where USR_NAME = 'COMMIT FAILS')) then exception E_COMMIT;
end^
set term ; ^
)";

TEST(DmlUsersCommit, AFailedCommitIsNoSuccess) {
  DomainTestEnv env{kFailingCommitScript};
  TOrvDMLUsers dml;
  TOrvDMLUsersValues v;
  v.SetUSR_ID(-1);
  v.SetUSR_NAME("COMMIT FAILS");
  EXPECT_FALSE(dml.Insert(v, false));
  EXPECT_EQ(dml.MessageResult(), "");
  EXPECT_EQ(dml.Sequence(), -1);
  EXPECT_EQ(v.USR_ID(), -1);
  EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*) from USERS"), 1);
  const auto logs = env.logFiles();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(env.readLog(logs[0]).find("commit refused"), std::string::npos);
}

}  // namespace
}  // namespace orv
