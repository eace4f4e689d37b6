// The lookups a scan is tested against: an order item's shipping balance per
// size (cancellations and pending pledges subtracted), the physical stock per
// size, the serial lookup and the order's remaining quantity.
#include <gtest/gtest.h>

#include "db_query_base.h"
#include "domain_test_env.h"
#include "orv_connection.h"
#include "database_manager.h"
#include "qry_shipping.h"
#include "shipping_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

class ShippingQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override { env.main().run(test::ShippingSampleRows()); }

  DomainTestEnv env{test::ShippingFixtureScript()};
  std::unique_ptr<TOrvConnection> conn = TOrvDatabaseManager::NewConnectionMain();
};

// Order 100 after some shipping: CAMISA P 2 ordered, 0.5 cancelled, one
// pledge pending and one registered; M shipped; BONE shipped on its first
// line, a second line of 1, one pledge of the product without sizes.
const char* const kShipped = R"(
update EXPEDICAO set QTDE = 1, GD02 = 1 where PRODUTO = 'P100-1';
update EXPEDICAO set QTDE = 2 where PRODUTO = 'P100-2';
insert into FX_EXPEDICAO_PPCP_CANC (PED_CORP, PEDIDO, PRODUTO, QTDE, GD01) values ('P100-1', 100, 'CAMISA', 0.5, 0.5);
insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, EXPEDICAO, CODIGO_PEDIDO, POSICAO, QUANTIDADE, REGISTRADO) values (1, 'P100-1', 100, 1, 1, 0);
insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, EXPEDICAO, CODIGO_PEDIDO, POSICAO, QUANTIDADE, REGISTRADO) values (2, 'P100-1', 100, 1, 1, 1);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P100-7', 100, 'BONE', 1, 7, 5);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P100-7', 100, 0);
insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, EXPEDICAO, CODIGO_PEDIDO, POSICAO, QUANTIDADE, REGISTRADO) values (3, 'P100-7', 100, 0, 0.25, 0);
)";

TEST_F(ShippingQueriesTest, BalanceOfAnItemPerSize) {
  env.main().run(kShipped);
  struct Case {
    const char* product;
    std::int32_t position;
    const char* item;  // empty: no row
    double balance;
  };
  const Case cases[] = {
      {"CAMISA", 1, "P100-1", 0.5},    // 2 - 0 shipped - 0.5 cancelled - 1 pending pledge
      {"CAMISA", 2, "", 0},            // 1 ordered, 1 shipped
      {"CAMISA", 0, "P100-1", 1.5},    // the whole: 3 - 1 - 0.5; pledges of sizes do not count here
      {"BONE", 999, "P100-7", 0.75},   // first line done; the pledge stored at 0 counts for 999
      {"BONE", 0, "P100-7", 0.75},
      {"AVULSO", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.position));
    auto qry = TOrvDBQueryBase::Create<TOrvQryShippingItemBalance>(*conn);
    qry->SetCODIGO_PEDIDO(100);
    qry->SetCODIGO_PRODUTO(c.product);
    qry->SetPosicaoGrade(c.position);
    EXPECT_EQ(qry->Open(), *c.item != 0) << qry->MessageResult();
    EXPECT_TRUE(qry->MessageResult().empty()) << qry->MessageResult();
    EXPECT_EQ(qry->GetPEDIDO_ITEM_ID(), c.item);
    EXPECT_DOUBLE_EQ(qry->GetQUANTIDADE(), c.balance);
  }
}

TEST_F(ShippingQueriesTest, StockPerSizeSerialLookupAndRemainingQuantity) {
  env.main().run(kShipped);
  for (const auto& [position, stock] : {std::pair{1, 5.0}, {2, 0.0}, {0, 5.0}, {999, 5.0}}) {
    auto qry = TOrvDBQueryBase::Create<TOrvQryItemInventoryByPos>(*conn);
    qry->SetCODIGO_PRODUTO("CAMISA");
    qry->SetCODIGO_FILIAL(1);
    qry->SetPosicaoGrade(position);
    EXPECT_TRUE(qry->Open()) << position;
    EXPECT_DOUBLE_EQ(qry->GetESTOQUE_FISICO(), stock) << position;
  }

  auto serial = TOrvDBQueryBase::Create<TOrvQrySerialCodeByID>(*conn);
  serial->SetCODIGO_SERIAL("7890000000017002");
  ASSERT_TRUE(serial->Open());
  EXPECT_EQ(serial->GetCODIGO_PEDIDO(), 99);
  serial->SetCODIGO_SERIAL("  ");
  EXPECT_FALSE(serial->Open());
  EXPECT_EQ(serial->GetCODIGO_SERIAL(), "");

  auto total = TOrvDBQueryBase::Create<TOrvQryTotalExpedition>(*conn);
  total->SetCODIGO_PEDIDO(100);
  ASSERT_TRUE(total->Open());
  // ordered 3 + 2 + 1 + 1 + 1 + 1, shipped 3, cancelled 0.5
  EXPECT_EQ(total->GetTITEM_PE(), 6);
  EXPECT_DOUBLE_EQ(total->GetTQTDE_DF(), 5.5);
  EXPECT_DOUBLE_EQ(total->GetVEPC_QTDE(), 0.5);
  total->SetCODIGO_PEDIDO(555);
  total->Open();
  EXPECT_DOUBLE_EQ(total->GetTQTDE_DF(), 0);
  EXPECT_DOUBLE_EQ(total->GetVEPC_QTDE(), 0);
}

}  // namespace
}  // namespace orv
