// A platform order saved as a quote by the database quote saving: the quote,
// its items, its link to the platform order and its success row commit
// together, so an order
// whose link cannot be written leaves nothing and comes again on the next pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "domain_test_env.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "integration_fixtures.h"
#include "integration_test_support.h"
#include "platform_client_test_support.h"
#include "quote_fixtures.h"
#include "tables/test_schema.h"
#include "base/order_amounts.h"
#include "db/quote_saving_db.h"

namespace orv {
namespace {

using test::DomainTestEnv;

// Customer 5 (CPF 123.456.789-09), product CAM-01 priced in table 3; quotes
// are numbered from 1000.
const char* const kQuoteSavingDbRows = R"(
insert into CLIENTES (CODIGO, NOME, CPF, CADASTRO) values (5, 'JOSE DA SILVA', '123.456.789-09', '21.01.2024 08:15:00');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('CAM-01', 'CAMISETA BASICA', 'PC');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('RECUSADO', 'RECUSADO PELO BANCO', 'PC');
insert into TABELA (CODIGO, NOME) values (3, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('CAM-01-3', 'CAM-01', 3, 10);
set generator GEN_ORCAMENTO to 999;
)";

class QuoteWithLink : public ::testing::Test {
 protected:
  QuoteWithLink() {
    client.Auth().CompanyID = 2;
    client.Auth().EnviromentID = 4;
    client.SetLogFolder(logs.path());
  }

  static void Fill(TOrvModelSalesOrder& order) {
    order.Clear();
    order.Id = -1;
    order.IntegrationID = "007001";
    order.DateIssue = EncodeDate(2025, 3, 10);
    order.DeliveryDate = EncodeDate(2025, 3, 20);
    order.Company->Id = 2;
    order.People->FedCode = 12345678909;
    order.People->FullName = "JOSE DA SILVA";
    order.PriceList->Id = 3;
    auto& item = order.AddItem();
    item.Clear();
    item.Item->ItemBase->MainCode = "CAM-01";
    item.Amount = 2;
    item.UnitatyValue = 10;
    item.TotalItem = 20;
    item.TotalSalesValue = 20;
  }

  bool Save(std::int64_t platformOrder, const std::string& product = "CAM-01") {
    TOrvModelSalesOrder order;
    Fill(order);
    order.Items[0]->Item->ItemBase->MainCode = product;
    return client.SaveSalesOrderQuote(order, {}, platformOrder, false, "", true, false, false);
  }

  long long Count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }

  // Nothing of the order in the database: no quote, no item, no link.
  void ExpectNothingOf(const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 0);
    EXPECT_EQ(Count("select count(*) from ORC_CORP"), 0);
    EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS"), 0);
    EXPECT_EQ(Count("select count(*) from MAGENTO_LOGS where STATUS = 1"), 0);
  }
  // The order as one quote with its item and its link.
  void ExpectOneQuoteLinkedTo(std::int64_t platformOrder) {
    EXPECT_EQ(Count("select count(*) from ORCAMENTO"), 1);
    EXPECT_EQ(Count("select count(*) from ORC_CORP"), 1);
    EXPECT_EQ(Count("select count(*) from INTEGRACAO_PEDIDOS IP join ORCAMENTO OC on OC.CODIGO = IP.LANCAMENTO "
                    "where IP.MOVIMENTO = 'ORC' and IP.ENVIRONMENT = 4 and IP.ID = " +
                    std::to_string(platformOrder)),
              1);
    // its success row committed with it, not left to the background
    EXPECT_EQ(Count("select count(*) from MAGENTO_LOGS L join ORCAMENTO OC on L.CODIGO = cast(OC.CODIGO as varchar(20)) "
                    "where L.TIPO = 'PEDI' and L.STATUS = 1 and L.PLATAFORMA = 4 and L.FILIAL = 2"),
              1);
  }

  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 20, 30)};
  test::TempDir logs{"quotelink"};
  DomainTestEnv env{test::QuoteFixtureScript() +
                    test::ddl::Script({test::ddl::kIntegracaoPedidos, test::FindTableSchema("MAGENTO_LOGS")->ddl,
                                       "alter table MAGENTO_LOGS add PLATAFORMA smallint;\n"}) +
                    kQuoteSavingDbRows};
  std::shared_ptr<test::MemoryRecords> records = std::make_shared<test::MemoryRecords>();
  test::InstalledIntegration installed{records, std::make_shared<TQuoteSavingDb>()};
  test::QuietClient client;
};

TEST_F(QuoteWithLink, AQuoteIsWrittenWithItsLinkInOneCommit) {
  ASSERT_TRUE(Save(7001));
  ExpectOneQuoteLinkedTo(7001);
}

