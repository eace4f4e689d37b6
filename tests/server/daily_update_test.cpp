#include "daily_update.h"

#include <gtest/gtest.h>

#include "domain_test_env.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "tables/test_schema.h"
#include "child_process.h"

namespace orv {
namespace {

// ATUALIZA and the stand-in procedure that records each call's branch.
std::string fixture() {
  return std::string(test::FindTableSchema("ATUALIZA")->ddl) + std::string(test::ddl::kAtualizaProdutoPromocao);
}

// "Today" is the database's: the service's clock, years ahead here, counts for nothing.
TEST(DailyUpdate, RunsTheProcedureOnlyWhileRow100IsBeforeTheDatabasesToday) {
  struct Case {
    const char* row;  // the insert of row 100, or none
    bool runs;
  };
  const Case cases[] = {
      {nullptr, true},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, null)", true},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, 'YESTERDAY')", true},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, 'TODAY')", false},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, cast('TODAY' as date) + 0.3541666)", false},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, 'TOMORROW')", false},
      {"insert into ATUALIZA (CODIGO, DATA) values (101, 'YESTERDAY')", true},
  };
  test::FixedClock clock(EncodeDateTime(2031, 3, 15, 10, 0, 0));
  for (const auto& c : cases) {
    test::DomainTestEnv env(fixture(), false);
    if (c.row) env.main().run(std::string(c.row) + ";");
    TOrvDAOAdmDailyUpdates dao;
    dao.DailyUpdates(3);
    EXPECT_EQ(test::DomainTestEnv::queryInt(env.main(), "select count(*) from FX_ATUALIZA_PRODUTO_PROMOCAO"), c.runs ? 1 : 0)
        << (c.row ? c.row : "no row");
    if (c.runs) {
      EXPECT_EQ(test::DomainTestEnv::queryInt(env.main(), "select FILIAL from FX_ATUALIZA_PRODUTO_PROMOCAO"), 3);
    }
  }
}

// Where the procedure does not move row 100 on (or there is none), it runs
// once a day of the database's clock, not every minute, and the log says so once.
TEST(DailyUpdate, ARow100ThatDoesNotMoveRunsTheProcedureOnceADay) {
  for (const char* row : {static_cast<const char*>(nullptr), "insert into ATUALIZA (CODIGO, DATA) values (100, 'YESTERDAY')"}) {
    SCOPED_TRACE(row ? row : "no row");
    test::DomainTestEnv env(fixture(), false);
    if (row) env.main().run(std::string(row) + ";");
    for (int tick = 0; tick < 3; ++tick) TOrvDAOAdmDailyUpdates().DailyUpdates(3);
    EXPECT_EQ(test::DomainTestEnv::queryInt(env.main(), "select count(*) from FX_ATUALIZA_PRODUTO_PROMOCAO"), 1);
    if (!row) {  // said once a process
      const std::string log = test::ReadTextFile(env.appFolder() + "LogOrvAdm.txt");
      EXPECT_NE(log.find("sem a linha 100 em ATUALIZA: P_ATUALIZA_PRODUTO_PROMOCAO(3) executado uma vez por dia"),
                std::string::npos)
          << log;
    }
  }
}

// What ran today is kept in the database, written with the run: the service
// started again that day (a process that has not run it: here its parameters
// name the same database another way) does not run the procedure a second
// time; the next day it runs again.
TEST(DailyUpdate, TheDailyUpdateRunsOnceADayAcrossRestarts) {
  test::DomainTestEnv env(fixture() + std::string(test::ddl::kServiceTables), false);
  env.main().run("insert into ATUALIZA (CODIGO, DATA) values (100, 'YESTERDAY');");  // the procedure leaves it
  const auto runs = [&] {
    return test::DomainTestEnv::queryInt(env.main(), "select count(*) from FX_ATUALIZA_PRODUTO_PROMOCAO");
  };
  TOrvDAOAdmDailyUpdates().DailyUpdates(3);
  ASSERT_EQ(runs(), 1);
  const auto started = [&](const std::string& folder) {
    fb::ConnectionParams params = env.main().params();
    const auto slash = params.database.rfind('/');
    params.database.insert(slash, folder);
    test::DomainTestEnv::writeParamFile(env.configFile("OrvMainDB.cfg"), params);
    env.restartManager();
  };
  started("/.");
  TOrvDAOAdmDailyUpdates().DailyUpdates(3);
  EXPECT_EQ(runs(), 1);
  env.main().run("update ORV_TAREFAS_DIARIAS set DIA = DIA - 1;");  // the next day
  started("/./.");
  TOrvDAOAdmDailyUpdates().DailyUpdates(3);
  EXPECT_EQ(runs(), 2);
}

