// The integration queries of the platform clients, the brand command and the
// quote item queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "date_time.h"
#include "dml_integracao_marcas.h"
#include "integration_db_test.h"
#include "queries/qry_integration_platform.h"
#include "queries/qry_integration_quote_items.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// Several rows exist to be left out: salesman 0 shares the document of salesman 7, price table id
// 11 is in environment 5, and invoice 701 belongs to company 2. Others are inserted against the
// expected order, such as price table 2 before 1 and item 801 before 800, so the order by clauses
// have something to do. Rows put into the FX_ tables are read back through the views and
// procedures the queries name.
const char* const kPlatformQueriesRows = R"(
insert into INTEGRACAO_MARKETPLACE values (1, 4, 10, 'MKT', 12.5);
insert into VENDEDOR (CODIGO, CPF, COMIS_SOBRE) values (7, '123.456.789-01', 'G');
insert into VENDEDOR (CODIGO, CPF, COMIS_SOBRE) values (0, '123.456.789-01', 'L');
insert into VENDEDOR (CODIGO, CPF) values (8, null);
insert into FX_GRADE_TAMANHOS_CORES values ('REF1', 'REF1-P', 'P', 1, '7890001', 7, 'REF1-P-AZ', 'AZ', ' Azul ');
insert into FX_GRADE_TAMANHOS_CORES values ('REF1', 'REF1-M', 'M', 2, '7890002', 7, 'REF1-M-AZ', 'AZ', 'Azul');
insert into FX_GRADE_TAMANHOS_CORES values ('REF2', 'REF2-U', 'U', 1, null, 8, 'REF2-U', null, null);
insert into COND_PGTO (CODIGO, DESCRICAO, EM_USO, PARCELAS, EXPORTA) values (1, 'A VISTA', 'S', 1, '01.03.2025');
insert into COND_PGTO (CODIGO, DESCRICAO, EM_USO, PARCELAS, EXPORTA) values (2, '3X', 'N', 3, '01.01.2024');
insert into INTEGRACAO_COND_PGTOS values (1, 4, 1);
insert into INTEGRACAO_COND_PGTOS values (1, 4, 2);
insert into INTEGRACAO_TABELAS values (1, 4, 2, 20);
insert into INTEGRACAO_TABELAS values (1, 4, 1, 10);
insert into INTEGRACAO_TABELAS values (1, 5, 1, 11);
insert into INTEGRACAO_CATEG_COLECOES (FILIAL, ENVIRONMENT, COLECAO, CATAGORIA_ID, PERCE_DESCONTO) values (1, 4, 3, '77', 5);
insert into INTEGRA_PEDIDO_STATUS_FILA values (1, 4, 600, 1);
insert into INTEGRA_PEDIDO_STATUS_FILA values (1, 4, 601, 2);
insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO, CODIGO_ORCAMENTO,
  ORDER_ID, NUMERO_FATURA, URL_BASE_RASTREIO, FILIAL_CNPJ, DESTINO_CPF_CNPJ, DESTINO_PESSOA, NUM_CONHEC,
  EXPED_URL_RASTREIO, EXPED_DATA_CHEGADA, NOME_TRANSPORTADORA, DOCUMENTO_PEDIDO)
  values (1, 4, 700, 1, 600, 200, 9001, '000123', 'https://rastreio/{codigo}', '11.111.111/0001-11',
  '123.456.789-01', 'ANA', 'BR123', 'https://rastreio/BR123', '10.03.2025 12:00:00', 'Transportes X', 'PED-9001');
insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO)
  values (2, 4, 701, 0, 601);
insert into FX_INTEGRACAO_ORCAMENTO_ITEMS values (1, 4, 700, 200, '5102', 801, 'CAM-01-M', 2, 3, 'X-CAM-01-M');
insert into FX_INTEGRACAO_ORCAMENTO_ITEMS values (1, 4, 700, 200, '5102', 800, 'CAM-01-P', 1, 1, 'X-CAM-01-P');
insert into FX_ORCAMENTO_ITEMS_VARIACAO values (200, 'OC200-1', 'CAM-01', 7, 2, 'M', 'S', 'CAM-01-M', 3, 2, 'X',
  'X-CAM-01-M');
)";

