#include "orv_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "database_manager.h"
#include "orv_command.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "tcp_test_listener.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

const std::string kMainScript = ddl::Script({ddl::kMessages, ddl::kMessagesTranslation}) + R"(
create table P (ID integer not null primary key);
create table C (ID integer not null primary key, P_ID integer references P(ID));
create exception E_QUOTE 'Registro d''água bloqueado';
insert into P values (1);
insert into P values (2);
)";

class FixedClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return at; }
  void sleepFor(std::chrono::milliseconds d) const override { at += d; }
  mutable std::chrono::system_clock::time_point at{std::chrono::seconds(1738333501)};
};

// Runs a statement that fails and hands the failure to HandleException.
class Probe : public TOrvDatabase {
 public:
  void Run(const std::string& sql) {
    auto conn = TOrvDatabaseManager::NewConnectionMain();
    try {
      if (sql.rfind("select", 0) == 0) {
        TOrvQuery q(*conn);
        q.Open(sql);
      } else {
        TOrvCommand c(*conn);
        c.CommandText() = {sql};
        c.Execute();
      }
      ADD_FAILURE() << "did not fail: " << sql;
    } catch (...) {
      HandleException(std::current_exception());
    }
  }
  using TOrvDatabase::HandleException;
};

class MessagesTest : public ::testing::Test {
 protected:
  explicit MessagesTest(bool withUsers = true, const std::string& script = kMainScript)
      : env(script, withUsers, ddl::kMessages) {
    SetClock(&clock);
  }
  ~MessagesTest() override { SetClock(nullptr); }

  // Rows recorded in the users database, after the background work ended.
  long long recorded(const std::string& where = "1 = 1") {
    DomainTestEnv::drainBackground();
    return DomainTestEnv::queryInt(*env.users(), "select count(*) from MESSAGES where " + where);
  }
  std::string logName() const {
    const DateTimeParts p = DecodeDateTime(Now());
    char buf[64];
    std::snprintf(buf, sizeof buf, "LogDB_%04d%02d%02d.txt", p.year, p.month, p.day);
    return buf;
  }
  // The start of an entry written now.
  std::string entryTime() const {
    const DateTimeParts p = DecodeDateTime(Now());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d ", p.hour, p.minute, p.second);
    return buf;
  }

  FixedClock clock;
  DomainTestEnv env;
  Probe probe;
};

TEST_F(MessagesTest, ATranslatedItemIsShownAndOnlyTheOthersAreRecorded) {
  const std::string code = MessageCodeOf("Table unknown");
  ExecuteSQL("insert into MESSAGES values ('" + code + "', 335544580, 2, 'Table unknown')");
  ExecuteSQL("insert into MESSAGES_TRANSLATION values ('" + code + "', 1, '  Tabela desconhecida ')");
  // another language, and a text whose MESSAGES row has another error code, are not used
  ExecuteSQL("insert into MESSAGES_TRANSLATION values ('" + code + "', 2, 'Unknown table')");
  const std::string dsql = MessageCodeOf("Dynamic SQL Error");
  ExecuteSQL("insert into MESSAGES values ('" + dsql + "', 1, 0, 'Dynamic SQL Error')");
  ExecuteSQL("insert into MESSAGES_TRANSLATION values ('" + dsql + "', 1, 'Erro de SQL')");

  probe.Run("select * from NO_SUCH_TABLE");
  EXPECT_EQ(probe.MessageResult(), "Tabela desconhecida");
  // "Dynamic SQL Error", "SQL error code = -204", "NO_SUCH_TABLE", "At line 1, column 15"
  EXPECT_EQ(recorded(), 4);
  EXPECT_EQ(recorded("MSG_CODE = '" + code + "'"), 0);
  EXPECT_EQ(recorded("MSG_CODE = '" + MessageCodeOf("NO_SUCH_TABLE") + "' and MSG_LEVEL = 3"), 1);
  ASSERT_EQ(env.logFiles(), std::vector<std::string>{logName()});
  EXPECT_EQ(env.readLog(logName()).rfind(entryTime() + "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n", 0),
            0u);
}

TEST_F(MessagesTest, AnUntranslatedTextIsRecordedUnderItsDigestWithItsQuoteIntact) {
  probe.Run("execute block as begin exception E_QUOTE; end");
  EXPECT_EQ(probe.MessageResult(), "Erro não informado");
  const std::string text = "Registro d'água bloqueado";
  const std::string where = "MSG_CODE = '" + MessageCodeOf(text) + "'";
  ASSERT_EQ(recorded(where), 1);
  EXPECT_EQ(DomainTestEnv::queryText(*env.users(), "select MSG_DESCRIPTION from MESSAGES where " + where), text);
  EXPECT_EQ(DomainTestEnv::queryInt(*env.users(), "select MSG_TYPE from MESSAGES where " + where), 335544382);
  EXPECT_EQ(DomainTestEnv::queryInt(*env.users(), "select MSG_LEVEL from MESSAGES where " + where), 2);

  // the same text again updates its row in place
  probe.Run("execute block as begin exception E_QUOTE; end");
  EXPECT_EQ(recorded(where), 1);
}

