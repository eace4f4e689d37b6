#include "daily_update.h"

#include <gtest/gtest.h>

#include "domain_test_env.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv {
namespace {

// ATUALIZA and the stand-in procedure that records each call's branch.
std::string fixture() {
  return std::string(test::FindTableSchema("ATUALIZA")->ddl) + std::string(test::ddl::kAtualizaProdutoPromocao);
}

TEST(DailyUpdate, RunsTheProcedureOnlyWhileRow100IsBeforeToday) {
  struct Case {
    const char* row;  // the insert of row 100, or none
    bool runs;
  };
  const Case cases[] = {
      {nullptr, true},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, null)", true},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, '14.03.2026')", true},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, '15.03.2026')", false},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, '15.03.2026 08:30:00')", false},
      {"insert into ATUALIZA (CODIGO, DATA) values (100, '16.03.2026')", false},
      {"insert into ATUALIZA (CODIGO, DATA) values (101, '14.03.2026')", true},
  };
  test::FixedClock clock(EncodeDateTime(2026, 3, 15, 10, 0, 0));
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

TEST(DailyUpdate, AFailingReadEndsTheTick) {
  test::DomainTestEnv env("create table OTHER (X integer);", false);
  TOrvDAOAdmDailyUpdates dao;
  EXPECT_THROW(dao.DailyUpdates(1), std::exception);
}

}  // namespace
}  // namespace orv