// One database with the rows above serves all tests of the suite. Apart from the brand test, which
// writes to INTEGRACAO_MARCAS, the tests only read, so they do not depend on the order in which
// they run.
class PlatformQueries : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase(kPlatformQueriesRows); }
  static void TearDownTestSuite() { StopDatabase(); }
};

TEST_F(PlatformQueries, MarketplaceChargeTypeAndSalesmanByDocument) {
  struct Market {
    std::int32_t form;
    const char* type;
    double fee;
  };
  // Payment form 10 is configured for company 1 in environment 4. Form 11 is not, so Open returns
  // false and the getters fall back to an empty text and 0; a fee of 0 alone does not say whether
  // a row was found.
  for (const Market& c : {Market{10, "MKT", 12.5}, Market{11, "", 0}}) {
    auto q = query<TOrvQryIntegrationMarketplace>();
    q->SetFILIAL(1);
    q->SetENVIRONMENT(4);
    q->SetFORMA_PGTO_ID(c.form);
    EXPECT_EQ(q->Open(), *c.type != 0);
    EXPECT_EQ(q->GetTIPO_COBRANCA(), c.type);
    EXPECT_DOUBLE_EQ(q->GetTAXA_MKTPLACE(), c.fee);
    EXPECT_EQ(q->SQL(), (Lines{"select first 1 skip 0 IMK.TIPO_COBRANCA, IMK.TAXA_MKTPLACE",
                               "from INTEGRACAO_MARKETPLACE IMK", "where IMK.FILIAL = 1", "and IMK.ENVIRONMENT = 4",
                               "and IMK.FORMA_PGTO_ID = " + std::to_string(c.form)}));
  }
  struct Salesman {
    const char* document;
    const char* literal;
    std::int32_t code;
    const char* basis;
  };
  // Salesman 0 has the same document as 7, and the condition CODIGO > 0 keeps him out; basis "G"
  // rather than "L" confirms which row was read. A blank document becomes null and does not find
  // salesman 8, whose CPF is null, since null equals nothing in SQL. The digits without
  // punctuation find nobody: the document is compared as stored, so callers must pass it in the
  // same format.
  for (const Salesman& c : {Salesman{"123.456.789-01", "'123.456.789-01'", 7, "G"}, Salesman{" ", "null", 0, ""},
                            Salesman{"12345678901", "'12345678901'", 0, ""}}) {
    auto q = query<TOrvQrySalesManByCpfCnpj>();
    q->SetCPF_CNPJ(c.document);
    EXPECT_EQ(q->Open(), c.code > 0) << c.document;
    EXPECT_EQ(q->GetCODIGO(), c.code);
    EXPECT_EQ(q->GetCOMIS_SOBRE(), c.basis);
    EXPECT_EQ(q->SQL(), (Lines{"select VE.CODIGO, VE.COMIS_SOBRE", "from VENDEDOR VE", "where VE.CODIGO > 0",
                               "and VE.CPF = " + std::string(c.literal), "order by VE.CODIGO, VE.CPF"}));
  }
}

