/*
 * Tests the order operations of TOrvDAOAdmSalesOrder that other work builds on: the salesman
 * restriction of a user, an order's branch, status rows, invoice marks, classification lists and
 * the pledge check of a bar code. Two fixtures do this, each with its own DomainTestEnv, whose
 * rows are seeded through env.main() in SetUp. The object under test is called through a probe
 * subclass, and what it wrote is read back through env.main(), not through the object. GoogleTest
 * builds the fixture anew for each test, so the current user, the clock and the objects start
 * fresh.
 */
#include <gtest/gtest.h>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "order_fixtures.h"
#include "order_test_data.h"

namespace orv {
namespace {

using test::DomainTestEnv;
using test::Filter;

// The shared operations are the object's own; this opens them to the test.
class SalesOrderProbe : public TOrvDAOAdmSalesOrder {
 public:
  using TOrvDAOAdmSalesOrder::GetOrderCompanyID;
  using TOrvDAOAdmSalesOrder::GetUserSalesManFilter;
  using TOrvDAOAdmSalesOrder::SaveOrderStatus;
  using TOrvDAOAdmSalesOrder::Connection;
};

class SalesOrderSharedTest : public ::testing::Test {
 protected:
  // The rows are uneven on purpose. The two invoices differ only in ENVIRONMENT, so a mark that
  // ignored it would hit both; the padded ORC1 and the null description of ORC2 show the trimming
  // and the null handling of the lists.
  void SetUp() override {
    env.main().run(test::kOrderUserRows + R"(
insert into PEDIDO (CODIGO, FILIAL) values (500, 2);
insert into INTEGRACAO_FATURAS (FILIAL, ENVIRONMENT, CODIGO_FATURA) values (1, 2, 30);
insert into INTEGRACAO_FATURAS (FILIAL, ENVIRONMENT, CODIGO_FATURA) values (1, 3, 30);
insert into CLASS_DIVERSOS (CODIGO, DESCRICAO, TIPO, MOVIMENTO) values (' ORC1 ', ' ORCAMENTO ', 'ORC', 'S');
insert into CLASS_DIVERSOS (CODIGO, DESCRICAO, TIPO, MOVIMENTO) values ('ORC2', null, 'ORC', 'N');
insert into CLASS_DIVERSOS (CODIGO, DESCRICAO, TIPO, MOVIMENTO) values ('PED1', 'PEDIDO', 'PED', 'S');
)");
  }

  std::string text(const std::string& sql) { return DomainTestEnv::queryText(env.main(), sql); }
  long long count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }

  // Members are built in this order and destroyed in reverse, so the clock and the database are
  // there before dao and outlive it.
  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 20, 30)};
  DomainTestEnv env{test::OrderFixtureScript()};
  SalesOrderProbe dao;
};

TEST_F(SalesOrderSharedTest, TheSalesmanRestrictionOfTheCurrentUser) {
  const struct {
    std::int64_t user;
    std::int32_t salesMan;
    bool all;
  } cases[] = {{1, 0, true}, {2, 12, false}, {3, 0, false}, {99, 0, false}, {-1, 0, false}};
  for (const auto& c : cases) {
    dao.SetUserCurrentID(c.user);
    // No case expects -1, so a call that left its outputs untouched would fail every case.
    std::int32_t salesMan = -1;
    bool all = true;
    dao.GetUserSalesManFilter(salesMan, all);
    EXPECT_EQ(salesMan, c.salesMan) << c.user;
    EXPECT_EQ(all, c.all) << c.user;
  }
}

TEST_F(SalesOrderSharedTest, ARefusedUserReadThrowsRatherThanLiftingTheRestriction) {
  // With the column gone the read of user 2 fails. The error must reach the caller, since a
  // default answer could show him other salesmen's orders.
  env.main().run("alter table USUARIOS drop VISUALIZAR_OUTROS;");
  dao.SetUserCurrentID(2);
  std::int32_t salesMan = 0;
  bool all = false;
  EXPECT_THROW(dao.GetUserSalesManFilter(salesMan, all), EOrvSelectError);
}

TEST_F(SalesOrderSharedTest, TheBranchOfAnOrder) {
  EXPECT_EQ(dao.GetOrderCompanyID(500), 2);
  // Order 501 has no row, so 0 stands for no branch found.
  EXPECT_EQ(dao.GetOrderCompanyID(501), 0);
  EXPECT_EQ(dao.GetOrderCompanyID(0), 0);
}

TEST_F(SalesOrderSharedTest, AStatusIsKeptOncePerOrderWithTheLatestTimeAndUser) {
  dao.SaveOrderStatus(500, 3, "7 - CONFERENTE");
  clock.set(EncodeDateTime(2025, 3, 15, 8, 0, 0));
  dao.SetUserCurrentID(2);
  // The same order and status as the first call, so its row is rewritten with the new time; the
  // empty name is filled from the current user, giving "2 - JOAO".
  dao.SaveOrderStatus(500, 3, "");
  dao.SaveOrderStatus(500, 2, "O'BRIEN");
  dao.SaveOrderStatus(0, 3, "X");
  // Four calls leave two rows, for statuses 3 and 2; order 0 writes none.
  EXPECT_EQ(count("select count(*) from PEDIDOS_STATUS"), 2);
  EXPECT_EQ(text("select DESCRICAO || '|' || USUARIO || '|' || DATA from PEDIDOS_STATUS where CODIGO_STATUS = 3"),
            "EXPEDICAO CONCLUÍDA|2 - JOAO|15-MAR-2025 8:00:00.0000");
  EXPECT_EQ(text("select DESCRICAO || '|' || USUARIO from PEDIDOS_STATUS where CODIGO_STATUS = 2"),
            "PEDIDO CONCLUÍDO|O'BRIEN");
}

