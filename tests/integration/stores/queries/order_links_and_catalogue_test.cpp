// Platform order links and payment lines, the order lookups through them,
// and the catalogue queries of the store clients.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dml_integracao_pedidos.h"
#include "dml_orcamento_formas_pgtos.h"
#include "integration_db_test.h"
#include "queries/qry_integration_catalogue.h"
#include "queries/qry_integration_order_links.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// Quotes 100 and 102 of company 1, 101 of company 2; links of platform order
// 5001 in environments 4 and 5, of 5002, and of 5003 whose quote is gone.
// Quote 100 became order 500; 101's order 501 was cancelled.
const char* const kOrderLinksAndCatalogueRows = R"(
insert into ORCAMENTO (CODIGO, FILIAL, DOCUMENTO) values (100, 1, 'PED-1');
insert into ORCAMENTO (CODIGO, FILIAL, DOCUMENTO) values (101, 2, 'PED-2');
insert into ORCAMENTO (CODIGO, FILIAL, DOCUMENTO) values (102, 1, 'PED''3');
insert into INTEGRACAO_PEDIDOS values (100, 'ORC', 5001, 0, 4);
insert into INTEGRACAO_PEDIDOS values (102, 'ORC', 5001, 0, 5);
insert into INTEGRACAO_PEDIDOS values (101, 'ORC', 5002, 0, 4);
insert into INTEGRACAO_PEDIDOS values (999, 'ORC', 5003, 0, 4);
insert into INTEGRACAO_PEDIDOS values (102, 'PED', 5004, 0, 4);
insert into PEDIDO (CODIGO, NUM_OC) values (500, 100);
insert into PEDIDO (CODIGO, NUM_OC, DT_CANCELAR) values (501, 101, '01.02.2025');
insert into INTEGRACAO_ORCAMENTO_STATUS values (1, 4, 'paid', 3);
insert into INTEGRACAO_ORCAMENTO_STATUS values (1, 5, 'paid', 4);

insert into PRODUTO (CODIGO, GRADE, COLECAO, DESCONTO_MAXIMO) values ('CAM''01', 7, 3, 10);
insert into PRODUTO (CODIGO, GRADE) values ('SEM-GRADE', null);
insert into FX_GRADE_POSICAO values (7, 'M', 2);
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (801, 3, 'CAM''01-M', 'CAM''01');
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (802, 3, 'DUPLO', 'A');
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (803, 3, 'DUPLO', 'B');
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (804, 4, 'CAM''01-M', 'CAM''01');
insert into INTEGRACAO_CATEG_COLECOES (FILIAL, ENVIRONMENT, COLECAO, CATAGORIA_ID, PERCE_DESCONTO) values (1, 4, 3, '77', 5);
insert into INTEGRACAO_PRODUTO_DESCONTOS values (1, 4, 'CAM''01', 8);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, ESTOQUE_MINIMO, ESTOQUE_MAXIMO, SALDO_ESTOQUE,
  SALDO_GD01, SALDO_GD02, SALDO_GD30) values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM''01', 0, 'S', 1, 10, 7, 3, 4, 30);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM''01', 2, 'S', 5);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE)
  values ('P_POSICAO_ESTOQUE_ECOMM_ORIG', 'CAM''01', 0, 'S', 9);
)";

// The seed rows are handed over once for the suite, before its first test, and not again for each
// test. A test that writes therefore has to keep to keys the others do not read and delete them
// afterwards; the import test does so with quote 300, which no seeded row uses.
class OrderLinksAndCatalogue : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase(kOrderLinksAndCatalogueRows); }
  static void TearDownTestSuite() { StopDatabase(); }
};

// ---------------------------------------------------------------------------
// Command classes