TEST_F(PlatformQueries, SizeAndColourVariantsOfAReference) {
  auto q = query<TOrvQryItemAttributesColorsValues>();
  q->SetREFERENCIA("REF1");
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  EXPECT_EQ(q->SQL(), (Lines{"select", "  O_PRODUTO,", "  O_TAMANHO,", "  O_POSICAO,", "  O_CODIGO_BARRAS,",
                             "  O_GRADE,", "  O_CODIGO_GERADO,", "  O_CODIGO_COR,", "  O_DESCRICAO_COR",
                             "from P_GRADE_TAMANHOS_PRODUTOS_CORES('REF1')"}));
  // Each row is flattened to one text of its eight columns, so a single comparison checks the
  // values, the number of rows and their order. The variant of REF2 must not appear.
  std::vector<std::string> rows;
  q->Next([&] {
    rows.push_back(q->GetO_PRODUTO() + "|" + q->GetO_TAMANHO() + "|" + std::to_string(q->GetO_POSICAO()) + "|" +
                   q->GetO_CODIGO_BARRAS() + "|" + std::to_string(q->GetO_GRADE()) + "|" + q->GetO_CODIGO_GERADO() +
                   "|" + q->GetO_CODIGO_COR() + "|" + q->GetO_DESCRICAO_COR());
  });
  // the procedure's fixed-width texts come back trimmed
  EXPECT_EQ(rows, (std::vector<std::string>{"REF1-P|P|1|7890001|7|REF1-P-AZ|AZ|Azul",
                                            "REF1-M|M|2|7890002|7|REF1-M-AZ|AZ|Azul"}));
  // An empty reference is passed to the procedure as null and yields no variants, not those of all
  // references.
  auto none = query<TOrvQryItemAttributesColorsValues>();
  none->SetREFERENCIA("");
  EXPECT_FALSE(none->Open());
  EXPECT_EQ(none->SQL().back(), "from P_GRADE_TAMANHOS_PRODUTOS_CORES(null)");
}

TEST_F(PlatformQueries, PaymentConditionsPriceTablesAndCollectionCategory) {
  struct Case {
    TDateTime since;
    const char* literal;
    std::vector<std::int32_t> conditions;
  };
  // A condition is returned when its EXPORTA date is not before the given one. From 1 February
  // 2025 only condition 1, dated 1 March 2025, qualifies; from 2023 condition 2 of January 2024
  // joins it. A date of 0 is written as null, and the comparison with null rejects every row, so
  // an unset date means nothing to export, not everything.
  for (const Case& c : {Case{EncodeDate(2025, 2, 1), "'01.02.2025 00:00:00'", {1}},
                        Case{EncodeDate(2023, 1, 1), "'01.01.2023 00:00:00'", {1, 2}}, Case{0, "null", {}}}) {
    auto q = query<TOrvQryPaymentConditions>();
    q->SetDATA_EXPORTA(c.since);
    q->SetFILIAL(1);
    q->SetENVIRONMENT(4);
    EXPECT_EQ(q->Open(), !c.conditions.empty()) << c.literal;
    std::vector<std::int32_t> got;
    if (!c.conditions.empty()) q->Next([&] { got.push_back(q->GetCOND_PGTO()); });
    // The statement has no order by, so the codes are sorted before they are compared.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.conditions);
    // The date is written day first and with its time. EM_USO is selected but not filtered on, so
    // condition 2, which is marked 'N', is delivered as well and the caller has to look at the
    // flag.
    EXPECT_EQ(q->SQL(), (Lines{"select", "  ICP.COND_PGTO,", "  CP.DESCRICAO,", "  CP.EM_USO,", "  CP.PARCELAS",
                               "from INTEGRACAO_COND_PGTOS ICP",
                               "inner join COND_PGTO CP on (CP.CODIGO = ICP.COND_PGTO and CP.EXPORTA >= " +
                                   std::string(c.literal) + ")",
                               "where ICP.FILIAL = 1", "and ICP.ENVIRONMENT = 4"}));
  }
  // Opened again with the date that leaves one condition, so the getters can be read straight
  // after Open without stepping through rows.
  auto cond = query<TOrvQryPaymentConditions>();
  cond->SetDATA_EXPORTA(EncodeDate(2025, 2, 1));
  cond->SetFILIAL(1);
  cond->SetENVIRONMENT(4);
  ASSERT_TRUE(cond->Open());
  EXPECT_EQ(cond->GetDESCRICAO(), "A VISTA");
  EXPECT_EQ(cond->GetEM_USO(), "S");
  EXPECT_EQ(cond->GetPARCELAS(), 1);

  auto prices = query<TOrvQryPriceListIntegra>();
  prices->SetFILIAL(1);
  prices->SetENVIRONMENT(4);
  ASSERT_TRUE(prices->Open());
  std::vector<std::pair<std::int32_t, std::int32_t>> tables;
  prices->Next([&] { tables.emplace_back(prices->GetTABELA_PRECO(), prices->GetTABELA_ID()); });
  // Table 2 was inserted before table 1, so this order comes from the order by. The id 11 of table
  // 1 is absent because it belongs to environment 5.
  EXPECT_EQ(tables, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 10}, {2, 20}}));
  EXPECT_EQ(prices->SQL(), (Lines{"select", "  ITB.TABELA_PRECO,", "  ITB.TABELA_ID", "from INTEGRACAO_TABELAS ITB",
                                  "where ITB.FILIAL = 1", "and ITB.ENVIRONMENT = 4",
                                  "order by ITB.FILIAL, ITB.ENVIRONMENT, ITB.TABELA_PRECO, ITB.TABELA_ID"}));

  auto collection = query<TOrvQryIntegrCategoriesCollection>();
  collection->SetFILIAL(1);
  collection->SetENVIRONMENT(4);
  collection->SetCOLECAO(3);
  ASSERT_TRUE(collection->Open()) << collection->MessageResult();
  EXPECT_EQ(collection->GetCATAGORIA_ID(), "77");
  EXPECT_DOUBLE_EQ(collection->GetPERCE_DESCONTO(), 5);
  EXPECT_EQ(collection->SQL(),
            (Lines{"select", " ICC.CATAGORIA_ID,", " ICC.PERCE_DESCONTO", "from INTEGRACAO_CATEG_COLECOES ICC",
                   "where FILIAL = 1", "and ENVIRONMENT = 4", "and COLECAO = 3"}));
  // The same query object is opened a second time with another collection. The statement is
  // rebuilt from the new value, and the category reads empty afterwards, not "77" left over from
  // the first result.
  collection->SetCOLECAO(4);
  EXPECT_FALSE(collection->Open());
  EXPECT_EQ(collection->GetCATAGORIA_ID(), "");
}