TEST_F(MessagesTest, UntranslatedFailuresGiveTheFixedTextOfTheirKind) {
  const struct {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"insert into P values (1)", "Registro Duplicado"},
      {"insert into C values (1, 99)", "Registro com movimentação e/ou não cadastrado"},
      {"delete from P where ID = 2", "Registro com movimentação e/ou não cadastrado"},  // C refers to it
      {"select * from NO_SUCH_TABLE", "Objeto não Existente"},
      {"select NO_SUCH_COLUMN from P", "Objeto não Existente"},
      {"select (select ID from P) from RDB$DATABASE", ""},  // too many rows
      {"select * from P where", "Erro não informado"},
  };
  ExecuteSQL("insert into C values (5, 2)");
  for (const auto& c : cases) {
    probe.SetMessageResult("earlier");
    probe.Run(c.sql);
    EXPECT_EQ(probe.MessageResult(), c.expected) << c.sql;
  }
}

TEST_F(MessagesTest, ErrorsOfOneDayShareTheirLogFileWhichOthersCannotRead) {
  probe.Run("insert into P values (1)");
  const std::string first = entryTime();
  // a lasting error, once a second, grows the one file
  for (int i = 0; i < 20; ++i) {
    clock.at += std::chrono::seconds(1);
    probe.Run("insert into P values (2)");
  }
  ASSERT_EQ(env.logFiles(), std::vector<std::string>{logName()});
  const std::string log = env.readLog(logName());
  EXPECT_EQ(log.rfind(first, 0), 0u);
  EXPECT_NE(log.find("(\"ID\" = 1)"), std::string::npos);
  EXPECT_NE(log.find("\n" + entryTime() + "violation of PRIMARY or UNIQUE KEY constraint"), std::string::npos) << log;
  struct stat st{};
  ASSERT_EQ(::stat((env.appFolder() + "Logs/" + logName()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  clock.at += std::chrono::hours(24);
  probe.Run("insert into P values (1)");
  EXPECT_EQ(env.logFiles().size(), 2u);
}

TEST_F(MessagesTest, AFailureThatIsNotTheDatabasesGetsTheGeneralText) {
  probe.HandleException(std::make_exception_ptr(std::runtime_error("conversion failed")));
  EXPECT_EQ(probe.MessageResult(), "Erro não informado");
  EXPECT_EQ(env.readLog(logName()), entryTime() + "conversion failed\n");
  EXPECT_EQ(recorded(), 0);
}

TEST_F(MessagesTest, WithTheServerDownAReportMakesOneLookupAndOneRecordingConnection) {
  // a failure of several lines, taken while the database was still there
  std::exception_ptr failure;
  try {
    auto conn = TOrvDatabaseManager::NewConnectionMain();
    TOrvQuery q(*conn);
    q.Open("select * from NO_SUCH_TABLE");
  } catch (const fb::FbError& e) {
    failure = std::current_exception();
    ASSERT_GE(ErrorItemsOf(e).size(), 3u);
  }
  ASSERT_TRUE(failure);

  // now every connection reaches a port where no server answers
  test::TcpTestListener down(test::TcpTestListener::Mode::CloseAtOnce);
  fb::ConnectionParams gone = env.main().params();
  gone.database = "127.0.0.1/" + std::to_string(down.port()) + ":/nowhere.fdb";
  DomainTestEnv::writeParamFile(env.configFile("OrvUsersDB.cfg"), gone);
  env.restartManager();
  DomainTestEnv::writeParamFile(env.configFile("OrvMainDB.cfg"), gone);

  probe.HandleException(failure);
  EXPECT_EQ(probe.MessageResult(), "Objeto não Existente");
  EXPECT_EQ(down.accepted(), 1);  // the lookup
  DomainTestEnv::drainBackground();
  EXPECT_EQ(down.accepted(), 2);  // and the recording of every line
}

class MessagesWithoutUsersTest : public MessagesTest {
 protected:
  MessagesWithoutUsersTest() : MessagesTest(false) {}
};

TEST_F(MessagesWithoutUsersTest, NothingIsLookedUpOrRecorded) {
  const std::string code = MessageCodeOf("Table unknown");
  ExecuteSQL("insert into MESSAGES values ('" + code + "', 335544580, 2, 'Table unknown')");
  ExecuteSQL("insert into MESSAGES_TRANSLATION values ('" + code + "', 1, 'Tabela desconhecida')");
  probe.Run("select * from NO_SUCH_TABLE");
  EXPECT_EQ(probe.MessageResult(), "Objeto não Existente");
  DomainTestEnv::drainBackground();
  EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*) from MESSAGES"), 1);
  EXPECT_EQ(env.logFiles().size(), 1u);
}

class MessagesWithoutTablesTest : public MessagesTest {
 protected:
  MessagesWithoutTablesTest() : MessagesTest(true, "create table P (ID integer not null primary key);") {}
};

TEST_F(MessagesWithoutTablesTest, AFailingLookupCountsAsNoTranslation) {
  probe.Run("select * from NO_SUCH_TABLE");
  EXPECT_EQ(probe.MessageResult(), "Objeto não Existente");
  EXPECT_EQ(recorded(), 5);
}

}  // namespace
}  // namespace orv