TEST_F(OrderLinksAndCatalogue, LinkAndPaymentStatements) {
  // This test only builds statement text and compares it line by line; nothing here is executed. A
  // change in line breaks, commas or column order fails it even when the SQL means the same.
  TOrvDMLIntegracaoPedidosValues link;
  link.SetLANCAMENTO(100);
  // The nine-letter value is cut to its first three letters, 'ORC', and the statements below carry
  // that form. The order lookups compare MOVIMENTO with 'ORC', so a link stored with the uncut
  // word would not be found by them.
  link.SetMOVIMENTO("ORCAMENTO");
  link.SetID(5001);
  link.SetSYNC_STATUS(0);
  link.SetENVIRONMENT(4);
  EXPECT_EQ(link.MOVIMENTO(), "ORC");
  TOrvDMLIntegracaoPedidos links;
  // With true the insert becomes an upsert whose matching clause names LANCAMENTO and MOVIMENTO.
  // ID and ENVIRONMENT are outside that key, so writing quote 100 again under another platform id
  // replaces its link instead of adding a second one.
  EXPECT_EQ(links.InsertSQL(link, true), (Lines{"update or insert into INTEGRACAO_PEDIDOS(", "LANCAMENTO,",
                                                "MOVIMENTO,", "ID,", "SYNC_STATUS,", "ENVIRONMENT)", "values(", "100,",
                                                "'ORC',", "5001,", "0,", "4)", "matching(LANCAMENTO, MOVIMENTO)"}));
  // The key columns appear in the set list too, but with the same values the where clause tests,
  // so an update leaves the key as it was. To move a link to another quote, a delete and an insert
  // are needed.
  EXPECT_EQ(links.UpdateSQL(link),
            (Lines{"update INTEGRACAO_PEDIDOS set", "LANCAMENTO = 100", ",MOVIMENTO = 'ORC'", ",ID = 5001",
                   ",SYNC_STATUS = 0", ",ENVIRONMENT = 4", "where LANCAMENTO = 100", "and MOVIMENTO = 'ORC'"}));
  // The row is found by the key pair alone; the platform id and environment held in the values
  // object do not narrow the delete.
  EXPECT_EQ(links.DeleteSQL(link),
            (Lines{"delete from INTEGRACAO_PEDIDOS", "where LANCAMENTO = 100", "and MOVIMENTO = 'ORC'"}));
  EXPECT_EQ(links.SelectSQL(link),
            (Lines{"select", "LANCAMENTO", ",MOVIMENTO", ",ID", ",SYNC_STATUS", ",ENVIRONMENT",
                   "from INTEGRACAO_PEDIDOS", "where LANCAMENTO = 100", "and MOVIMENTO = 'ORC'"}));

  TOrvDMLOrcamentoFormasPgtosValues pay;
  pay.SetORCAMENTO(100);
  pay.SetPAGAMENTO_ID("12");
  // Text is trimmed at both ends and an inner apostrophe is doubled, so " CARTAO D'CREDITO "
  // reaches the statement as 'CARTAO D''CREDITO'.
  pay.SetPAGAMENTO_GRUPO(" CARTAO D'CREDITO ");
  // An empty text is written as an unquoted null, not as '', in the insert as well as in the
  // update.
  pay.SetPAGAMENTO_TID("");
  pay.SetPAGAMENTO_NSU("nsu-1");
  pay.SetPAGAMENTO_NUM_PARCELAS(3);
  TOrvDMLOrcamentoFormasPgtos pays;
  // With false the matching clause is replaced by an empty last line, so the plain insert has as
  // many lines as the upsert would.
  EXPECT_EQ(pays.InsertSQL(pay, false),
            (Lines{"insert into ORCAMENTO_FORMAS_PGTOS(", "ORCAMENTO,", "PAGAMENTO_ID,", "PAGAMENTO_GRUPO,",
                   "PAGAMENTO_TID,", "PAGAMENTO_NSU,", "PAGAMENTO_NUM_PARCELAS)", "values(", "100,", "'12',",
                   "'CARTAO D''CREDITO',", "null,", "'nsu-1',", "3)", ""}));
  // A payment is keyed by its quote alone, in contrast to a link, whose key also holds MOVIMENTO.
  // The update, delete and select of a payment all end in the same single condition.
  EXPECT_EQ(pays.UpdateSQL(pay),
            (Lines{"update ORCAMENTO_FORMAS_PGTOS set", "ORCAMENTO = 100", ",PAGAMENTO_ID = '12'",
                   ",PAGAMENTO_GRUPO = 'CARTAO D''CREDITO'", ",PAGAMENTO_TID = null", ",PAGAMENTO_NSU = 'nsu-1'",
                   ",PAGAMENTO_NUM_PARCELAS = 3", "where ORCAMENTO = 100"}));
  EXPECT_EQ(pays.DeleteSQL(pay), (Lines{"delete from ORCAMENTO_FORMAS_PGTOS", "where ORCAMENTO = 100"}));
  EXPECT_EQ(pays.SelectSQL(pay).back(), "where ORCAMENTO = 100");
}

