// The integration base's stock, price, product and quote lookups on the
// database, through the installed lookups.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/dmd_integration_orvadm.h"
#include "class_registry.h"
#include "fixed_clock.h"
#include "integration_db_test.h"
#include "db/integration_lookups_db.h"
#include "integration_test_support.h"
#include "tables/test_schema.h"

namespace orv {
namespace {

// CAM'01: list price 99.99 in table 1, collection 3 (reducer 5 and discount 6
// in company 1 environment 4), own maximum discount 10, product discount 8 in
// environment 5. PROMO is on promotion with table 9; SEMTAB on promotion
// without a table. Stock of CAM'01: every company 7 (sizes 3, 4), company 1
// 6 (size 1: 2), company 2 5, its original 9.
std::string Rows() {
  std::string s;
  for (const char* t : {"PROD_TAB", "TABELA"}) s += std::string(test::FindTableSchema(t)->ddl);
  // The price look-up reads the promotion's dates; the generated PRODUTO has only its end.
  return s + R"(
alter table PRODUTO add INICIO_PROMOCAO timestamp;
insert into PRODUTO (CODIGO, GRADE, COLECAO, DESCONTO_MAXIMO, PROMOCAO) values ('CAM''01', 7, 3, 10, 'NAO');
insert into PRODUTO (CODIGO, COLECAO, DESCONTO_MAXIMO, PROMOCAO, TAB_PROM) values ('PROMO', 3, 10, 'SIM', 9);
insert into PRODUTO (CODIGO, DESCONTO_MAXIMO, PROMOCAO, TAB_PROM) values ('SEMTAB', 10, 'SIM', 0);
insert into PRODUTO (CODIGO) values ('LISO');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (9, 'PROMOCAO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'CAM''01', 1, 99.99);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('2', 'PROMO', 1, 50);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('3', 'PROMO', 9, 39.904);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('4', 'SEMTAB', 1, 20);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('5', 'LISO', 1, 12.5);
insert into INTEGRACAO_CATEG_COLECOES (FILIAL, ENVIRONMENT, COLECAO, PERCE_DESCONTO, REDUTOR_ESTOQUE)
  values (1, 4, 3, 6, 5);
insert into INTEGRACAO_PRODUTO_DESCONTOS values (1, 5, 'CAM''01', 8);
insert into FX_GRADE_POSICAO values (7, 'M', 2);
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (801, 3, 'CAM''01-M', 'CAM''01');
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD01, SALDO_GD02)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM''01', 0, 'S', 7, 3, 4);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD01)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM''01', 1, 'S', 6, 2);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM''01', 2, 'S', 5);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE)
  values ('P_POSICAO_ESTOQUE_ECOMM_ORIG', 'CAM''01', 1, 'S', 9);
insert into ORCAMENTO (CODIGO, FILIAL, DOCUMENTO) values (100, 1, 'PED-1');
insert into ORCAMENTO (CODIGO, FILIAL, DOCUMENTO) values (101, 2, 'PED''2');
insert into INTEGRACAO_PEDIDOS values (100, 'ORC', 5001, 0, 4);
insert into INTEGRACAO_PEDIDOS values (101, 'ORC', 5002, 0, 5);
)";
}

class BaseDbLookups : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase(Rows()); }
  static void TearDownTestSuite() { StopDatabase(); }
  void SetUp() override {
    test::IntegrationDbTest::SetUp();
    SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
    client.Auth().CompanyID = 1;
    client.Auth().EnviromentID = 4;
  }
  void TearDown() override { SetIntegrationLookups(nullptr); }
  test::QuietClient client;
};

