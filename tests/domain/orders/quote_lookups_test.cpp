#include "qry_budget_lookups.h"

#include <gtest/gtest.h>

#include "database_manager.h"
#include "domain_test_env.h"
#include "quote_fixtures.h"
#include "quote_test_data.h"

namespace orv {
namespace {

using test::DomainTestEnv;

class QuoteLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.main().run(test::kCatalogueRows + R"(
insert into ORC_CORP (CODIGO, NOTA, PS, PRODUTO, SAIDA, VALOR, TOTAL_PRODUTO, COD_GRADE, GD01, GD02, GD07)
  values ('P7-CAM-01', 7, 'P', 'CAM-01', 5, 1.25, 6.25, 4, 2, 0, 3);
insert into ORC_CORP (CODIGO, NOTA, PS, PRODUTO, SAIDA) values ('S7-MONTAGEM', 7, 'S', 'MONTAGEM', 1);
insert into ORC_CORP (CODIGO, NOTA, PS, PRODUTO, SAIDA) values ('P8-CAL-02', 8, 'P', 'CAL-02', 1);
)");
  }

  DomainTestEnv env{test::QuoteFixtureScript()};
  std::unique_ptr<TOrvConnection> conn = TOrvDatabaseManager::NewConnectionMain();
};

TEST_F(QuoteLookupsTest, TheLinesOfAQuoteWithTheirSizes) {
  auto items = TOrvDBQueryBase::Create<TOrvQryBudgetItems>(*conn);
  items->SetBUDGETID(7);
  ASSERT_TRUE(items->Open());
  std::vector<std::string> lines;
  items->Next([&] { lines.push_back(items->GetTIPO_ITEM() + ":" + items->GetORC_CORP_ID()); });
  EXPECT_EQ(lines, (std::vector<std::string>{"P:P7-CAM-01", "S:S7-MONTAGEM"}));

  auto sizes = TOrvDBQueryBase::Create<TOrvQryBudgetItemsVariations>(*conn);
  sizes->SetBUDGETID(7);
  sizes->SetBUDGETITEMID("P7-CAM-01");
  ASSERT_TRUE(sizes->Open());
  std::vector<std::string> got;
  sizes->Next([&] {
    got.push_back(std::to_string(sizes->GetORCAMENTO()) + "/" + sizes->GetTAMANHO() + "/" +
                  std::to_string(sizes->GetPOSICAO()) + "=" + std::to_string(sizes->GetQTDE()));
  });
  EXPECT_EQ(got, (std::vector<std::string>{"7/P/1=2.000000", "7/GG/7=3.000000"}));

  auto keys = TOrvDBQueryBase::Create<TOrvQryListBudgetItemID>(*conn);
  keys->SetCODIGO_ORCAMENTO(8);
  ASSERT_TRUE(keys->Open());
  EXPECT_EQ(keys->GetCODIGO(), "P8-CAL-02");
}

TEST_F(QuoteLookupsTest, ThePhotoOfAProductAndNoneForABlankCode) {
  auto img = TOrvDBQueryBase::Create<TOrvQryItemImageMain>(*conn);
  img->SetCODIGO_PRODUTO("CAM-01");
  ASSERT_TRUE(img->Open());
  EXPECT_EQ(img->GetFOTO(), "JPEG");
  img->SetCODIGO_PRODUTO("  ");
  EXPECT_FALSE(img->Open());
}

TEST_F(QuoteLookupsTest, TheOrderQueryJoinsTheStatusLogOnlyWithARegistrationTime) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryBudgetsByOrderID>(*conn);
  qry->SetCODIGO_VENDEDOR(7);
  qry->SetPEDIDO_ID(4321);
  qry->SetDATA_EMISSAO(EncodeDate(2025, 3, 1));
  qry->Open();
  EXPECT_EQ(qry->SQL(), (std::vector<std::string>{"select first 1 skip 0 OC.CODIGO", "from ORCAMENTO OC",
                                                   "where OC.VENDEDOR = 7", "and OC.ORVREP_PEDIDO = 4321",
                                                   "and OC.EMISSAO >= '01.03.2025 00:00:00'",
                                                   "order by OC.CODIGO desc"}));
  qry->SetDATA_REGISTRO(EncodeDateTime(2025, 3, 2, 8, 30, 0));
  qry->Open();
  const std::string indent(40, ' ');
  EXPECT_EQ(qry->SQL()[2], "inner join ORCAMENTO_STATUS_LOG OSL on (OSL.CODIGO_ORCAMENTO = OC.CODIGO and");
  EXPECT_EQ(qry->SQL()[3], indent + "OSL.STATUS_ORCAMENTO = 1 and");
  EXPECT_EQ(qry->SQL()[4], indent + "OSL.DATA_STATUS >= '02.03.2025 08:30:00')");
}

}  // namespace
}  // namespace orv
