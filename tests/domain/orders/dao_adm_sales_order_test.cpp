#include "dao_adm_sales_order.h"

#include <gtest/gtest.h>

#include "dml_orcamento.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "quote_fixtures.h"
#include "quote_test_data.h"

namespace orv {
namespace {

using test::AddItem;
using test::DomainTestEnv;

// Customer 5 (CPF 123.456.789-09) exists.
const std::string kCustomerRows = R"(
insert into CLIENTES (CODIGO, NOME, CPF, CADASTRO) values (5, 'JOSÉ DA SILVA', '123.456.789-09', '21.01.2024 08:15:00');
)";

class SalesOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.main().run(test::kCatalogueRows + kCustomerRows);
    order.Clear();
    order.Id = 4321;  // the order's number at its source
    order.DateIssue = EncodeDateTime(2025, 3, 10, 15, 30, 0);
    order.DeliveryDate = EncodeDateTime(2025, 3, 20, 9, 0, 0);
    order.Company->Id = 2;
    order.People->FedCode = 12345678909;
    order.People->FullName = "José da Silva Ação";
    order.PriceList->Id = 3;
    order.PriceList->UpdatePrice = false;
  }

  long long count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }
  std::string text(const std::string& sql) { return DomainTestEnv::queryText(env.main(), sql); }
  // Nothing of any quote in the database.
  void ExpectNothingWritten() {
    EXPECT_EQ(count("select count(*) from ORCAMENTO"), 0);
    EXPECT_EQ(count("select count(*) from ORC_CORP"), 0);
    EXPECT_EQ(count("select count(*) from MOVIMENTO_TIPO_ENTREGA"), 0);
    EXPECT_EQ(count("select count(*) from FX_GRADE_TABELA_CHAMADAS"), 0);
  }

  bool Insert(bool isNotValidItems = true, bool updateCustomer = false) {
    dao.SetIsSendEmail(false);
    return dao.Insert(order, isNotValidItems, updateCustomer);
  }
  // A rewrite of the header, and with AItems of the items and the freight,
  // over whatever the quote holds.
  bool Rewrite(bool AItems) {
    TOrvQuoteRewrite rewrite;
    rewrite.Parts = {true, AItems, AItems};
    return dao.Update(order, rewrite, false);
  }

  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 20, 30)};
  DomainTestEnv env{test::QuoteFixtureScript()};
  TOrvModelSalesOrder order;
  TOrvDAOAdmSalesOrder dao;
};