TEST_F(OrderLinksAndCatalogue, ImportingAQuoteAgainRewritesItsLinkAndPayment) {
  TOrvDMLIntegracaoPedidos links;
  TOrvDMLIntegracaoPedidosValues link;
  link.SetLANCAMENTO(300);
  link.SetMOVIMENTO("ORC");
  link.SetID(7001);
  link.SetENVIRONMENT(4);
  // The first upsert finds no row for the pair 300 and 'ORC' and inserts one. The second below
  // changes only ID and SYNC_STATUS, so it matches that row and rewrites it, which is why the
  // count stays at 1.
  ASSERT_TRUE(links.Insert(link, true)) << links.MessageResult();
  link.SetID(7002);
  link.SetSYNC_STATUS(1);
  ASSERT_TRUE(links.Insert(link, true)) << links.MessageResult();
  EXPECT_EQ(count("select count(*) from INTEGRACAO_PEDIDOS where LANCAMENTO = 300"), 1);
  // Only the key is filled in before Select; the remaining fields are loaded from the row found.
  // ID 7002 and status 1 prove that the second write won, and environment 4 that it carried over
  // the value left in the same object.
  TOrvDMLIntegracaoPedidosValues back;
  back.SetLANCAMENTO(300);
  back.SetMOVIMENTO("ORC");
  ASSERT_TRUE(links.Select(back)) << links.MessageResult();
  EXPECT_EQ(back.ID(), 7002);
  EXPECT_EQ(back.SYNC_STATUS(), 1);
  EXPECT_EQ(back.ENVIRONMENT(), 4);
  EXPECT_FALSE(links.Insert(link, false));  // a plain insert of the same key is refused
  // A refused statement is reported through the false return and a message text, not through an
  // exception that reaches the caller.
  EXPECT_FALSE(links.MessageResult().empty());
  // Removes the link so that quote 300 does not stay in the database the other tests share.
  ASSERT_TRUE(links.Delete(link));

  TOrvDMLOrcamentoFormasPgtos pays;
  TOrvDMLOrcamentoFormasPgtosValues pay;
  pay.SetORCAMENTO(300);
  pay.SetPAGAMENTO_ID("12");
  // The text is longer than what is kept: 300 characters go in and 255 are stored. The value is
  // shortened rather than making the insert fail, so an overlong transaction text does not stop an
  // import.
  pay.SetPAGAMENTO_TID(std::string(300, 't'));
  pay.SetPAGAMENTO_NUM_PARCELAS(3);
  ASSERT_TRUE(pays.Insert(pay, true)) << pays.MessageResult();
  pay.SetPAGAMENTO_NUM_PARCELAS(6);
  // Same quote, other number of instalments: the upsert matches on ORCAMENTO and turns 3 into 6 in
  // the existing row.
  ASSERT_TRUE(pays.Insert(pay, true)) << pays.MessageResult();
  EXPECT_EQ(count("select count(*) from ORCAMENTO_FORMAS_PGTOS where ORCAMENTO = 300"), 1);
  EXPECT_EQ(count("select PAGAMENTO_NUM_PARCELAS from ORCAMENTO_FORMAS_PGTOS where ORCAMENTO = 300"), 6);
  EXPECT_EQ(count("select char_length(PAGAMENTO_TID) from ORCAMENTO_FORMAS_PGTOS where ORCAMENTO = 300"), 255);
  TOrvDMLOrcamentoFormasPgtosValues payBack;
  payBack.SetORCAMENTO(300);
  ASSERT_TRUE(pays.Select(payBack));
  EXPECT_EQ(payBack.PAGAMENTO_ID(), "12");
  EXPECT_EQ(payBack.PAGAMENTO_NUM_PARCELAS(), 6);
  ASSERT_TRUE(pays.Delete(pay));
}