// The stock of SYNC_INVENTORY_STOREID's company (FILIAL when 0) alone, never
// another's (the row of company 0 holds every company's), never below 0.
TEST_F(BaseDbLookups, StockOfTheCompanyLessTheReducerOrTheMinimum) {
  struct Case {
    const char* what;
    std::int32_t environment, storeId, stockMin, position;
    bool original;
    double stock;
  };
  const Case cases[] = {
      {"size 1 of company 1, reducer 5: not below 0", 4, 0, 0, 1, false, 0},
      {"total of company 1, reducer 5", 4, 0, 0, 0, false, 1},
      {"total of the inventory store, reducer 5", 4, 2, 0, 0, false, 0},
      {"no reducer in env 5: the minimum", 5, 2, 1, 0, false, 4},
      {"no reducer, no minimum", 5, 0, 0, 0, false, 6},
      {"size 1 of company 1 less the minimum", 5, 0, 1, 1, false, 1},
      {"position 31 reads nothing", 5, 0, 0, 31, false, 0},
      {"position 31 less the reducer", 4, 0, 0, 31, false, 0},
      {"the original's stock", 5, 0, 0, 0, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.Auth().EnviromentID = c.environment;
    client.Auth().SyncInventoryStoreID = c.storeId;
    client.Auth().SyncStockMin = c.stockMin;
    client.Auth().SyncItemOriginal = c.original;
    EXPECT_DOUBLE_EQ(client.GetStock("CAM'01", c.position), c.stock);
  }
  EXPECT_DOUBLE_EQ(client.GetStock("NADA", 0), 0);
}

TEST_F(BaseDbLookups, ListAndSalePrices) {
  struct Case {
    const char* code;
    std::int32_t environment, table;
    double list, sale;
  };
  const Case cases[] = {
      {"CAM'01", 9, 1, 99.99, 89.99},  // own maximum 10: 89.991 through two decimals
      {"CAM'01", 4, 1, 99.99, 93.99},  // the collection's 6 beats the maximum
      {"CAM'01", 5, 1, 99.99, 91.99},  // the product's 8 beats both
      {"PROMO", 4, 1, 50, 39.9},       // the promotion table beats the discount
      {"SEMTAB", 4, 1, 20, 18},        // on promotion without a table: the discount
      {"LISO", 4, 1, 12.5, 12.5},      // no discount: the list price
      {"CAM'01", 4, 7, 0, 0},          // not in that table
      {"CAM'01", 4, 0, 0, 0},
      {" ", 4, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " env " + std::to_string(c.environment));
    client.Auth().EnviromentID = c.environment;
    double list = -1, sale = -1;
    client.GetProdutoPrecoVenda(c.code, c.table, list, sale);
    EXPECT_DOUBLE_EQ(list, c.list);
    EXPECT_DOUBLE_EQ(sale, c.sale);
  }
  EXPECT_DOUBLE_EQ(client.GetItemPrice("PROMO", 9), 39.904);
  EXPECT_EQ(client.GetItemPriceText("PROMO", 9), "39.90");
  EXPECT_EQ(client.GetItemPriceText("PROMO", 3), "0.00");
}

TEST_F(BaseDbLookups, ProductIdsAndGridPositions) {
  client.Auth().EnviromentID = 3;
  EXPECT_EQ(client.GetProdutoIDBySKU("CAM'01-M"), "801");
  EXPECT_EQ(client.GetProdutoIDBySKU("CAM'01-G"), "");
  EXPECT_EQ(client.GetProdutoIDBySKU(" "), "");
  client.Auth().EnviromentID = 4;
  EXPECT_EQ(client.GetProdutoIDBySKU("CAM'01-M"), "");
  EXPECT_EQ(client.GetGridPositionBySize("CAM'01", "M"), 2);
  EXPECT_EQ(client.GetGridPositionBySize("CAM'01", "GG"), 0);
  EXPECT_EQ(client.GetGridPositionBySize("CAM'01", ""), 0);
}

TEST_F(BaseDbLookups, QuotesOfPlatformOrdersAndDocuments) {
  EXPECT_THROW(client.GetQuoteIDByPlatformOrder(5001, -1, 0), std::invalid_argument);  // no "any platform"
  EXPECT_EQ(client.GetQuoteIDByPlatformOrder(5001, -1, 4), 100);
  EXPECT_EQ(client.GetQuoteIDByPlatformOrder(5001, 1, 4), 100);
  EXPECT_EQ(client.GetQuoteIDByPlatformOrder(5001, 1, 5), -1);  // the same number on another platform
  EXPECT_EQ(client.GetQuoteIDByPlatformOrder(5001, 2, 4), -1);
  EXPECT_EQ(client.GetQuoteIDByPlatformOrder(5002, 0, 4), -1);
  EXPECT_EQ(client.GetQuoteIDByPlatformOrder(5001 + (std::int64_t{1} << 32), 0, 4), -1);  // never cut to 5001
  EXPECT_EQ(client.GetQuoteIDByDocument("PED-1", "4, 5"), 100);
  EXPECT_EQ(client.GetQuoteIDByDocument("PED'2", "5"), 101);
  EXPECT_EQ(client.GetQuoteIDByDocument("PED'2", "4"), 0);
  EXPECT_EQ(client.GetQuoteIDByDocument("PED-9", "4"), 0);
  EXPECT_EQ(client.GetQuoteIDByDocument(" ", "4"), -1);
  EXPECT_EQ(client.GetQuoteIDByDocument("PED-1", ""), -1);
}

TEST_F(BaseDbLookups, AFailedReadThrowsInsteadOfAnsweringNone) {
  // a list without a number cannot be read
  EXPECT_THROW(client.GetQuoteIDByDocument("PED-1", "quatro"), std::runtime_error);
  SetIntegrationLookups(nullptr);
  EXPECT_THROW(client.GetItemPrice("CAM'01", 1), std::runtime_error);
}

// A pass on a database that lacks a table its client reads: the day file's
// line for the row carries the database's own text, not only its kind.
class ABrokenDatabase : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase("drop table INTEGRACAO_PEDIDOS;\n"); }
  static void TearDownTestSuite() { StopDatabase(); }
  void SetUp() override {
    test::IntegrationDbTest::SetUp();
    SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
  }
  void TearDown() override {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    SetIntegrationLookups(nullptr);
  }
};