TEST_F(SalesOrderTest, TheHeaderIsMappedColumnByColumn) {
  for (const char* name : {"JOAO", "MARIA", "TERCEIRO"}) {
    auto& salesMan = order.AddSalesMan();
    salesMan.Id = std::string(name) == "JOAO" ? 7 : 8;
    salesMan.People->NickName = name;
  }
  auto& payment = order.AddPayment();
  payment.Clear();
  payment.PaymCond->Id = 30;
  payment.PaymCond->Description = "30/60 DIAS";
  payment.FinanDocum->Initials = "BOL";
  order.AddPayment().PaymCond->Id = 99;  // only the first counts
  order.FormPaymentCode = " CAR ";
  for (const char* note : {"Entregar à tarde", "", "linha1\nlinha2"}) order.AddNote().Note = note;
  order.IntegrationID = "LOJA-9";
  order.ShippingTotal = 12.5;
  order.TotalItemValue = 100.5;
  order.TotalOrderValue = 110;
  order.DiscountValue = 3;
  order.Commission01 = 2.5;
  order.DeliveryType = 2;
  dao.SetClassification("");
  AddItem(order, "CAM-01", 1, 2, 10);

  ASSERT_TRUE(Insert()) << dao.MessageResult();
  EXPECT_EQ(order.Id, 1000);
  EXPECT_EQ(order.Items[0]->SalesOrderID, 1000);

  TOrvDMLOrcamentoValues h;
  h.SetCODIGO(1000);
  ASSERT_TRUE(TOrvDMLOrcamento().Select(h));
  EXPECT_EQ(h.CLIENTE(), 5);
  EXPECT_EQ(h.NOME_CLIENTE(), "JOSE DA SILVA");
  EXPECT_EQ(h.TIPO_CLIENTE(), "CLI");
  EXPECT_EQ(h.VENDEDOR(), 7);
  EXPECT_EQ(h.NOME_VENDEDOR(), "JOAO");
  EXPECT_EQ(h.ATENDENTE(), 8);
  EXPECT_EQ(h.NOME_ATENDENTE(), "MARIA");
  EXPECT_EQ(h.EMISSAO(), EncodeDate(2025, 3, 10));
  EXPECT_EQ(h.SAI_ENT(), EncodeDate(2025, 3, 10));
  EXPECT_EQ(h.ENTREGA(), EncodeDate(2025, 3, 20));
  EXPECT_EQ(h.FRETE(), 12.5);
  EXPECT_EQ(h.FRETE_CONTA(), 2);
  EXPECT_EQ(h.TOTAL_PRODUTO(), 100.5);
  EXPECT_EQ(h.TOTAL_NOTA(), 110);
  EXPECT_EQ(h.DESCONTO(), 3);
  EXPECT_EQ(h.ADICIONAIS(), "ENTREGAR A TARDE\r\r\nLINHA1\r\nLINHA2");
  EXPECT_EQ(h.TABELA(), 3);
  EXPECT_EQ(h.COND_PGTO(), 30);
  EXPECT_EQ(h.NOME_COND_PGTO(), "30/60 DIAS");
  EXPECT_EQ(h.TIPO_DOC(), "BOL");
  EXPECT_EQ(h.TIPO(), 1);
  EXPECT_EQ(h.FILIAL(), 2);
  EXPECT_EQ(h.SITUACAO(), "OC");
  EXPECT_EQ(h.DOCUMENTO(), "LOJA-9");
  EXPECT_EQ(h.COMISSAO(), 2.5);
  EXPECT_EQ(h.CLASSIFICACAO(), "ORCORVREP");
  EXPECT_EQ(h.DATA_COTACAO(), EncodeDate(2006, 6, 7));
  EXPECT_EQ(h.TAXA_CAMBIAL_UTILIZADA(), 1);
  EXPECT_EQ(h.LOG_EMISSAO(), EncodeDateTime(2025, 3, 14, 10, 20, 30));
  EXPECT_EQ(h.ORVREP_PEDIDO(), 4321);
  EXPECT_EQ(h.CONFERIDA(), "N");
  EXPECT_EQ(h.DT_CANCELAR(), 0);
  EXPECT_EQ(h.HORA(), "");
  EXPECT_EQ(text("select TIPO_ENTREGA from MOVIMENTO_TIPO_ENTREGA where MOVIMENTO = 0 and LANCAMENTO = 1000"), "2");
  EXPECT_EQ(text("select TIPO || ':' || CODIGO from FX_GRADE_TABELA_CHAMADAS"), "ORC:P1000-CAM-01");
  EXPECT_EQ(count("select VEND01 from ORC_CORP"), 7);
}

// An order's amounts are the quote's to the cent, up to its columns' range:
// the header's totals, freight and discount, an item's price and total.
TEST_F(SalesOrderTest, AnAmountIsKeptToTheCent) {
  std::int64_t source = 6000;
  for (const std::string amount : {"0.01", "250000.07", "1234567.89", "16777217.01", "999999999999.99"}) {
    SCOPED_TRACE(amount);
    const double value = std::stod(amount);
    order.Items.clear();
    order.Id = ++source;
    order.IntegrationID = "LOJA-" + std::to_string(source);
    order.ShippingTotal = order.TotalItemValue = order.TotalOrderValue = order.DiscountValue = value;
    AddItem(order, "CAM-01", 1, 1, value);
    ASSERT_TRUE(Insert()) << dao.MessageResult();
    const std::string quote = std::to_string(order.Id), at = " = " + amount;
    EXPECT_EQ(count("select count(*) from ORCAMENTO where CODIGO = " + quote + " and FRETE" + at +
                    " and TOTAL_PRODUTO" + at + " and TOTAL_NOTA" + at + " and DESCONTO" + at),
              1);
    EXPECT_EQ(count("select count(*) from ORC_CORP where NOTA = " + quote + " and VALOR" + at +
                    " and TOTAL_PRODUTO" + at),
              1);
  }
}