// ---------------------------------------------------------------------------
// Order lookups

TEST_F(OrderLinksAndCatalogue, QuoteOfAPlatformOrder) {
  struct Case {
    const char* movimento;
    std::int32_t id, filial, environment;
    std::set<std::int32_t> quotes;  // any of them; empty: none
    // The optional conditions expected between the id line and the group by, in the order the
    // query writes them: environment first, then company.
    Lines filters;
  };
  // An environment or company of 0 or below adds no condition; the -1 case shows it for the
  // environment. The left join keeps a link whose quote is missing, so 5003 still answers 999.
  // Once company 1 is asked for, OC.FILIAL is null for that link and the condition rejects it. The
  // join also demands 'ORC', so the 'PED' link of 5004 gets no quote columns but still returns its
  // own LANCAMENTO, 102.
  const Case cases[] = {
      {"ORC", 5001, 0, 4, {100}, {"and IPD.ENVIRONMENT = 4"}},
      {"ORC", 5001, 0, 5, {102}, {"and IPD.ENVIRONMENT = 5"}},
      {"ORC", 5001, 0, 0, {100, 102}, {}},  // two links: one of them
      {"ORC", 5003, 0, 4, {999}, {"and IPD.ENVIRONMENT = 4"}},
      {"ORC", 5003, 1, 4, {}, {"and IPD.ENVIRONMENT = 4", "and OC.FILIAL = 1"}},  // its quote is gone
      {"ORC", 5002, 1, 0, {}, {"and OC.FILIAL = 1"}},
      {"ORC", 5002, 2, -1, {101}, {"and OC.FILIAL = 2"}},
      {"PED", 5004, 0, 0, {102}, {}},
      {"PED", 5001, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.movimento + " filial " + std::to_string(c.filial));
    auto q = query<TOrvQryIntegraSalesOrderGetID>();
    q->SetMOVIMENTO(c.movimento);
    q->SetID(c.id);
    q->SetFilial(c.filial);
    q->SetEnvironment(c.environment);
    // Open returns true when a row was found, so an empty set of expected quotes stands for false.
    EXPECT_EQ(q->Open(), !c.quotes.empty()) << q->MessageResult();
    if (c.quotes.empty()) {
      // Without a row the getter yields 0, which callers can read as no quote.
      EXPECT_EQ(q->GetLANCAMENTO(), 0);
    } else {
      // Platform order 5001 has links to 100 and 102. Without an environment the statement takes
      // the first group and has no order by, so either quote is a correct answer.
      EXPECT_TRUE(c.quotes.count(q->GetLANCAMENTO())) << q->GetLANCAMENTO();
    }
    Lines expected = {"select first 1 skip 0 IPD.LANCAMENTO", "from INTEGRACAO_PEDIDOS IPD",
                      "left join ORCAMENTO OC on (IPD.LANCAMENTO = OC.CODIGO and IPD.MOVIMENTO = 'ORC')",
                      "where IPD.MOVIMENTO = '" + std::string(c.movimento) + "'",
                      "and IPD.ID = " + std::to_string(c.id)};
    expected.insert(expected.end(), c.filters.begin(), c.filters.end());
    expected.push_back("group by IPD.LANCAMENTO");
    EXPECT_EQ(q->SQL(), expected);
  }
}