TEST_F(PlatformQueries, OrderStatusQueueWithWhatTheInvoiceViewCarries) {
  auto q = query<TOrvQryOrderStatusQueue>();
  q->SetFILIAL(1);
  q->SetENVIRONMENT(4);
  q->SetSTATUS_PEDIDO(1);
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  // The width of the text up to and including the opening parenthesis of the join, which places
  // the two continued conditions under the first one. A longer view name or alias would change it.
  const std::string indent(42, ' ');
  // Order code, company and environment must all agree for the join, since the invoice view holds
  // rows of several companies. VERSAO is Firebird's RDB$RECORD_VERSION, a value that changes when
  // another transaction rewrites the queue row, so it identifies the state that was read.
  EXPECT_EQ(q->SQL(), (Lines{"select",
                             "  IPSF.FILIAL,",
                             "  IPSF.ENVIRONMENT,",
                             "  IPSF.CODIGO_PEDIDO,",
                             "  IPSF.STATUS_PEDIDO,",
                             "  VIF.ORDER_ID,",
                             "  VIF.URL_BASE_RASTREIO,",
                             "  VIF.FILIAL_CNPJ,",
                             "  VIF.NUMERO_FATURA,",
                             "  VIF.DESTINO_CPF_CNPJ,",
                             "  VIF.DESTINO_PESSOA,",
                             "  VIF.NUM_CONHEC,",
                             "  VIF.EXPED_URL_RASTREIO,",
                             "  VIF.EXPED_DATA_CHEGADA,",
                             "  VIF.NOME_TRANSPORTADORA,",
                             "  VIF.DOCUMENTO_PEDIDO,",
                             "  VIF.CODIGO_ORCAMENTO,",
                             "  IPSF.RDB$RECORD_VERSION as VERSAO",
                             "from INTEGRA_PEDIDO_STATUS_FILA IPSF",
                             "inner join VWS_INTEGRACAO_FATURAS VIF on (VIF.CODIGO_PEDIDO = IPSF.CODIGO_PEDIDO and",
                             indent + "VIF.CODIGO_FILIAL = IPSF.FILIAL and",
                             indent + "VIF.ENVIRONMENT = IPSF.ENVIRONMENT)",
                             "where IPSF.FILIAL = 1",
                             "and IPSF.ENVIRONMENT = 4",
                             "and IPSF.STATUS_PEDIDO = 1"}));
  // The first four values come from the queue row itself; the rest, from the order id on, come
  // from the invoice view joined to it.
  EXPECT_EQ(q->GetFILIAL(), 1);
  EXPECT_EQ(q->GetENVIRONMENT(), 4);
  EXPECT_EQ(q->GetCODIGO_PEDIDO(), 600);
  EXPECT_EQ(q->GetSTATUS_PEDIDO(), 1);
  EXPECT_EQ(q->GetORDER_ID(), 9001);
  EXPECT_EQ(q->GetURL_BASE_RASTREIO(), "https://rastreio/{codigo}");
  EXPECT_EQ(q->GetFILIAL_CNPJ(), "11.111.111/0001-11");
  EXPECT_EQ(q->GetNUMERO_FATURA(), "000123");
  EXPECT_EQ(q->GetDESTINO_CPF_CNPJ(), "123.456.789-01");
  EXPECT_EQ(q->GetDESTINO_PESSOA(), "ANA");
  EXPECT_EQ(q->GetNUM_CONHEC(), "BR123");
  EXPECT_EQ(q->GetEXPED_URL_RASTREIO(), "https://rastreio/BR123");
  // The seed text '10.03.2025 12:00:00' is day first, so it must come back as 10 March and not as
  // 3 October.
  EXPECT_EQ(q->GetEXPED_DATA_CHEGADA(), EncodeDateTime(2025, 3, 10, 12, 0, 0));
  EXPECT_EQ(q->GetNOME_TRANSPORTADORA(), "Transportes X");
  EXPECT_EQ(q->GetDOCUMENTO_PEDIDO(), "PED-9001");
  EXPECT_EQ(q->GetCODIGO_ORCAMENTO(), 200);
  // Status 1 must give exactly one row: stepping past it reaches the end of the data set.
  q->DataSet().Next();
  EXPECT_TRUE(q->DataSet().Eof());
  // order 601's invoice row is another company's: nothing joins
  q->SetSTATUS_PEDIDO(2);
  // The join is an inner one, so a queue entry without a matching invoice is not delivered at all,
  // rather than delivered with empty invoice fields.
  EXPECT_FALSE(q->Open());
}