TEST_F(SalesOrderTest, SmallChoicesOfTheHeader) {
  // no salesman, no payment, freight 0, delivery type 1, a sale code, a classification
  order.SaleCode = " V-77 ";
  order.IntegrationID = "LOJA-9";
  order.FormPaymentCode = " CAR ";
  order.DeliveryType = 1;
  dao.SetClassification("MARKETPLACE1");
  AddItem(order, "CAM-01", 1, 2, 10);
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  TOrvDMLOrcamentoValues h;
  h.SetCODIGO(1000);
  ASSERT_TRUE(TOrvDMLOrcamento().Select(h));
  EXPECT_EQ(h.VENDEDOR(), 0);
  EXPECT_EQ(h.NOME_VENDEDOR(), "");
  EXPECT_EQ(h.COND_PGTO(), 0);
  EXPECT_EQ(h.TIPO_DOC(), "CAR");
  EXPECT_EQ(h.FRETE_CONTA(), 1);
  EXPECT_EQ(h.DOCUMENTO(), "V-77");
  EXPECT_EQ(h.CLASSIFICACAO(), "MARKETPLAC");
  EXPECT_EQ(count("select VEND01 from ORC_CORP"), 0);
  EXPECT_EQ(count("select count(*) from MOVIMENTO_TIPO_ENTREGA"), 0);
}

TEST_F(SalesOrderTest, AnOrderWithoutItemsGetsAHeaderAlone) {
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  EXPECT_EQ(count("select count(*) from ORCAMENTO where CODIGO = 1000"), 1);
  EXPECT_EQ(count("select count(*) from ORC_CORP"), 0);
  EXPECT_EQ(count("select count(*) from FX_GRADE_TABELA_CHAMADAS"), 0);
}

TEST_F(SalesOrderTest, AnItemThatFailsRollsTheWholeQuoteBack) {
  order.DeliveryType = 3;
  for (const char* product : {"CAM-01", "CAL-02", "RECUSADO", "CAM-01", "CAL-02"}) AddItem(order, product, 1, 1, 5);
  EXPECT_FALSE(Insert());
  EXPECT_NE(dao.MessageResult(), "");
  EXPECT_NE(dao.MessageResult(), "Registro Inserido com Sucesso!");
  EXPECT_EQ(order.Id, 4321);
  ExpectNothingWritten();
  // and the next quote is whole
  order.Items[2]->Item->ItemBase->MainCode = "CAM-01";
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  EXPECT_EQ(count("select count(*) from ORC_CORP"), 2);
}

TEST_F(SalesOrderTest, AFailingHeaderGivesItsReasonAndWritesNothing) {
  // the database refuses every quote header
  env.main().run("create exception E_RECUSADO 'orcamento recusado';\n"
                 "set term ^;\n"
                 "create trigger T_RECUSA for ORCAMENTO before insert as begin exception E_RECUSADO; end^\n"
                 "set term ;^");
  AddItem(order, "CAM-01", 1, 1, 5);
  EXPECT_FALSE(Insert());
  EXPECT_NE(dao.MessageResult(), "");
  EXPECT_EQ(count("select count(*) from ORCAMENTO"), 0);
  EXPECT_EQ(count("select count(*) from ORC_CORP"), 0);
}

// A quote number a row already holds (a program wrote it under a key of its
// own, ahead of the generator) is passed over, and that row is left alone.
TEST_F(SalesOrderTest, AKeyTakenAheadRefusesNoOrder) {
  env.main().run("insert into ORCAMENTO (CODIGO, FATURA) values (1000, 'ERP');");
  AddItem(order, "CAM-01", 1, 1, 5);
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  EXPECT_EQ(order.Id, 1001);
  EXPECT_EQ(text("select FATURA from ORCAMENTO where CODIGO = 1000"), "ERP");
  EXPECT_EQ(count("select count(*) from ORC_CORP where NOTA = 1001"), 1);
}

TEST_F(SalesOrderTest, AGeneratorValueOfZeroOrLessIsRefused) {
  env.main().run("set generator GEN_ORCAMENTO to -1;");
  AddItem(order, "CAM-01", 1, 1, 5);
  EXPECT_FALSE(Insert());
  EXPECT_NE(dao.MessageResult().find("GEN_ORCAMENTO"), std::string::npos);
  ExpectNothingWritten();
}

