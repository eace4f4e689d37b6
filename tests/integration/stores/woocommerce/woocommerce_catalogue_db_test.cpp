// The WooCommerce client's database side: zone prices, attribute and
// category rows.
#include <gtest/gtest.h>

#include "catalogue_fixtures.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "integration_db_test.h"
#include "tables/test_schema.h"
#include "woocommerce/woocommerce_catalogue.h"

namespace orv {
namespace {

std::string WoocommerceCatalogueDbRows() {
  std::string s;
  for (const char* t : {"PROD_TAB", "TABELA"}) s += std::string(test::FindTableSchema(t)->ddl);
  s += test::ddl::Script({test::ddl::kIntegracaoZonas});
  return s + R"(
insert into PRODUTO (CODIGO) values ('CAM''01');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'CAM''01', 1, 59.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('2', 'CAM''01', 2, 61.23456);
insert into INTEGRACAO_ZONAS (FILIAL, ENVIRONMENT, KEY_ID, FIELD_KEY, TABELA) values (1, 4, 'zonas', 'sul', 1);
insert into INTEGRACAO_ZONAS (FILIAL, ENVIRONMENT, KEY_ID, FIELD_KEY, TABELA) values (1, 4, 'zonas', 'norte', 2);
insert into INTEGRACAO_ZONAS (FILIAL, ENVIRONMENT, KEY_ID, FIELD_KEY, TABELA) values (2, 4, 'zonas', 'sul', 1);
)";
}

class WooCatalogueDb : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase(WoocommerceCatalogueDbRows()); }
  static void TearDownTestSuite() { StopDatabase(); }
  void SetUp() override {
    test::IntegrationDbTest::SetUp();
    catalogue = MakeWooCatalogueDb(*conn_);
  }
  std::shared_ptr<IWooCatalogue> catalogue;
};

TEST_F(WooCatalogueDb, ZonePricesAreOneObjectWithADecimalComma) {
  const auto zones = catalogue->PriceZones(" CAM'01 ", 1, 4);
  ASSERT_TRUE(zones.has_value());
  EXPECT_EQ(zones->KeyID, "zonas");
  const std::string json = zones->Json;
  EXPECT_EQ(json.front(), '{');
  EXPECT_NE(json.find(R"("sul":"59,9)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("norte":"61,2346)"), std::string::npos) << json;
  EXPECT_FALSE(catalogue->PriceZones("CAM'01", 3, 4).has_value());  // a company without zones
}

TEST_F(WooCatalogueDb, CategoriesSayWhetherTheyExistedAndAttributesAreFoundByName) {
  TWooCategoryRow row{15, 3, 12, "Camisas", 0, 2};
  EXPECT_FALSE(catalogue->SaveCategory(row));
  row.Description = "Camisas e Polos";
  EXPECT_TRUE(catalogue->SaveCategory(row));
  EXPECT_EQ(text("select CATEGORY_DESCR || '/' || ENVIRONMENT || '/' || GRUPO from INTEGRACAO_CATEGORIES "
                 "where CATEGORY_ID = 15 and FILIAL = 12"),
            "Camisas e Polos/3/-1");

  catalogue->SaveAttribute(71, "pa_orv_attr_grade_M'", "M'", 3, 12);
  catalogue->SaveAttribute(71, "pa_orv_attr_grade_M'", "M'", 3, 12);  // update or insert
  EXPECT_EQ(catalogue->AttributeID("pa_orv_attr_grade_M'", 3, 12), 71);
  EXPECT_EQ(catalogue->AttributeID("pa_orv_attr_grade_M'", 4, 12), 0);
  EXPECT_EQ(count("select count(*) from INTEGRACAO_ATRIBUTES"), 1);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The products to send come from the catalogue query in sync mode.
class WooCatalogueProducts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = std::make_unique<test::DomainTestEnv>(test::CatalogueFixtureScript() + test::CatalogueSampleRows() +
                                                     "insert into INTEGRACAO_PRODUTOS_FILA (FILIAL, ENVIRONMENT, "
                                                     "CODIGO_PRODUTO) values (1, 2, 'E500');\n",
                                                 false);
  }
  static void TearDownTestSuite() { env_.reset(); }
  void SetUp() override {
    conn_ = TOrvDatabaseManager::NewConnectionMain();
    catalogue = MakeWooCatalogueDb(*conn_);
  }
  static std::vector<std::string> Codes(const std::vector<TWooProductRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.Code);
    return out;
  }

  inline static std::unique_ptr<test::DomainTestEnv> env_;
  std::unique_ptr<TOrvConnection> conn_;
  std::shared_ptr<IWooCatalogue> catalogue;
};

// Sync mode sends only products flagged for the store (E500); the queue
// narrows that to the queued ones.
TEST_F(WooCatalogueProducts, QueueSyncAndOneSkuSelectTheirProducts) {
  TWooProductFilter filter;
  filter.Company = 1;
  filter.Environment = 2;
  filter.Queue = true;
  const auto queued = catalogue->Products(filter);
  EXPECT_EQ(Codes(queued), (std::vector<std::string>{"E500"}));
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].Description, "JAQUETA");
  EXPECT_EQ(queued[0].Ativo, "S");
  filter.Queue = false;
  EXPECT_EQ(Codes(catalogue->Products(filter)), (std::vector<std::string>{"E500"}));
  filter.Sku = " A100 ";
  const auto one = catalogue->Products(filter);
  EXPECT_EQ(Codes(one), (std::vector<std::string>{"A100"}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].CodigoGrade, 10);
  EXPECT_EQ(one[0].EstoqueGrade, "S");
  std::vector<std::string> sizes;
  for (const auto& s : catalogue->GridSizes(one[0].CodigoGrade)) sizes.push_back(std::to_string(s.Position) + s.Size);
  EXPECT_EQ(sizes, (std::vector<std::string>{"1P", "2M", "7GG"}));
  filter.Sku.clear();
  filter.Environment = 3;
  EXPECT_TRUE(catalogue->Products(filter).empty());  // F600 is queued there but not flagged
}

}  // namespace
}  // namespace orv