TEST_F(OrderLinksAndCatalogue, QuoteOfAPlatformDocumentInTheListedEnvironments) {
  struct Case {
    const char* document;
    // The document as it must appear in the SQL: apostrophes doubled, and an empty text turned
    // into null. A comparison with null is never true, so an empty document finds no quote.
    const char* docLiteral;
    const char* list;
    bool opens;
    std::int32_t quote;
    const char* inLine;
  };
  // The list is split at commas and each entry must be a whole number from end to end. In "4.5,
  // 4a, -3, 99999999999" the first two are not whole numbers and the last exceeds 32 bits, so only
  // -3 remains. Blanks around an entry are dropped, giving in(4,5) for "4, 5". Document PED-1 is
  // linked in environment 4, so asking for 5 alone finds nothing.
  const Case cases[] = {
      {"PED-1", "'PED-1'", "4, 5", true, 100, "where IP.ENVIRONMENT in(4,5)"},
      {"PED-1", "'PED-1'", " 5 ", false, 0, "where IP.ENVIRONMENT in(5)"},
      {"PED'3", "'PED''3'", "5", true, 102, "where IP.ENVIRONMENT in(5)"},
      // only the whole numbers of the list reach the statement
      {"PED-1", "'PED-1'", "x, 4, 1) or (1=1", true, 100, "where IP.ENVIRONMENT in(4)"},
      {"PED-1", "'PED-1'", "4.5, 4a, -3, 99999999999", false, 0, "where IP.ENVIRONMENT in(-3)"},
      // an empty list: the statement is refused
      {"PED-1", "'PED-1'", "", false, 0, "where IP.ENVIRONMENT in()"},
      {"PED-1", "'PED-1'", "abc", false, 0, "where IP.ENVIRONMENT in()"},
      {"", "null", "4", false, 0, "where IP.ENVIRONMENT in(4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " in " + c.list);
    auto q = query<TOrvQryIntegrOrderByDocument>();
    q->SetNUMERO_DOCUMENTO(c.document);
    q->SetENVIRONMENT_LIST(c.list);
    EXPECT_EQ(q->Open(), c.opens);
    // Open returns false both for a refused statement and for one without rows. The refused cases
    // are recognised by their empty in() and checked through the message; the others through the
    // quote code.
    if (std::string(c.inLine).ends_with("in()")) {
      EXPECT_FALSE(q->MessageResult().empty());  // refused by the database
    } else {
      EXPECT_EQ(q->GetLANCAMENTO(), c.quote);
    }
    const std::string doc = c.docLiteral;
    EXPECT_EQ(q->SQL(), (Lines{"select first 1 skip 0 IP.LANCAMENTO", "from INTEGRACAO_PEDIDOS IP",
                               "inner join ORCAMENTO OC on (OC.CODIGO = IP.LANCAMENTO and OC.DOCUMENTO = " + doc + ")",
                               c.inLine, "and IP.MOVIMENTO = 'ORC'"}));
  }
}

TEST_F(OrderLinksAndCatalogue, SalesOrderOfAQuoteUnlessCancelled) {
  struct Case {
    std::int32_t quote, order;
  };
  // Quote 100 has the open order 500. Order 501 of quote 101 carries a cancellation date, so the
  // join condition DT_CANCELAR is null drops it. Quote 102 was never turned into an order, and
  // quote 0 does not exist. The last three look alike to the caller: no row.
  for (const Case& c : {Case{100, 500}, Case{101, 0}, Case{102, 0}, Case{0, 0}}) {
    auto q = query<TOrvQryBudgetToSaleOrder>();
    q->SetCODIGO_ORCAMENTO(c.quote);
    EXPECT_EQ(q->Open(), c.order > 0) << c.quote;
    EXPECT_EQ(q->GetCODIGO_PEDIDO(), c.order) << c.quote;
    // The quote code is read from the result row, not echoed from the value set, so it is 0 when
    // there is no order.
    EXPECT_EQ(q->GetCODIGO_ORCAMENTO(), c.order > 0 ? c.quote : 0);
    EXPECT_EQ(q->SQL(),
              (Lines{"select first 1 skip 0", "  OC.CODIGO as CODIGO_ORCAMENTO,", "  PE.CODIGO as CODIGO_PEDIDO",
                     "from ORCAMENTO OC", "inner join PEDIDO PE on (PE.NUM_OC = OC.CODIGO and PE.DT_CANCELAR is null)",
                     "where OC.CODIGO = " + std::to_string(c.quote), "order by OC.CODIGO"}));
  }
}

TEST_F(OrderLinksAndCatalogue, QuoteStatusOfAPlatformStatus) {
  struct Case {
    std::int32_t filial, environment;
    const char* status;
    std::int32_t quoteStatus;
    const char* statusLiteral;
  };
  // The same platform status maps to different quote statuses by environment: "paid" is 3 in 4 and
  // 4 in 5, and company 2 has no mapping. A blank status is trimmed to null and matches nothing.
  // The text with apostrophes stays a single literal because each one is doubled.
  const Case cases[] = {
      {1, 4, "paid", 3, "'paid'"},
      {1, 5, "paid", 4, "'paid'"},
      {2, 4, "paid", 0, "'paid'"},
      {1, 4, "  ", 0, "null"},
      {1, 4, "x' or ''='", 0, "'x'' or ''''='''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto q = query<TOrvQryIntegrBudgetStatusByID>();
    q->SetCODIGO_FILIAL(c.filial);
    q->SetENVIRONMENT(c.environment);
    q->SetSTATUS_ID(c.status);
    EXPECT_EQ(q->Open(), c.quoteStatus > 0);
    EXPECT_EQ(q->GetSTATUS_ORCAMENTO(), c.quoteStatus);
    EXPECT_EQ(q->SQL(), (Lines{"select IOS.STATUS_ORCAMENTO", "from INTEGRACAO_ORCAMENTO_STATUS IOS",
                               "where IOS.FILIAL = " + std::to_string(c.filial),
                               "and IOS.ENVIRONMENT = " + std::to_string(c.environment),
                               "and IOS.STATUS_ID = " + std::string(c.statusLiteral)}));
  }
}

// ---------------------------------------------------------------------------
// Catalogue

TEST_F(OrderLinksAndCatalogue, StockPositionFromTheProcedureOfTheSetting) {
  struct Case {
    std::int32_t filial;
    bool original;
    double balance;
    const char* from;
  };
  // Company and flag choose the row and the procedure. A negative company is passed on as 0, so -1
  // gives the same balance 7 as 0. The flag switches to the _ORIG procedure, where the balance is
  // 9. Company 3 has no row, so Open is false and the balance reads 0.
  const Case cases[] = {
      {0, false, 7, "from P_POSICAO_ESTOQUE_ECOMM('CAM''01', 0, 'S')"},
      {-1, false, 7, "from P_POSICAO_ESTOQUE_ECOMM('CAM''01', 0, 'S')"},
      {2, false, 5, "from P_POSICAO_ESTOQUE_ECOMM('CAM''01', 2, 'S')"},
      {0, true, 9, "from P_POSICAO_ESTOQUE_ECOMM_ORIG('CAM''01', 0, 'S')"},
      {3, false, 0, "from P_POSICAO_ESTOQUE_ECOMM('CAM''01', 3, 'S')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    auto q = query<TOrvQryItemInventory>();
    q->SetCODIGO_PRODUTO("CAM'01");
    q->SetCODIGO_FILIAL(c.filial);
    q->SetSyncItemOriginal(c.original);
    EXPECT_EQ(q->Open(), c.balance > 0) << q->MessageResult();
    EXPECT_DOUBLE_EQ(q->GetEST_ATUAL(), c.balance);
    const Lines& sql = q->SQL();
    // The 35 lines are the select, three fixed columns, thirty grid balances and the from line.
    // Grid balance n thus stands at index 3 + n: SALDO_GD10 at 13 and SALDO_GD30 at 33, the last
    // column and therefore without a comma.
    ASSERT_EQ(sql.size(), 35u);
    EXPECT_EQ((Lines{sql.begin(), sql.begin() + 6}),
              (Lines{"select", "  ESTOQUE_MINIMO as MINIMO,", "  ESTOQUE_MAXIMO as MAXIMO,",
                     "  SALDO_ESTOQUE EST_ATUAL,", "  SALDO_GD01 as ESGD01,", "  SALDO_GD02 as ESGD02,"}));
    EXPECT_EQ(sql[13], "  SALDO_GD10 as ESGD10,");
    EXPECT_EQ(sql[33], "  SALDO_GD30 as ESGD30");
    EXPECT_EQ(sql[34], c.from);
  }
  // Neither company nor flag is set here, yet the row of company 0 in the normal procedure comes
  // back, so these are the defaults.
  auto q = query<TOrvQryItemInventory>();
  q->SetCODIGO_PRODUTO("CAM'01");
  ASSERT_TRUE(q->Open());
  EXPECT_DOUBLE_EQ(q->GetMINIMO(), 1);
  EXPECT_DOUBLE_EQ(q->GetMAXIMO(), 10);
  EXPECT_DOUBLE_EQ(q->GetESGD01(), 3);
  EXPECT_DOUBLE_EQ(q->GetESGD02(), 4);
  // SALDO_GD03 is not given a value in the seed row and reads as 0.
  EXPECT_DOUBLE_EQ(q->GetESGD03(), 0);
  EXPECT_DOUBLE_EQ(q->GetESGD30(), 30);
}

TEST_F(OrderLinksAndCatalogue, PlatformIdOfASkuAndGridPositionOfASize) {
  struct IdCase {
    const char* sku;
    std::int16_t environment;
    std::vector<std::int32_t> ids;
  };
  // The SKU alone does not identify a product: CAM'01-M is 801 in environment 3 and 804 in
  // environment 4. DUPLO belongs to two products in the same environment, so callers must be ready
  // for more than one id.
  const IdCase ids[] = {{"CAM'01-M", 3, {801}}, {"CAM'01-M", 4, {804}}, {"DUPLO", 3, {802, 803}}, {"", 3, {}}};
  for (const IdCase& c : ids) {
    auto q = query<TOrvQryProductIDGet>();
    q->SetSKU(c.sku);
    q->SetENVIROMENT_ID(c.environment);
    EXPECT_EQ(q->Open(), !c.ids.empty()) << c.sku;
    std::vector<std::int32_t> got;
    // The callback runs for each row, beginning with the one Open has already positioned on.
    if (!c.ids.empty()) q->Next([&] { got.push_back(q->GetPRODUTO_ID()); });
    EXPECT_EQ(got, c.ids) << c.sku;
  }
  auto id = query<TOrvQryProductIDGet>();
  id->SetSKU("CAM'01-M");
  id->SetENVIROMENT_ID(3);
  id->Open();
  // Grouping by the id makes the query return it once even if several rows of the SKU carry it.
  EXPECT_EQ(id->SQL(), (Lines{"select IP.PRODUTO_ID", "from INTEGRACAO_PRODUTOS IP", "where IP.SKU = 'CAM''01-M'",
                              "and IP.ENVIROMENT = 3", "group by IP.PRODUTO_ID"}));

  struct PosCase {
    const char* product;
    const char* size;
    bool row;
    std::int32_t position;
  };
  // The row depends on the product, not on the position. An unknown size GG and a product without
  // a grid both give a row with position 0, while the unknown product NADA gives no row. The
  // position reads 0 in all three, so only Open tells them apart.
  for (const PosCase& c : {PosCase{"CAM'01", "M", true, 2}, PosCase{"CAM'01", "GG", true, 0},
                           PosCase{"SEM-GRADE", "M", true, 0}, PosCase{"NADA", "M", false, 0}}) {
    auto q = query<TOrvQryItemSizePosition>();
    q->SetCODIGO_PRODUTO(c.product);
    q->SetTAMANHO(c.size);
    EXPECT_EQ(q->Open(), c.row) << c.product << " " << c.size << q->MessageResult();
    EXPECT_EQ(q->GetPOSICAO_GRADE(), c.position) << c.product << " " << c.size;
  }
  auto pos = query<TOrvQryItemSizePosition>();
  pos->SetCODIGO_PRODUTO("CAM'01");
  pos->SetTAMANHO("M");
  pos->Open();
  // The position is fetched by a subselect in the column list. Joining the procedure instead could
  // lose the product when it returns nothing.
  EXPECT_EQ(pos->SQL(), (Lines{"select", "  (select O_POSICAO from P_GRADE_POSICAO(PR.GRADE, 'M')) as POSICAO_GRADE",
                               "from PRODUTO PR", "where PR.CODIGO = 'CAM''01'", "order by PR.CODIGO, PR.GRADE"}));
}

TEST_F(OrderLinksAndCatalogue, DiscountsOfAProductSideBySide) {
  struct Case {
    std::int32_t filial, environment;
    double collection, product;
  };
  // Company 1 in environment 4 has both discounts: 5 through the product's collection 3, and 8
  // through the product itself. For the other pairs both read 0, but the product row and its
  // maximum discount of 10 are still there.
  for (const Case& c : {Case{1, 4, 5, 8}, Case{2, 4, 0, 0}, Case{1, 5, 0, 0}}) {
    auto q = query<TOrvQryIntegrItemsDiscount>();
    q->SetFILIAL(c.filial);
    q->SetENVIRONMENT(c.environment);
    q->SetCODIGO_PRODUTO("CAM'01");
    ASSERT_TRUE(q->Open()) << q->MessageResult();
    EXPECT_EQ(q->GetCODIGO(), "CAM'01");
    EXPECT_DOUBLE_EQ(q->GetDESCONTO_MAXIMO(), 10);
    EXPECT_DOUBLE_EQ(q->GetPERCE_DESCONTO_COLECAO(), c.collection);
    EXPECT_DOUBLE_EQ(q->GetPERCE_DESCONTO_PRODUTO(), c.product);
    const std::string f = std::to_string(c.filial), e = std::to_string(c.environment);
    // Company and environment stand in the join conditions, not in the where clause. Moved there,
    // they would reject the nulls of a missing discount and the product would vanish from the
    // result.
    EXPECT_EQ(q->SQL(), (Lines{"select", "  PR.CODIGO,", "  PR.DESCONTO_MAXIMO,",
                               "  ICC.PERCE_DESCONTO as PERCE_DESCONTO_COLECAO,",
                               "  IPD.PERCE_DESCONTO as PERCE_DESCONTO_PRODUTO", "from PRODUTO PR",
                               "left join INTEGRACAO_CATEG_COLECOES ICC on (ICC.FILIAL = " + f +
                                   " and ICC.ENVIRONMENT = " + e + " and PR.COLECAO = ICC.COLECAO)",
                               "left join INTEGRACAO_PRODUTO_DESCONTOS IPD on (IPD.FILIAL = " + f +
                                   " and IPD.ENVIRONMENT = " + e + " and PR.CODIGO = IPD.PRODUTO)",
                               "where PR.CODIGO = 'CAM''01'"}));
  }
  // An empty product code matches no product, so here, unlike a product without discounts, Open
  // itself is false.
  auto none = query<TOrvQryIntegrItemsDiscount>();
  none->SetCODIGO_PRODUTO("");
  EXPECT_FALSE(none->Open());
  EXPECT_EQ(none->GetCODIGO(), "");
}

}  // namespace
}  // namespace orv