TEST_F(SalesOrderTest, ANewCustomerIsCreatedAndAFailingOneStopsTheQuote) {
  order.People->FedCode = 98765432100;
  order.People->FullName = "Ana Lúcia";
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  EXPECT_EQ(order.People->Id, 11);
  EXPECT_EQ(count("select CLIENTE from ORCAMENTO"), 11);
  EXPECT_EQ(text("select NOME_CLIENTE from ORCAMENTO"), "Ana Lucia");

  env.main().run("delete from ORCAMENTO; set generator GEN_CLIENTES to -5;");
  order.People->FedCode = 11144477735;
  EXPECT_FALSE(Insert());
  EXPECT_EQ(dao.MessageResult(), "Não foi possível obter o código do cliente (GEN_CLIENTES).");
  ExpectNothingWritten();
}

// A customer is made only while the row of its country is held; without that
// row (the ERP's foreign key would refuse the customer anyway) a new customer
// is refused with the reason, and a known one is still linked.
TEST_F(SalesOrderTest, ANewCustomerNeedsTheRowOfItsCountry) {
  env.main().run("delete from PAISES where CODIGO_PAIS = 23;");
  order.People->FedCode = 98765432100;
  EXPECT_FALSE(Insert());
  EXPECT_EQ(dao.MessageResult(),
            "País 23 dos clientes não cadastrado: o cliente 987.654.321-00 não pode ser gravado.");
  EXPECT_EQ(count("select count(*) from CLIENTES"), 1);
  ExpectNothingWritten();

  order.People->FedCode = 12345678909;  // customer 5
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  EXPECT_EQ(count("select CLIENTE from ORCAMENTO"), 5);
}

TEST_F(SalesOrderTest, TheItemCheckRefusesBeforeAnyWrite) {
  auto& item = AddItem(order, "CAM-01", 0, 1, 5);  // a size attribute at position 0
  item.Item->SKUCode = "CAM-01-%s%d%n";
  EXPECT_FALSE(Insert(false));
  EXPECT_EQ(dao.MessageResult(),
            "O Tamanho da Referência \"CAM-01-%s%d%n\" está Inativa! Remover e/ou Alterar Do Pedido");
  item.Item->SKUCode = "";
  EXPECT_FALSE(Insert(false));
  EXPECT_EQ(dao.MessageResult(), "O Tamanho da Referência \"CAM-01\" está Inativa! Remover e/ou Alterar Do Pedido");

  // the catalogue's verdict: "%s" is the reference, a "%" of a note stays
  item.Item->ItemBase->Attributes.front()->Order = 2;
  std::string seenSku;
  dao.SetItemValidate([&](const std::string& id, std::int32_t position, const std::string& sku, std::string& message) {
    seenSku = sku + "@" + std::to_string(position);
    message = "Item \"%s\" Bloqueado! 100% vendido %d";
    return id != "CAM-01";
  });
  item.Item->SKUCode = "CAM-01-M";
  EXPECT_FALSE(Insert(false));
  EXPECT_EQ(dao.MessageResult(), "Item \"CAM-01\" Bloqueado! 100% vendido %d");
  EXPECT_EQ(seenSku, "CAM-01-M@2");
  ExpectNothingWritten();

  // without a check of the caller's the catalogue decides (here it cannot
  // read the product: refused), unless the check is skipped
  TOrvDAOAdmSalesOrder unchecked;
  unchecked.SetIsSendEmail(false);
  EXPECT_FALSE(unchecked.Insert(order, false, false));
  ExpectNothingWritten();
  EXPECT_TRUE(unchecked.Insert(order, true, false)) << unchecked.MessageResult();
}