class OrderLinkClient : public test::QuietClient {
 public:
  void SyncSalesOrder() override { GetQuoteIDByPlatformOrder(5001, 1, Auth().EnviromentID); }
  void PrepareToken() override { SetAuthorized(true); }
};

TEST_F(ABrokenDatabase, TheRowsDayLineCarriesTheDatabasesText) {
  RegisterPlatformClient<OrderLinkClient>("OrderLinkRESTV1");
  test::FixedClock clock{EncodeDateTime(2024, 3, 5, 10, 0, 0)};
  test::TempDir dir;
  auto records = std::make_shared<test::MemoryRecords>();
  records->rows.push_back([] {
    TIntegrationSettingsRow row;
    row.EnviromClass = "OrderLinkRESTV1";
    row.Settings->CompanyID = 1;
    row.Settings->EnviromentID = 4;
    row.Settings->SyncTimeStart = EncodeDateTime(1899, 12, 30, 0, 0, 0);
    row.Settings->SyncTimeEnd = EncodeDateTime(1899, 12, 30, 23, 59, 59);
    row.Settings->SyncSalesOrder = true;
    return row;
  });
  TDmdIntegrationOrvAdm pass(records, TIntegrationPassOptions{dir.path(), {}, [] { return false; }});
  pass.TmrIntegrationTimer();
  std::ifstream in(dir.file("Log_2024_03_05.txt"));
  std::stringstream day;
  day << in.rdbuf();
  const std::string line = day.str();
  EXPECT_NE(line.find(" Integration TOrvOrderLinkRESTV1 FILIAL 1 -> [Objeto não Existente: "), std::string::npos)
      << line;
  EXPECT_NE(line.find("Table unknown - INTEGRACAO_PEDIDOS"), std::string::npos) << line;
}

}  // namespace
}  // namespace orv