TEST_F(PlatformQueries, BrandsAreUpsertedByEnvironmentCompanyAndId) {
  TOrvDMLIntegracaoMarcasValues v;
  v.SetENVIRONMENT(4);
  v.SetFILIAL(1);
  // Trailing blanks are dropped from the brand id. As it is part of the key, keeping them would
  // make "B-1   " and "B-1" depend on how the database compares blanks.
  v.SetBRAND_ID("B-1   ");
  // The description is cut to 120 characters; the 130 given here appear shortened in the insert
  // and the update below.
  v.SetBRAND_DESCR(std::string(130, 'n'));
  v.SetBRAND_PARTNER_ID("17");
  EXPECT_EQ(v.BRAND_ID(), "B-1");
  const std::string name = "'" + std::string(120, 'n') + "'";
  TOrvDMLIntegracaoMarcas brands;
  // The upsert matches on environment, company and brand id. The same brand id can thus exist once
  // per company and environment, while the description and partner id are simply overwritten.
  EXPECT_EQ(brands.InsertSQL(v, true),
            (Lines{"update or insert into INTEGRACAO_MARCAS(", "ENVIRONMENT,", "FILIAL,", "BRAND_ID,", "BRAND_DESCR,",
                   "BRAND_PARTNER_ID)", "values(", "4,", "1,", "'B-1',", name + ",", "'17')",
                   "matching(ENVIRONMENT, FILIAL, BRAND_ID)"}));
  EXPECT_EQ(brands.InsertSQL(v, false).front(), "insert into INTEGRACAO_MARCAS(");
  // Without the upsert the place of the matching clause is taken by an empty line.
  EXPECT_EQ(brands.InsertSQL(v, false).back(), "");
  // The key columns are set to the very values the where clause looks for, so the update can
  // change the description and partner id but never the key.
  EXPECT_EQ(brands.UpdateSQL(v), (Lines{"update INTEGRACAO_MARCAS set", "ENVIRONMENT = 4", ",FILIAL = 1",
                                        ",BRAND_ID = 'B-1'", ",BRAND_DESCR = " + name, ",BRAND_PARTNER_ID = '17'",
                                        "where ENVIRONMENT = 4", "and FILIAL = 1", "and BRAND_ID = 'B-1'"}));
  EXPECT_EQ(brands.DeleteSQL(v), (Lines{"delete from INTEGRACAO_MARCAS", "where ENVIRONMENT = 4", "and FILIAL = 1",
                                        "and BRAND_ID = 'B-1'"}));
  EXPECT_EQ(brands.SelectSQL(v),
            (Lines{"select", "ENVIRONMENT", ",FILIAL", ",BRAND_ID", ",BRAND_DESCR", ",BRAND_PARTNER_ID",
                   "from INTEGRACAO_MARCAS", "where ENVIRONMENT = 4", "and FILIAL = 1", "and BRAND_ID = 'B-1'"}));

  ASSERT_TRUE(brands.Insert(v, true)) << brands.MessageResult();
  v.SetBRAND_DESCR("Marca Nova");
  v.SetBRAND_PARTNER_ID("18");
  // Only the description and partner id differ from the first write, so the existing row is
  // matched and rewritten.
  ASSERT_TRUE(brands.Insert(v, true)) << brands.MessageResult();
  // Counts the whole table, not just this key. It holds because no seed row and no other test of
  // this suite writes a brand.
  EXPECT_EQ(count("select count(*) from INTEGRACAO_MARCAS"), 1);
  TOrvDMLIntegracaoMarcasValues back;
  back.SetENVIRONMENT(4);
  back.SetFILIAL(1);
  // Select needs the three key values and loads the other two fields into the same object.
  back.SetBRAND_ID("B-1");
  ASSERT_TRUE(brands.Select(back));
  EXPECT_EQ(back.BRAND_DESCR(), "Marca Nova");
  EXPECT_EQ(back.BRAND_PARTNER_ID(), "18");
}