TEST_F(SalesOrderTest, UpdateRewritesTheHeaderAndReplacesTheItems) {
  AddItem(order, "CAM-01", 1, 1, 5);
  AddItem(order, "CAL-02", 1, 1, 5);
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  ASSERT_EQ(order.Id, 1000);

  order.Items.erase(order.Items.begin());
  order.TotalOrderValue = 77;
  ASSERT_TRUE(Rewrite(true)) << dao.MessageResult();
  EXPECT_EQ(count("select ORVREP_PEDIDO from ORCAMENTO"), 4321);  // no order fills it again
  EXPECT_EQ(count("select TOTAL_NOTA from ORCAMENTO"), 77);
  EXPECT_EQ(text("select list(CODIGO) from ORC_CORP"), "P1000-CAL-02");

  // a failing item leaves the quote as it was
  AddItem(order, "RECUSADO", 1, 1, 5);
  order.TotalOrderValue = 88;
  EXPECT_FALSE(Rewrite(true));
  EXPECT_EQ(count("select TOTAL_NOTA from ORCAMENTO"), 77);
  EXPECT_EQ(text("select list(CODIGO) from ORC_CORP"), "P1000-CAL-02");

  order.Id = 5555;  // no such quote
  EXPECT_FALSE(Rewrite(false));
  EXPECT_EQ(dao.MessageResult(), "Orçamento 5555 não encontrado.");
}

// A rewrite that keeps the quote's items keeps the amounts that go with them:
// an operator's change to the items (and so to the totals) survives the
// platform's figures, which come back only together with the platform's items.
// The delivery date an operator moved survives every rewrite.
TEST_F(SalesOrderTest, AnUpdateWithoutItemsKeepsTheHeaderAmountsOfTheItemsKept) {
  AddItem(order, "CAM-01", 1, 2, 134.6);
  order.TotalItemValue = 269.2;
  order.ShippingTotal = 15.3;
  order.DiscountValue = 10;
  order.TotalOrderValue = 274.5;
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  // the operator adds a line in the ERP, which sums the header again
  env.main().run(
      "insert into ORC_CORP (CODIGO, PS, NOTA, PRODUTO, SAIDA, VALOR, TOTAL_PRODUTO) "
      "values ('P1000-CAL-02', 'P', 1000, 'CAL-02', 1, 358, 358);\n"
      "update ORCAMENTO set TOTAL_PRODUTO = 627.2, TOTAL_NOTA = 632.5, IPI = 1.5, FRETE_CONTA = 2, "
      "VLR_ACRE = 0.25, ENTREGA = '28.03.2025' where CODIGO = 1000;");
  const std::string amounts =
      "select cast(TOTAL_PRODUTO as numeric(9,2)) || '|' || cast(TOTAL_NOTA as numeric(9,2)) || '|' || "
      "cast(FRETE as numeric(9,2)) || '|' || cast(DESCONTO as numeric(9,2)) || '|' || "
      "cast(IPI as numeric(9,2)) || '|' || cast(VLR_ACRE as numeric(9,2)) || '|' || FRETE_CONTA "
      "from ORCAMENTO where CODIGO = 1000";
  const std::string operators = text(amounts);
  ASSERT_EQ(operators, "627.20|632.50|15.30|10.00|1.50|0.25|2");

  // the platform lists the order again: the rest of the header is refreshed,
  // the delivery date the operator moved stays his
  const std::string delivery = "select extract(day from ENTREGA) from ORCAMENTO where CODIGO = 1000";
  order.AddNote().Note = "pago";
  order.DeliveryDate = EncodeDate(2025, 3, 25);
  ASSERT_TRUE(Rewrite(false)) << dao.MessageResult();
  EXPECT_EQ(text(amounts), operators);
  EXPECT_EQ(count("select count(*) from ORC_CORP where NOTA = 1000"), 2);
  EXPECT_EQ(text("select ADICIONAIS from ORCAMENTO where CODIGO = 1000"), "PAGO");
  EXPECT_EQ(text(delivery), "28");

  // with its items, the platform's amounts come back with them; the delivery
  // date is still the operator's, and so are the figures no order fills (IPI,
  // VLR_ACRE)
  ASSERT_TRUE(Rewrite(true)) << dao.MessageResult();
  EXPECT_EQ(text(amounts), "269.20|274.50|15.30|10.00|1.50|0.25|2");
  EXPECT_EQ(text("select list(PRODUTO) from ORC_CORP where NOTA = 1000"), "CAM-01");
  EXPECT_EQ(text(delivery), "28");
}