// The link refused after the quote's own statements (a trigger stands for a
// process killed between the two): no quote stays, and the order is taken
// whole when the pass comes again.
TEST_F(QuoteWithLink, ALinkRefusedAfterTheQuoteLeavesNoQuote) {
  {
    auto ddl = env.main().connect();
    auto tx = ddl->begin();
    tx->execute("create exception E_LINK_REFUSED 'link refused'");
    tx->execute(
        "create trigger TRG_LINK_REFUSED for INTEGRACAO_PEDIDOS before insert as begin "
        "if (new.ID = 7001) then exception E_LINK_REFUSED; end");
    tx->commit();
  }

  EXPECT_FALSE(Save(7001));
  ExpectNothingOf("link refused");
  const auto rows = records->Logs();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().TIPO, "PEDI");
  EXPECT_EQ(rows.back().STATUS, 0);
  EXPECT_NE(rows.back().MENSAGEM.find("link refused"), std::string::npos) << rows.back().MENSAGEM;

  env.main().run("drop trigger TRG_LINK_REFUSED");
  ASSERT_TRUE(Save(7001));
  ExpectOneQuoteLinkedTo(7001);
}

// Another connection holds the link row the quote needs: the link waits out
// the lock time and is refused, the quote with it.
TEST_F(QuoteWithLink, ALinkTableLockedByAnotherConnectionLeavesNoQuote) {
  auto other = env.main().connect();
  auto held = other->begin();
  held->execute("insert into INTEGRACAO_PEDIDOS values (1000, 'ORC', 9, 0, 5)");

  EXPECT_FALSE(Save(7001));
  held->rollback();
  ExpectNothingOf("link locked");

  ASSERT_TRUE(Save(7001));
  ExpectOneQuoteLinkedTo(7001);
}

// An item the database refuses without a translation of its own: the row
// says what the database said, not the general text.
TEST_F(QuoteWithLink, AnItemTheDatabaseRefusesIsLoggedWithTheDatabasesText) {
  EXPECT_FALSE(Save(7002, "RECUSADO"));
  ExpectNothingOf("item refused");
  const auto rows = records->Logs();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].INTEGRACAO, "007001");
  EXPECT_EQ(rows[0].MENSAGEM.find("Erro não informado"), std::string::npos) << rows[0].MENSAGEM;
  EXPECT_NE(rows[0].MENSAGEM.find("CHECK"), std::string::npos) << rows[0].MENSAGEM;
}

// A line of a product without sizes carries no size (grid position 0), so
// the quote writer that checks each line against the catalogue takes it:
// a size at position 0 would be refused as "O Tamanho ... está Inativa".
TEST(PlatformOrderLine, AProductWithoutSizesPassesTheCatalogueCheck) {
  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 20, 30)};
  test::TempDir logs{"quoteline"};
  DomainTestEnv env{test::StoreQuotesFixtureScript() + R"(
insert into CLIENTES (CODIGO, NOME, CPF, CADASTRO) values (5, 'JOSE DA SILVA', '123.456.789-09', '21.01.2024 08:15:00');
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (1, 'VERAO', 1, 'S');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, ATIVO, COLECAO, GRADE) values ('MEIA01', 'MEIA', 'PC', 'S', 1, 0);
set generator GEN_ORCAMENTO to 999;
)", false};
  auto records = std::make_shared<test::MemoryRecords>();
  test::InstalledIntegration installed{records, std::make_shared<TQuoteSavingDb>()};
  test::QuietClient client;
  client.Auth().CompanyID = 1;
  client.Auth().EnviromentID = 4;
  client.SetLogFolder(logs.path());

  TOrvModelSalesOrder order;
  order.Id = -1;
  order.IntegrationID = "7101";
  order.DateIssue = EncodeDate(2025, 3, 10);
  order.Company->Id = 1;
  order.People->FedCode = 12345678909;
  order.People->FullName = "JOSE DA SILVA";
  auto& line = order.AddItem();
  TOrvFactoryIntegrationBase::SetLineProduct(line, TOrderLineProduct{"MEIA01", 0});
  SetLineAmounts(line, 3, 9.90, 29.70, 0);
  const bool saved = client.SaveSalesOrderQuote(order, {}, 7101, false, "", false, false, false);
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  std::string rows;
  for (const auto& r : records->Logs()) rows += r.MENSAGEM + "\n";
  ASSERT_TRUE(saved) << rows;
  EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*) from ORC_CORP where PRODUTO = 'MEIA01' and SAIDA = 3 "
                                                "and GD01 = 0 and GD02 = 0 and GD03 = 0"),
            1);
}

}  // namespace
}  // namespace orv
