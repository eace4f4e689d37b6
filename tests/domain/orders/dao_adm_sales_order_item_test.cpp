#include "dao_adm_sales_order_item.h"

#include <gtest/gtest.h>

#include "database_manager.h"
#include "dml_orc_corp.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "quote_fixtures.h"
#include "quote_test_data.h"

namespace orv {
namespace {

using test::AddItem;
using test::DomainTestEnv;

TEST(RoundCentsHalfEven, AnExactHalfCentGoesToTheEvenCent) {
  const struct {
    double value, rounded;
  } cases[] = {{10.125, 10.12}, {10.375, 10.38}, {0.005, 0.0}, {2.5 / 100, 0.02}, {5.126, 5.13},
               {5.124, 5.12},   {-1.125, -1.12}, {7, 7}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundCentsHalfEven(c.value), c.rounded) << c.value;
}

class SalesOrderItemTest : public ::testing::Test {
 protected:
  void SetUp() override { env.main().run(test::kCatalogueRows); }

  // Writes the order's items into quote 77 in one transaction.
  void Write(TOrvModelSalesOrder& order, std::int32_t priceList = 0, bool updatePrice = true) {
    auto conn = TOrvDatabaseManager::NewConnectionMain();
    conn->StartTransaction();
    TOrvDAOAdmSalesOrderItem writer(*conn);
    writer.SetCompanyID(2);
    writer.SetSalesManID(5);
    writer.SetPriceListID(priceList);
    writer.SetUpdatePrice(updatePrice);
    writer.SetEnviromentID(2);
    for (const auto& item : order.Items) {
      item->SalesOrderID = 77;
      ASSERT_TRUE(writer.Insert(*item)) << writer.MessageResult();
    }
    conn->Commit();
  }

  TOrvDMLOrcCorpValues Row(const std::string& key) {
    TOrvDMLOrcCorpValues v;
    v.SetCODIGO(key);
    EXPECT_TRUE(TOrvDMLOrcCorp().Select(v)) << key;
    return v;
  }

  long long Rows() { return DomainTestEnv::queryInt(env.main(), "select count(*) from ORC_CORP"); }

  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 0, 0)};
  DomainTestEnv env{test::QuoteFixtureScript()};
  TOrvModelSalesOrder order;
};

TEST_F(SalesOrderItemTest, ANewRowTakesItsSizeProductAndOrderValues) {
  TOrvModelSalesOrderItem& item = AddItem(order, "CAM-01", 7, 3, 12.5);
  item.TotalItem = 40;
  item.TotalSalesValue = 37.5;
  item.PercDiscount = 6.25;
  Write(order);
  const auto row = Row("P77-CAM-01");
  EXPECT_EQ(row.GD(7), 3);
  for (int n = 1; n <= 30; ++n)
    if (n != 7) EXPECT_EQ(row.GD(n), 0) << n;
  EXPECT_EQ(row.SAIDA(), 3);
  EXPECT_EQ(row.VALOR(), 12.5);
  EXPECT_EQ(row.TOTAL_PRODUTO(), 37.5);
  EXPECT_EQ(row.PRODUTO(), "CAM-01");
  EXPECT_EQ(row.DESCRICAO(), "CAMISETA BASICA");
  EXPECT_EQ(row.UNIDADE(), "PC");
  EXPECT_EQ(row.CODIGO_UNI_MED(), "PC");
  EXPECT_EQ(row.COD_GRADE(), 4);
  EXPECT_EQ(row.CORES(), -1);
  EXPECT_EQ(row.PS(), "P");
  EXPECT_EQ(row.NOTA(), 77);
  EXPECT_EQ(row.EMISSAO(), EncodeDate(2025, 3, 14));
  EXPECT_EQ(row.FILIAL(), 2);
  EXPECT_EQ(row.VEND01(), 5);
  EXPECT_EQ(row.SEQ(), -1);
  EXPECT_EQ(row.SELECIONADO(), "S");
  EXPECT_EQ(row.TOTAL_PRODUTO_BRUTO(), 40);
  EXPECT_EQ(row.VLR_DESC(), 2.5);
  EXPECT_EQ(row.PER_DESC(), 6.25);
  EXPECT_EQ(row.LOG_EMISSAO(), 0);
}

TEST_F(SalesOrderItemTest, TheSameProductTwiceBecomesOneRow) {
  AddItem(order, "CAM-01", 2, 1.5, 10.5);
  AddItem(order, "CAM-01", 3, 2, 99);  // another size at another price
  AddItem(order, "CAM-01", 2, 1, 10.5);
  Write(order);
  EXPECT_EQ(Rows(), 1);
  const auto row = Row("P77-CAM-01");
  EXPECT_EQ(row.SAIDA(), 4.5);
  EXPECT_EQ(row.GD(2), 2.5);
  EXPECT_EQ(row.GD(3), 2);
  // every line's total counts; the price is what the total averages
  EXPECT_FLOAT_EQ(static_cast<float>(row.TOTAL_PRODUTO()), 224.25f);
  EXPECT_FLOAT_EQ(static_cast<float>(row.VALOR()), static_cast<float>(224.25 / 4.5));
  EXPECT_DOUBLE_EQ(row.TOTAL_PRODUTO_BRUTO(), 224.25);
}