TEST_F(PlatformQueries, QuoteItemsOfAnInvoiceAndPerSize) {
  auto q = query<TOrvQryIntegraSalesOrderBudgetsItems>();
  q->SetCODIGO_FILIAL(1);
  q->SetENVIRONMENT(4);
  q->SetCODIGO_FATURA(700);
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  const Lines head = {"select",
                      "  VIFI.CODIGO_FILIAL,",
                      "  VIFI.ENVIRONMENT,",
                      "  VIFI.CODIGO_FATURA,",
                      "  VIFI.CODIGO_ORCAMENTO,",
                      "  VIFI.CODIGO_CFOP,",
                      "  VIFI.PRODUTO_ID,",
                      "  VIFI.PRODUTO_SKU,",
                      "  VIFI.PRODUTO_POSICAO,",
                      "  VIFI.QUANTIDADE,",
                      "  VIFI.PRODUTO_SKU_PREFIXO",
                      "from VWS_INTEGRACAO_ORCAMENTO_ITEMS VIFI"};
  const Lines tail = {"order by", "  VIFI.CODIGO_FILIAL,", "  VIFI.ENVIRONMENT,", "  VIFI.CODIGO_FATURA,",
                      "  VIFI.PRODUTO_ID"};
  // Builds the whole expected statement from the fixed head, the three conditions and the fixed
  // tail, so it can serve both the filled query and the one with nothing set.
  auto expected = [&](const char* company, const char* environment, const char* invoice) {
    Lines l = head;
    l.insert(l.end(), {std::string("where VIFI.CODIGO_FILIAL = ") + company,
                       std::string("and VIFI.ENVIRONMENT = ") + environment,
                       std::string("and VIFI.CODIGO_FATURA = ") + invoice});
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  };
  EXPECT_EQ(q->SQL(), expected("1", "4", "700"));
  std::vector<std::int32_t> products;
  // Company, environment, invoice, quote and CFOP are the same for both items, so they are checked
  // in the callback on each row; only the product ids are collected to test the order.
  q->Next([&] {
    products.push_back(q->GetPRODUTO_ID());
    EXPECT_EQ(q->GetCODIGO_FILIAL(), 1);
    EXPECT_EQ(q->GetENVIRONMENT(), 4);
    EXPECT_EQ(q->GetCODIGO_FATURA(), 700);
    EXPECT_EQ(q->GetCODIGO_ORCAMENTO(), 200);
    EXPECT_EQ(q->GetCODIGO_CFOP(), "5102");
  });
  // Item 801 was inserted first, so 800 in front shows the sorting by PRODUTO_ID.
  EXPECT_EQ(products, (std::vector<std::int32_t>{800, 801}));
  // The walk above ran to the end of the rows, so the query is opened again and moved on by one.
  // That lands on the second item, 801, whose position 2 and quantity 3 differ and would reveal
  // swapped columns.
  ASSERT_TRUE(q->Open());
  q->DataSet().Next();
  EXPECT_EQ(q->GetPRODUTO_SKU(), "CAM-01-M");
  EXPECT_EQ(q->GetPRODUTO_POSICAO(), 2);
  EXPECT_DOUBLE_EQ(q->GetQUANTIDADE(), 3);
  EXPECT_EQ(q->GetPRODUTO_SKU_PREFIXO(), "X-CAM-01-M");
  // Filters left unset are written as 0 and not dropped from the statement. The query then finds
  // nothing instead of returning the items of all invoices.
  auto unset = query<TOrvQryIntegraSalesOrderBudgetsItems>();
  EXPECT_FALSE(unset->Open());
  EXPECT_EQ(unset->SQL(), expected("0", "0", "0"));

  auto v = query<TOrvQryBudgetsItemsVariation>();
  v->SetCODIGO_ORCAMENTO(200);
  ASSERT_TRUE(v->Open()) << v->MessageResult();
  // The blank after SKU_PREFIXO is part of the expected text; trimming it on one side only breaks
  // the comparison.
  EXPECT_EQ(v->SQL(), (Lines{"select", "  ORC_CORP,", "  CODIGO_PRODUTO,", "  CODIGO_GRADE,", "  TAMANHO_GRADE,",
                             "  TAMANHO_DESCRICAO,", "  ESTOQUE_GRADE,", "  SKU,", "  QUANTIDADE,", "  POSICAO_GRADE,",
                             "  PREFIXO,", "  SKU_PREFIXO ", "from P_ORCAMENTO_ITEMS_VARIACAO(200)"}));
  EXPECT_EQ(v->GetORC_CORP(), "OC200-1");
  EXPECT_EQ(v->GetCODIGO_PRODUTO(), "CAM-01");
  EXPECT_EQ(v->GetCODIGO_GRADE(), 7);
  EXPECT_EQ(v->GetTAMANHO_GRADE(), 2);
  EXPECT_EQ(v->GetTAMANHO_DESCRICAO(), "M");
  EXPECT_EQ(v->GetESTOQUE_GRADE(), "S");
  EXPECT_EQ(v->GetSKU(), "CAM-01-M");
  // Quantity 3 and grid position 2 stand next to the stock flag and SKU in the procedure's row,
  // and each getter must pick its own column by name.
  EXPECT_DOUBLE_EQ(v->GetQUANTIDADE(), 3);
  EXPECT_EQ(v->GetPOSICAO_GRADE(), 2);
  EXPECT_EQ(v->GetPREFIXO(), "X");
  EXPECT_EQ(v->GetSKU_PREFIXO(), "X-CAM-01-M");
  // An unset quote is passed to the procedure as 0, which has no items, so Open returns false.
  auto none = query<TOrvQryBudgetsItemsVariation>();
  EXPECT_FALSE(none->Open());
  EXPECT_EQ(none->SQL().back(), "from P_ORCAMENTO_ITEMS_VARIACAO(0)");
}

}  // namespace
}  // namespace orv