// A rewrite from the platform's order writes only the columns an order fills
// (an operator's note, situation and check stay), and of its parts (header,
// items, freight) only those the quote still holds as they were written: an
// item the operator changed keeps the operator's, and the parts written move
// the total by what they change of it.
TEST_F(SalesOrderTest, ARewriteWritesOnlyWhatAnOrderFillsOverPartsStillAsWritten) {
  AddItem(order, "CAM-01", 1, 2, 50);
  AddItem(order, "CAL-02", 1, 1, 80);
  order.TotalItemValue = 180;
  order.ShippingTotal = 15.3;
  order.TotalOrderValue = 195.3;
  dao.SetReadDigests(true);
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  ASSERT_TRUE(dao.WrittenDigests());
  const TOrvQuoteDigests written = *dao.WrittenDigests();
  EXPECT_EQ(dao.QuoteDigests(1000), written);
  EXPECT_FALSE(dao.QuoteDigests(5555));

  // what no order fills is no edit of what the order wrote
  env.main().run(
      "update ORCAMENTO set OBS_INT = 'CONFERIDO', SITUACAO = 'AP', CONFERIDA = 'S', IPI = 2 where CODIGO = 1000");
  EXPECT_EQ(dao.QuoteDigests(1000), written);
  // an item's quantity is
  env.main().run("update ORC_CORP set SAIDA = 5 where CODIGO = 'P1000-CAM-01'");
  const TOrvQuoteDigests edited = *dao.QuoteDigests(1000);
  EXPECT_EQ(edited.Header, written.Header);
  EXPECT_NE(edited.Items, written.Items);
  EXPECT_NEAR(edited.Freight, 15.3, 1e-5);

  // the platform noted the order paid, changed the other item and the freight
  order.AddNote().Note = "pago";
  order.Items[1]->Amount = 3;
  order.Items[1]->TotalItem = order.Items[1]->TotalSalesValue = 240;
  order.TotalItemValue = 340;
  order.ShippingTotal = 20;
  order.TotalOrderValue = 360;
  TOrvQuoteRewrite rewrite;
  rewrite.Expected = written;
  ASSERT_TRUE(dao.Update(order, rewrite, false)) << dao.MessageResult();
  EXPECT_TRUE(rewrite.Written.Header);
  EXPECT_FALSE(rewrite.Written.Items);
  EXPECT_TRUE(rewrite.Written.Freight);
  EXPECT_EQ(rewrite.Found, edited);
  EXPECT_EQ(rewrite.After.Items, edited.Items);
  EXPECT_NE(rewrite.After.Header, written.Header);
  EXPECT_EQ(rewrite.After, dao.QuoteDigests(1000));
  EXPECT_EQ(text("select cast(ADICIONAIS as varchar(20)) || '|' || cast(OBS_INT as varchar(20)) || '|' || SITUACAO "
                 "|| '|' || CONFERIDA || '|' || cast(IPI as integer) from ORCAMENTO where CODIGO = 1000"),
            "PAGO|CONFERIDO|AP|S|2");
  EXPECT_EQ(text("select list(PRODUTO || ':' || cast(SAIDA as integer), ';') from (select PRODUTO, SAIDA from "
                 "ORC_CORP where NOTA = 1000 order by CODIGO)"),
            "CAL-02:1;CAM-01:5");
  // the freight written moves the total by its change alone
  EXPECT_EQ(text("select cast(FRETE as numeric(9,2)) || '|' || cast(TOTAL_NOTA as numeric(9,2)) || '|' || "
                 "cast(TOTAL_PRODUTO as numeric(9,2)) from ORCAMENTO where CODIGO = 1000"),
            "20.00|200.00|180.00");

  // the items again without an expectation: the platform's, with its total
  TOrvQuoteRewrite whole;
  ASSERT_TRUE(dao.Update(order, whole, false)) << dao.MessageResult();
  EXPECT_TRUE(whole.Written.Items);
  EXPECT_EQ(text("select list(PRODUTO || ':' || cast(SAIDA as integer), ';') from (select PRODUTO, SAIDA from "
                 "ORC_CORP where NOTA = 1000 order by CODIGO)"),
            "CAL-02:3;CAM-01:2");
  EXPECT_EQ(text("select cast(TOTAL_NOTA as numeric(9,2)) from ORCAMENTO where CODIGO = 1000"), "360.00");
}