// Two sizes of one reference in one row keep the amounts of both: the row's
// gross, discount and total are the sums, its percentage agrees with them.
TEST_F(SalesOrderItemTest, TwoSizesInOneRowKeepEveryAmount) {
  auto& medium = AddItem(order, "CAM-01", 2, 2, 59.9);  // 119.80, 12 off
  medium.TotalSalesValue = 107.8;
  medium.PercDiscount = 12 / 119.8 * 100;
  AddItem(order, "CAM-01", 3, 1, 59.9);  // 59.90, nothing off
  Write(order);
  ASSERT_EQ(Rows(), 1);
  const auto row = Row("P77-CAM-01");
  EXPECT_EQ(row.SAIDA(), 3);
  EXPECT_EQ(row.GD(2), 2);
  EXPECT_EQ(row.GD(3), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(row.VALOR()), 59.9f);
  EXPECT_FLOAT_EQ(static_cast<float>(row.TOTAL_PRODUTO()), 179.7f);
  EXPECT_NEAR(row.TOTAL_PRODUTO_BRUTO(), 179.7, 1e-9);
  EXPECT_NEAR(row.VLR_DESC(), 12, 1e-9);
  EXPECT_NEAR(row.PER_DESC(), 12 / 179.7 * 100, 1e-6);  // written with six decimals
}

TEST_F(SalesOrderItemTest, ThePriceTableGivesThePriceRoundedHalfToEven) {
  auto& shirt = AddItem(order, "CAM-01", 1, 0.5, 1);   // 10.125 -> 10.12
  auto& pants = AddItem(order, "CAL-02", 1, 1, 1);     // 10.375 -> 10.38
  auto& large = AddItem(order, "CAM-01", 3, 1, 1);     // another size of the shirt: its row's price
  Write(order, 3);
  EXPECT_EQ(shirt.UnitatyValue, 10.12);
  EXPECT_EQ(pants.UnitatyValue, 10.38);
  EXPECT_EQ(large.UnitatyValue, 10.12);
  EXPECT_FLOAT_EQ(static_cast<float>(Row("P77-CAM-01").VALOR()), 10.12f);
  EXPECT_FLOAT_EQ(static_cast<float>(Row("P77-CAM-01").TOTAL_PRODUTO()), 15.18f);  // 5.06 + 10.12
}

TEST_F(SalesOrderItemTest, WithoutATableOrUpdateThePriceStays) {
  const struct {
    std::int32_t table;
    bool update;
  } cases[] = {{0, true}, {3, false}};
  for (const auto& c : cases) {
    TOrvModelSalesOrder one;
    auto& item = AddItem(one, "CAM-01", 1, 1, 7.77);
    Write(one, c.table, c.update);
    EXPECT_EQ(item.UnitatyValue, 7.77);
    env.main().run("delete from ORC_CORP;");
  }
}

TEST_F(SalesOrderItemTest, TheProductComesFromTheReferenceTheBarCodeOrThePlatformLink) {
  const struct {
    const char* name;
    const char* reference;
    const char* barCode;
    bool withSize;
    std::int64_t productId;
    const char* key;  // the row written
    int position;
  } cases[] = {
      {"a reference that is a product wins over the bar code", "CAM-01", "7890001", true, 0, "P77-CAM-01", 2},
      {"a reference that is no product takes the bar code's", "REF-X", "7890001", true, 0, "P77-CAL-02", 2},
      {"an unknown bar code leaves no product code", "REF-X", "000", true, 0, "P77-", 2},
      {"without sizes the platform link gives product and size", "LOJA-CAL-G", "", false, 501, "P77-CAL-02", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOrvModelSalesOrder one;
    auto& item = AddItem(one, c.reference, 2, 4, 1, c.withSize);
    item.Item->BarCode = c.barCode;
    item.Item->Id = c.productId;
    item.Item->MainCode = c.reference;
    Write(one);
    EXPECT_EQ(Rows(), 1);
    const auto row = Row(c.key);
    for (int n = 1; n <= 30; ++n) EXPECT_EQ(row.GD(n), n == c.position ? 4 : 0) << n;
    env.main().run("delete from ORC_CORP;");
  }
}

// A product sold in sizes is never written without one (its row's sizes
// would not add up to its quantity): the item is refused naming it. A
// product without sizes has none.
TEST_F(SalesOrderItemTest, AProductWithSizesIsRefusedWithoutOne) {
  env.main().run("insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('MEIA-03', 'MEIA', 'PR', 0);");
  for (const char* reference : {"CAM-01", "MEIA-03"}) {
    SCOPED_TRACE(reference);
    const bool sized = std::string(reference) == "CAM-01";
    TOrvModelSalesOrder one;
    auto& item = AddItem(one, reference, 0, 2, 10, false);
    item.Item->Id = 999;  // no platform link
    item.SalesOrderID = 77;
    auto conn = TOrvDatabaseManager::NewConnectionMain();
    conn->StartTransaction();
    TOrvDAOAdmSalesOrderItem writer(*conn);
    writer.SetEnviromentID(2);
    EXPECT_EQ(writer.Insert(item), !sized);
    if (sized) EXPECT_NE(writer.MessageResult().find("\"CAM-01\" com grade de tamanhos"), std::string::npos)
        << writer.MessageResult();
    conn->Commit();
  }
  EXPECT_EQ(Rows(), 1);
}

}  // namespace
}  // namespace orv