TEST_F(SalesOrderSharedTest, AStatusJoinsTheTransactionOpenOnTheObjectsConnection) {
  dao.Connection().StartTransaction();
  dao.SaveOrderStatus(500, 3, "7 - CONFERENTE");
  // Were the status committed on its own or written on another connection, its row would outlast
  // this rollback.
  dao.Connection().Rollback();
  EXPECT_EQ(count("select count(*) from PEDIDOS_STATUS"), 0);
}

TEST_F(SalesOrderSharedTest, AnInvoiceIsMarkedOnlyWithAllThreeKeys) {
  // Each of these three calls has one key at zero and must leave both rows unmarked, rather than
  // treat zero as any value.
  dao.SetSyncFatura(1, 0, 30);
  dao.SetSyncFatura(0, 2, 30);
  dao.SetSyncFatura(1, 2, 0);
  EXPECT_EQ(count("select count(*) from INTEGRACAO_FATURAS where SYNC = 1"), 0);
  dao.SetSyncFatura(1, 2, 30);
  EXPECT_EQ(count("select count(*) from INTEGRACAO_FATURAS where SYNC = 1"), 1);
  // The helper returns the first integer of a query, here the ENVIRONMENT of the one marked row
  // and not a count.
  EXPECT_EQ(count("select ENVIRONMENT from INTEGRACAO_FATURAS where SYNC = 1"), 2);
}

TEST_F(SalesOrderSharedTest, ClassificationsOfQuotesAndOrders) {
  EXPECT_EQ(json::Write(json::Value(dao.GetBudgetRatings({}))),
            R"([{"codigoClassifica":"ORC1","descricaoClassifica":"ORCAMENTO"},)"
            R"({"codigoClassifica":"ORC2","descricaoClassifica":""}])");
  // A blank movement type filters nothing, the same as no filter at all.
  EXPECT_EQ(json::Write(json::Value(dao.GetBudgetRatings(Filter(R"({"tipoMovimento": " "})")))),
            json::Write(json::Value(dao.GetBudgetRatings({}))));
  EXPECT_EQ(json::Write(json::Value(dao.GetBudgetRatings(Filter(R"({"tipoMovimento": "N"})")))),
            R"([{"codigoClassifica":"ORC2","descricaoClassifica":""}])");
  EXPECT_EQ(json::Write(json::Value(dao.GetOrderRatings({}))),
            R"([{"codigoClassifica":"PED1","descricaoClassifica":"PEDIDO"}])");
  // PED1 has movement 'S', so 'N' gives an empty list.
  EXPECT_TRUE(dao.GetOrderRatings(Filter(R"({"tipoMovimento": "N"})")).empty());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

class PledgeProbe : public TOrvDAOAdmSalesOrder {
 public:
  using TOrvDAOAdmSalesOrder::CheckBarCodePledge;
};

class BarCodePledgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two pledges differ in their user, 7 and 0; only the one with a real user blocks its bar
    // code.
    env.main().run(R"(
insert into FX_EXPEDICAO_EMPENHO values ('500-1', 500, '7890001', 7, ' MARIA ', '05.03.2025 14:07:00');
insert into FX_EXPEDICAO_EMPENHO values ('500-2', 500, '7890002', 0, 'SISTEMA', '05.03.2025 14:08:00');
)");
  }

  DomainTestEnv env{test::OrderFixtureScript() + std::string(test::ddl::kOrdersPledgeView)};
  PledgeProbe dao;
};

TEST_F(BarCodePledgeTest, ABarCodeAUserPledgedIsRefused) {
  // False means refused, with the reason in MessageResult: the seconds are dropped, 14:07:00
  // becoming 14:07, and the padded name is trimmed.
  EXPECT_FALSE(dao.CheckBarCodePledge(500, "500-1", "7890001"));
  EXPECT_EQ(dao.MessageResult(),
            "Código de Barras \"7890001\" já registrado em 05/03/2025 14:07 por 7-MARIA no Empenho/Separação do "
            "Pedido Nº: 500");
  EXPECT_FALSE(dao.CheckBarCodePledge(0, "", "7890001"));  // any order, any item
}

TEST_F(BarCodePledgeTest, WhatDoesNotBlock) {
  const struct {
    std::int32_t order;
    const char* item;
    const char* barCode;
  } cases[] = {
      {500, "500-1", "   "},      // blank: nothing is read
      {500, "500-2", "7890002"},  // pledged by user 0
      {500, "500-9", "7890001"},  // another item
      {501, "", "7890001"},       // another order
      {500, "500-1", "7890009"},  // not pledged
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(dao.CheckBarCodePledge(c.order, c.item, c.barCode)) << c.barCode;
  }
}

}  // namespace
}  // namespace orv