// A rewrite that updates the customer does so only with the header: the
// items or the freight alone leave the customer's row as the ERP has it.
TEST_F(SalesOrderTest, OnlyARewriteOfTheHeaderUpdatesTheCustomer) {
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  const std::string before = text("select NOME from CLIENTES where CODIGO = 5");
  order.Id = 1000;
  order.People->FullName = "Outro Nome";
  const auto name = [&] { return text("select NOME from CLIENTES where CODIGO = 5"); };
  for (const TOrvQuoteParts parts : {TOrvQuoteParts{false, false, true}, TOrvQuoteParts{false, true, false}}) {
    TOrvQuoteRewrite rewrite;
    rewrite.Parts = parts;
    ASSERT_TRUE(dao.Update(order, rewrite, true)) << dao.MessageResult();
    EXPECT_EQ(name(), before) << "items " << parts.Items << ", freight " << parts.Freight;
  }
  TOrvQuoteRewrite header;
  header.Parts = {true, false, false};
  ASSERT_TRUE(dao.Update(order, header, true)) << dao.MessageResult();
  EXPECT_NE(name(), before);
}

// The name and the notes lose their accents, not the signs the database's code
// page holds.
TEST_F(SalesOrderTest, NameAndNotesKeepWhatTheCodePageHolds) {
  order.People->FedCode = 98765432100;  // a new customer
  order.People->FullName = "Loja Nº 1 – Ação";
  order.AddNote().Note = "Entregar no 2º andar – sala 3";
  ASSERT_TRUE(Insert()) << dao.MessageResult();
  EXPECT_EQ(text("select NOME_CLIENTE from ORCAMENTO where CODIGO = 1000"), "Loja Nº 1 – Acao");
  EXPECT_EQ(text("select ADICIONAIS from ORCAMENTO where CODIGO = 1000"), "ENTREGAR NO 2º ANDAR – SALA 3");
}

TEST_F(SalesOrderTest, TheQuoteOfAnOrderIsTheNewestThatReachedStatusOne) {
  env.main().run(R"(
insert into ORCAMENTO (CODIGO, VENDEDOR, ORVREP_PEDIDO, EMISSAO) values (10, 7, 4321, '10.03.2025');
insert into ORCAMENTO (CODIGO, VENDEDOR, ORVREP_PEDIDO, EMISSAO) values (11, 7, 4321, '11.03.2025');
insert into ORCAMENTO (CODIGO, VENDEDOR, ORVREP_PEDIDO, EMISSAO) values (12, 8, 4321, '11.03.2025');
insert into ORCAMENTO_STATUS_LOG (CODIGO_ORCAMENTO, STATUS_ORCAMENTO, DATA_STATUS) values (10, 1, '12.03.2025 10:00');
insert into ORCAMENTO_STATUS_LOG (CODIGO_ORCAMENTO, STATUS_ORCAMENTO, DATA_STATUS) values (11, 2, '12.03.2025 10:00');
)");
  const struct {
    std::int64_t order, salesMan;
    TDateTime issue, registered;
    std::int64_t budget;
  } cases[] = {
      {4321, 7, EncodeDate(2025, 3, 1), 0, 11},
      {4321, 7, EncodeDate(2025, 3, 1), EncodeDateTime(2025, 3, 12, 9, 0, 0), 10},
      {4321, 7, EncodeDate(2025, 3, 1), EncodeDateTime(2025, 3, 12, 11, 0, 0), 0},
      {4321, 7, 0, 0, 0},  // no issue date finds nothing
      {4321, 8, EncodeDate(2025, 3, 11), 0, 12},
      {4322, 7, EncodeDate(2025, 3, 1), 0, 0},
  };
  for (const auto& c : cases) {
    std::int64_t budget = -1;
    EXPECT_EQ(dao.GetBudgetsBYOrderID(c.order, c.salesMan, c.issue, budget, c.registered), c.budget > 0);
    EXPECT_EQ(budget, c.budget);
  }
}

}  // namespace
}  // namespace orv