// The database's clock ran a day ahead once, and the day recorded is
// tomorrow: with the clock set right, today's run is made, the log names the
// clock fault, and the day recorded is today (one run that day).
TEST(DailyUpdate, ADayRecordedAfterTodayIsAClockFaultAndTodaysRunIsMade) {
  test::DomainTestEnv env(fixture() + std::string(test::ddl::kServiceTables), false);
  env.main().run(
      "insert into ATUALIZA (CODIGO, DATA) values (100, 'YESTERDAY');"
      "insert into ORV_TAREFAS_DIARIAS (TAREFA, DIA) values ('P_ATUALIZA_PRODUTO_PROMOCAO(3)', 'TOMORROW');");
  const auto runs = [&] {
    return test::DomainTestEnv::queryInt(env.main(), "select count(*) from FX_ATUALIZA_PRODUTO_PROMOCAO");
  };
  TOrvDAOAdmDailyUpdates().DailyUpdates(3);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(test::DomainTestEnv::queryInt(env.main(),
                                          "select count(*) from ORV_TAREFAS_DIARIAS where DIA = cast('TODAY' as date)"),
            1);
  const std::string log = test::ReadTextFile(env.appFolder() + "LogOrvAdm.txt");
  EXPECT_NE(log.find("Atualização diária dos preços promocionais (filial 3): o dia registrado em "
                     "ORV_TAREFAS_DIARIAS ("),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("o relógio do banco estava adiantado quando foi gravado; executada a atualização de hoje"),
            std::string::npos)
      << log;
  TOrvDAOAdmDailyUpdates().DailyUpdates(3);
  EXPECT_EQ(runs(), 1);
}

// The procedure's failure and a failed read each leave a line naming the job and the cause.
TEST(DailyUpdate, AFailureIsNamedWithTheJobAndItsCauseInTheServiceLog) {
  {
    test::DomainTestEnv env(test::FindTableSchema("ATUALIZA")->ddl, false);  // no procedure
    TOrvDAOAdmDailyUpdates dao;
    dao.DailyUpdates(3);
    const std::string log = test::ReadTextFile(env.appFolder() + "LogOrvAdm.txt");
    EXPECT_NE(log.find("Atualização diária dos preços promocionais (filial 3): P_ATUALIZA_PRODUTO_PROMOCAO(3) "
                       "falhou: Objeto não Existente"),
              std::string::npos)
        << log;
  }
  {
    test::DomainTestEnv env("create table OTHER (X integer);", false);
    TOrvDAOAdmDailyUpdates dao;
    EXPECT_THROW(dao.DailyUpdates(1), std::exception);
    const std::string log = test::ReadTextFile(env.appFolder() + "LogOrvAdm.txt");
    EXPECT_NE(log.find("Atualização diária dos preços promocionais (filial 1): a data da última atualização "
                       "(ATUALIZA 100) não foi lida: "),
              std::string::npos)
        << log;
  }
}

TEST(DailyUpdate, AFailingReadEndsTheTick) {
  test::DomainTestEnv env("create table OTHER (X integer);", false);
  TOrvDAOAdmDailyUpdates dao;
  EXPECT_THROW(dao.DailyUpdates(1), std::exception);
}

}  // namespace
}  // namespace orv
