// Store attributes and categories with the product detail queries, and the
// order status, invoice and payment-form queries of the store clients.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "date_time.h"
#include "dml_integracao_atributes.h"
#include "dml_integracao_categories.h"
#include "integration_db_test.h"
#include "queries/qry_integration_attributes.h"
#include "queries/qry_integration_order_status.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// Rows the whole suite reads; the expected ids, counts and texts in the tests are derived from
// them, so a row added here can change a result far below. Several inserts run against key order
// (category 21 before 20, group link 31 before 30, invoice item 801 before 800), which makes an
// ordered result differ from insertion order. Others carry padding or nulls so that trimming and
// null reading show up in the getters. Date literals are day.month.year: '01.02.2025' is 1
// February.
const char* const kAttributesAndStatusRows = R"(
insert into INTEGRACAO_ATRIBUTES values (10, 'Tamanho', 4, 1, 'grade');
insert into INTEGRACAO_ATRIBUTES values (10, 'Tamanho', 4, 2, 'grade da filial 2');
insert into INTEGRACAO_ATRIBUTES values (11, 'Cor', 4, 1, null);
insert into INTEGRACAO_ATRIBUTES values (12, 'Tamanho', 5, 1, null);
insert into PRODUTO (CODIGO, GRUPO) values ('CAM-01', 5);
insert into GRUPO (CODIGO, DESCRICAO) values (5, ' CAMISETAS ');
insert into INTEGRACAO_PRODUTO_CATEGORY
  (CODIGO_PRODUTO, CATEGORY_ID, ENVIROMENT, DATA_INICIO, DATA_TERMINO, STATUS, FILIAL)
  values ('CAM-01', 21, 4, '01.01.2025', '31.12.2025', 1, 2);
insert into INTEGRACAO_PRODUTO_CATEGORY
  (CODIGO_PRODUTO, CATEGORY_ID, ENVIROMENT, DATA_INICIO, DATA_TERMINO, STATUS, FILIAL)
  values ('CAM-01', 20, 4, '01.02.2025 10:00:00', null, 0, 1);
insert into INTEGRACAO_PRODUTO_CATEGORY (CODIGO_PRODUTO, CATEGORY_ID, ENVIROMENT, FILIAL)
  values ('FANTASMA  ', 22, 4, 1);
insert into INTEGRACAO_CATEGORIES_GRUPOS values (4, 1, 5, 31);
insert into INTEGRACAO_CATEGORIES_GRUPOS values (4, 1, 5, 30);
insert into INTEGRACAO_CATEGORIES_GRUPOS values (4, 2, 5, 32);
insert into DETALHES (DETALHE, DESCRICAO, TIPO) values (1, ' Material ', 2);
insert into DETALHES (DETALHE, DESCRICAO, TIPO) values (2, 'Cor', 1);
insert into DETALHES (DETALHE, DESCRICAO, TIPO) values (3, 'Lavagem', 2);
insert into DETALHES_ITENS (DETALHE, ITEM, DESCRICAO) values (1, 2, 'Algodao');
insert into DETALHES_PRODUTOS (DETALHE, ITEM, PRODUTO, DESCRICAO) values (1, 2, 'CAM-01', 'Algodao penteado');
insert into DETALHES_PRODUTOS (DETALHE, ITEM, PRODUTO, DESCRICAO) values (1, 0, 'CAM-01', 'Livre');
insert into DETALHES_PRODUTOS (DETALHE, ITEM, PRODUTO, DESCRICAO) values (2, 0, 'CAM-01', 'Azul');
insert into PRODUTO_DETALHES (PRODUTO, ITEM, TEXTO) values ('CAM-01', 1, '  Camiseta leve ');
insert into PRODUTO_DETALHES (PRODUTO, ITEM, TEXTO) values ('CAM-01', 2, 'Lavar a frio  ');
insert into FX_PRODUTO_ECOMMERCE_LINKS values ('CAM-01', 2, 0, 'https://img/2.jpg', 'Foto');
insert into FX_PRODUTO_ECOMMERCE_LINKS values ('CAM-01', 1, 0, 'https://img/1.jpg', 'Foto');
insert into FX_PRODUTO_ECOMMERCE_LINKS values ('CAM-01', 1, 1, 'https://video/1', 'Video');

insert into ORCAMENTO (CODIGO, FILIAL, DT_CANCELAR, MT_CANCELAR)
  values (200, 1, '02.03.2025 10:00:00', 'cliente desistiu');
insert into ORCAMENTO (CODIGO, FILIAL, DT_CANCELAR, MT_CANCELAR) values (201, 1, '04.03.2025 09:00:00', 'do orcamento');
insert into ORCAMENTO (CODIGO, FILIAL) values (202, 1);
insert into ORCAMENTO (CODIGO, FILIAL) values (203, 1);
insert into INTEGRACAO_PEDIDOS values (200, 'ORC', 9001, 1, 4);
insert into INTEGRACAO_PEDIDOS values (201, 'ORC', 9002, 1, 4);
insert into INTEGRACAO_PEDIDOS values (202, 'ORC', 9003, 0, 4);
insert into INTEGRACAO_PEDIDOS values (203, 'ORC', 9004, 1, 4);
insert into PEDIDO (CODIGO, NUM_OC, NUM_FA, FILIAL, EMISSAO, FECHADO, EXPEDICAO)
  values (600, 200, 700, 1, '01.03.2025', '03.03.2025', '04.03.2025');
insert into PEDIDO (CODIGO, NUM_OC, NUM_FA, FILIAL, EMISSAO, DT_CANCELAR, MT_CANCELAR)
  values (601, 201, 701, 1, '01.03.2025', '05.03.2025 11:00:00', 'sem estoque');
insert into PEDIDO (CODIGO, NUM_OC, FILIAL) values (602, 202, 1);
insert into FATURA (CODIGO, EMISSAO, FATURA) values (700, '03.03.2025', '000123');
insert into FATURA (CODIGO, EMISSAO, FATURA) values (701, '04.03.2025', '000124');
insert into NFE (FATURA, STATUS, MOVIMENTO, CHAVE_ACESSO)
  values (700, 'E', 'F', '35250300000000000000550010000001231000001230');
insert into NFE (FATURA, STATUS, MOVIMENTO, CHAVE_ACESSO)
  values (701, 'C', 'F', '35250300000000000000550010000001241000001240');
insert into PEDIDOS_STATUS values (600, 1, '01.03.2025 08:00:00');
insert into PEDIDOS_STATUS values (600, 3, '03.03.2025 08:00:00');
insert into PEDIDOS_STATUS values (600, 2, '02.03.2025 08:00:00');
insert into INTEGRACAO_PEDIDO_STATUS values (1, 4, 3, 'shipped');
insert into INTEGRACAO_PEDIDO_STATUS values (1, 4, 1, 'paid');
insert into INTEGRACAO_PEDIDO_STATUS values (1, 5, 3, 'enviado');
insert into INTEGRACOES_FORMAS_PGTOS values (1, 4, 'credit_card', 'CC');
insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, FATURA_ID, SYNC, CODIGO_PEDIDO,
  CODIGO_ORCAMENTO, ORDER_ID, DATA_EMISSAO, NUMERO_FATURA, SERIE_FATURA, TOTAL_FATURA, CHAVE_ACESSO, FILIAL_FATURA,
  VALOR_FRETE, DOCUMENTO_PEDIDO, DATA_EMISSAO_HORA, NOME_TRANSPORTADORA, FATURA_CFOP)
  values (1, 4, 700, 'F700', 0, 600, 200, 9001, '03.03.2025', '000123', '1', 150.5, 'chave', null, 10.25, 'PED-9001',
  '03.03.2025 14:15:16', ' Transportes X ', '5102');
insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC) values (1, 4, 701, 1);
insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, FILIAL_FATURA)
  values (2, 4, 702, 0, 3);
insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC) values (1, 5, 703, 0);
insert into FX_INTEGRACAO_FATURAS_ITEMS values (1, 4, 700, '5102', 801, 'CAM-01-M  ', 2, 3, ' X-CAM-01-M ');
insert into FX_INTEGRACAO_FATURAS_ITEMS values (1, 4, 700, '5102', 800, 'CAM-01-P', 1, 1.5, 'X-CAM-01-P');
insert into FX_INTEGRACAO_FATURAS_ITEMS values (1, 4, 701, '5102', 800, 'CAM-01-P', 1, 9, 'X-CAM-01-P');
)";

// Ties the rows above to one database for the whole suite. Tests get their query objects from
// query<>() and check the tables directly with count() and text(), so a new test that writes rows
// must pick keys the other tests do not count on.
class AttributesAndStatus : public test::IntegrationDbTest {
 protected:
  // Runs once before the first test rather than before each one, so the seed rows are inserted a
  // single time.
  static void SetUpTestSuite() { StartDatabase(kAttributesAndStatusRows); }
  static void TearDownTestSuite() { StopDatabase(); }
};

// ---------------------------------------------------------------------------
// Attributes and categories

TEST_F(AttributesAndStatus, AttributeAndCategoryStatements) {
  // This test only builds statements and never runs them; it pins the exact text, line by line,
  // including the commas and the place of each bracket.
  TOrvDMLIntegracaoAtributesValues a;
  a.SetIATTR_ID(10);
  a.SetIATTR_NAME("Tamanho");
  a.SetENVIROM_ID(4);
  a.SetFILIAL(1);
  // One value longer than the description allows: 125 characters go in and 120 come out, so the
  // setter cuts the text instead of refusing it. The statements below must then contain the
  // shortened text.
  a.SetIATTR_DESCRIPTION(std::string(125, 'd'));
  EXPECT_EQ(a.IATTR_DESCRIPTION().size(), 120u);
  const std::string d = "'" + std::string(120, 'd') + "'";
  TOrvDMLIntegracaoAtributes attributes;
  // With true as second argument the insert becomes an "update or insert" whose matching list
  // names the four key columns. The description is not in that list, which is what lets a second
  // insert with a new description overwrite the row.
  EXPECT_EQ(attributes.InsertSQL(a, true),
            (Lines{"update or insert into INTEGRACAO_ATRIBUTES(", "IATTR_ID,", "IATTR_NAME,", "ENVIROM_ID,", "FILIAL,",
                   "IATTR_DESCRIPTION)", "values(", "10,", "'Tamanho',", "4,", "1,", d + ")",
                   "matching(IATTR_ID, IATTR_NAME, ENVIROM_ID, FILIAL)"}));
  // The same key condition must close the update, the delete and the select, so it is written once
  // and appended to each expected statement.
  const Lines where = {"where IATTR_ID = 10", "and IATTR_NAME = 'Tamanho'", "and ENVIROM_ID = 4", "and FILIAL = 1"};
  // The update assigns every column, the key columns included. As the where clause uses the same
  // values, the key is set to what it already holds and a key cannot be changed this way.
  Lines update = {
      "update INTEGRACAO_ATRIBUTES set", "IATTR_ID = 10", ",IATTR_NAME = 'Tamanho'", ",ENVIROM_ID = 4", ",FILIAL = 1",
      ",IATTR_DESCRIPTION = " + d};
  update.insert(update.end(), where.begin(), where.end());
  EXPECT_EQ(attributes.UpdateSQL(a), update);
  Lines remove = {"delete from INTEGRACAO_ATRIBUTES"};
  remove.insert(remove.end(), where.begin(), where.end());
  EXPECT_EQ(attributes.DeleteSQL(a), remove);
  Lines select = {
      "select", "IATTR_ID", ",IATTR_NAME", ",ENVIROM_ID", ",FILIAL", ",IATTR_DESCRIPTION", "from INTEGRACAO_ATRIBUTES"};
  select.insert(select.end(), where.begin(), where.end());
  EXPECT_EQ(attributes.SelectSQL(a), select);

  // The category key is only three columns: id, environment and company. The padded " Moda " must
  // come out as 'Moda', and the parent 0 and group -1 must be written as plain numbers, not turned
  // into null.
  TOrvDMLIntegracaoCategoriesValues c;
  c.SetCATEGORY_ID(40);
  c.SetENVIRONMENT(4);
  c.SetFILIAL(1);
  c.SetCATEGORY_DESCR(" Moda ");
  c.SetPARENT_ID(0);
  c.SetLEVEL(2);
  c.SetGRUPO(-1);
  TOrvDMLIntegracaoCategories categories;
  // With false the statement is a plain insert. The list still ends with an empty line, in the
  // position where the matching clause stands in the other form, so both forms have the same
  // number of lines.
  EXPECT_EQ(categories.InsertSQL(c, false),
            (Lines{"insert into INTEGRACAO_CATEGORIES(", "CATEGORY_ID,", "ENVIRONMENT,", "FILIAL,", "CATEGORY_DESCR,",
                   "PARENT_ID,", "LEVEL,", "GRUPO)", "values(", "40,", "4,", "1,", "'Moda',", "0,", "2,", "-1)", ""}));
  EXPECT_EQ(categories.UpdateSQL(c),
            (Lines{"update INTEGRACAO_CATEGORIES set", "CATEGORY_ID = 40", ",ENVIRONMENT = 4", ",FILIAL = 1",
                   ",CATEGORY_DESCR = 'Moda'", ",PARENT_ID = 0", ",LEVEL = 2", ",GRUPO = -1", "where CATEGORY_ID = 40",
                   "and ENVIRONMENT = 4", "and FILIAL = 1"}));
  EXPECT_EQ(categories.DeleteSQL(c), (Lines{"delete from INTEGRACAO_CATEGORIES", "where CATEGORY_ID = 40",
                                            "and ENVIRONMENT = 4", "and FILIAL = 1"}));
  EXPECT_EQ(categories.SelectSQL(c), (Lines{"select", "CATEGORY_ID", ",ENVIRONMENT", ",FILIAL", ",CATEGORY_DESCR",
                                            ",PARENT_ID", ",LEVEL", ",GRUPO", "from INTEGRACAO_CATEGORIES",
                                            "where CATEGORY_ID = 40", "and ENVIRONMENT = 4", "and FILIAL = 1"}));
}

// Runs the generated statements against the database: writing the same key twice must leave one
// row with the last values, and reading back needs only the key fields filled.
TEST_F(AttributesAndStatus, StoreAttributesAndCategoriesAreUpsertedByTheirKeys) {
  TOrvDMLIntegracaoAtributes attributes;
  TOrvDMLIntegracaoAtributesValues a;
  a.SetIATTR_ID(50);
  a.SetIATTR_NAME("Modelo");
  a.SetENVIROM_ID(4);
  a.SetFILIAL(1);
  a.SetIATTR_DESCRIPTION("primeira");
  ASSERT_TRUE(attributes.Insert(a, true)) << attributes.MessageResult();
  // The key is unchanged here, so the next insert must replace "primeira" in the existing row
  // instead of adding a second row or failing on a duplicate.
  a.SetIATTR_DESCRIPTION("segunda");
  ASSERT_TRUE(attributes.Insert(a, true)) << attributes.MessageResult();
  a.SetIATTR_NAME("Modelo 2");  // the same store id under another name: a row of its own
  ASSERT_TRUE(attributes.Insert(a, true)) << attributes.MessageResult();
  // Three inserts leave two rows: the first two share the name "Modelo", the third has "Modelo 2".
  // The id alone is therefore not unique, and the text read on the next line shows that the third
  // insert left the first row as it was.
  EXPECT_EQ(count("select count(*) from INTEGRACAO_ATRIBUTES where IATTR_ID = 50"), 2);
  EXPECT_EQ(text("select IATTR_DESCRIPTION from INTEGRACAO_ATRIBUTES where IATTR_NAME = 'Modelo'"), "segunda");

  // A fresh object with just the four key fields proves that the description comes from the
  // database and not from values left over from the inserts.
  TOrvDMLIntegracaoAtributesValues back;
  back.SetIATTR_ID(50);
  back.SetIATTR_NAME("Modelo");
  back.SetENVIROM_ID(4);
  back.SetFILIAL(1);
  ASSERT_TRUE(attributes.Select(back));
  EXPECT_EQ(back.IATTR_DESCRIPTION(), "segunda");
  // No row has company 9, so Select must return false, set the message and leave the caller's
  // fields alone. The description is set to "mantida" first so that a Select that cleared it would
  // be noticed.
  back.SetFILIAL(9);
  back.SetIATTR_DESCRIPTION("mantida");
  EXPECT_FALSE(attributes.Select(back));
  EXPECT_EQ(attributes.MessageResult(), "Registro Não Encontrado!");
  EXPECT_EQ(back.IATTR_DESCRIPTION(), "mantida");

  TOrvDMLIntegracaoCategories categories;
  TOrvDMLIntegracaoCategoriesValues c;
  c.SetCATEGORY_ID(40);
  c.SetENVIRONMENT(4);
  c.SetFILIAL(1);
  // Must come before the inserts: it shows that the key is still free, so the row read later is
  // the one written here. The failed Select also leaves the key fields in c usable for the insert
  // that follows.
  EXPECT_FALSE(categories.Select(c));  // new
  c.SetCATEGORY_DESCR("Moda");
  c.SetPARENT_ID(3);
  c.SetLEVEL(2);
  c.SetGRUPO(-1);
  ASSERT_TRUE(categories.Insert(c, true)) << categories.MessageResult();
  c.SetCATEGORY_DESCR("Moda praia");
  ASSERT_TRUE(categories.Insert(c, true)) << categories.MessageResult();
  // Only the key is set, so the remaining fields have to be filled by Select. Parent, level and
  // group were the same in both inserts; the description must be the second one, "Modelo" having
  // no part in this table.
  TOrvDMLIntegracaoCategoriesValues cback;
  cback.SetCATEGORY_ID(40);
  cback.SetENVIRONMENT(4);
  cback.SetFILIAL(1);
  ASSERT_TRUE(categories.Select(cback));
  EXPECT_EQ(cback.CATEGORY_DESCR(), "Moda praia");
  EXPECT_EQ(cback.PARENT_ID(), 3);
  EXPECT_EQ(cback.LEVEL(), 2);
  EXPECT_EQ(cback.GRUPO(), -1);
  // Counts the whole table without a filter. It holds because the seed rows put nothing into
  // INTEGRACAO_CATEGORIES and no other test here inserts into it; a seed row in that table would
  // break this check.
  EXPECT_EQ(count("select count(*) from INTEGRACAO_CATEGORIES"), 1);
}

// Looks up the store's attribute id by name. A company above 0 narrows the search, while 0 leaves
// the company condition out altogether.
TEST_F(AttributesAndStatus, AttributeIdByNameInAnyOrOneCompany) {
  struct Case {
    const char* name;
    std::int16_t environment;
    std::int32_t company;
    std::vector<std::int32_t> ids;
  };
  // "Tamanho" in environment 4 is stored for companies 1 and 2 with the same id 10, and the
  // grouping folds both rows into one result. The lower-case name finds nothing, so the comparison
  // is case sensitive. "Cor" exists only for company 1, so asking for company 2 gives no rows.
  const Case cases[] = {
      {"Tamanho", 4, 0, {10}},  // two companies, one id
      {"Tamanho", 4, 2, {10}}, {"Tamanho", 5, 0, {12}}, {"tamanho", 4, 0, {}}, {"Cor", 4, 2, {}}, {"", 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.company));
    auto q = query<TOrvQryIntegraAttributeGetName>();
    q->SetATRIBUTE_NAME(c.name);
    q->SetENVIROM_ID(c.environment);
    q->SetCOMPANY_ID(c.company);
    EXPECT_EQ(q->Open(), !c.ids.empty());
    std::vector<std::int32_t> got;
    // Next calls the function once per row, starting with the row Open stopped at, so the first
    // row is not lost. It is called only where rows are expected.
    if (!c.ids.empty()) q->Next([&] { got.push_back(q->GetIATTR_ID()); });
    EXPECT_EQ(got, c.ids);
    // An empty name becomes the bare word null, without quotes. In SQL an equality with null is
    // never true, so such a lookup finds no row, not even one whose name is null.
    Lines expected = {"select IA.IATTR_ID", "from INTEGRACAO_ATRIBUTES IA",
                      "where IA.IATTR_NAME = " + (*c.name ? "'" + std::string(c.name) + "'" : std::string("null")),
                      "and IA.ENVIROM_ID = " + std::to_string(c.environment)};
    if (c.company > 0) expected.push_back("and IA.FILIAL = " + std::to_string(c.company));
    expected.push_back("group by IA.IATTR_ID");
    EXPECT_EQ(q->SQL(), expected);
  }
}

// Covers two ways to reach store categories: links stored for a single product, and links stored
// for a product group.
TEST_F(AttributesAndStatus, CategoriesOfAProductAndOfAGroup) {
  struct Case {
    const char* product;
    std::int32_t filial;
    std::vector<std::int32_t> categories;
  };
  // Company 0 returns the links of every company, here 20 and 21 in category order although 21 was
  // inserted first. Company 1 keeps only 20, because link 21 belongs to company 2. An empty
  // product code finds nothing.
  for (const Case& c :
       {Case{"CAM-01", 0, {20, 21}}, Case{"CAM-01", 1, {20}}, Case{"FANTASMA  ", 0, {22}}, Case{"", 0, {}}}) {
    auto q = query<TOrvQryIntegraProductCategory>();
    q->SetCODIGO_PRODUTO(c.product);
    q->SetENVIROMENT_ID(4);
    q->SetFILIAL(c.filial);
    EXPECT_EQ(q->Open(), !c.categories.empty()) << c.product;
    std::vector<std::int32_t> got;
    if (!c.categories.empty()) q->Next([&] { got.push_back(q->GetCATEGORY_ID()); });
    EXPECT_EQ(got, c.categories) << c.product;
  }
  // Reads the single link of company 1, category 20, column by column. The getters work straight
  // after Open, which stands on the first row, so no Next is needed.
  auto q = query<TOrvQryIntegraProductCategory>();
  q->SetCODIGO_PRODUTO("CAM-01");
  q->SetENVIROMENT_ID(4);
  q->SetFILIAL(1);
  ASSERT_TRUE(q->Open());
  EXPECT_EQ(
      q->SQL(),
      (Lines{"select", "  IPC.CODIGO_PRODUTO,", "  IPC.CATEGORY_ID,", "  IPC.ENVIROMENT,", "  IPC.DATA_INICIO,",
             "  IPC.DATA_TERMINO,", "  IPC.STATUS,", "  PR.GRUPO as CODIGO_GRUPO,", "  GP.DESCRICAO as DESCRICAO_GRUPO",
             "from INTEGRACAO_PRODUTO_CATEGORY IPC", "left join PRODUTO PR on (IPC.CODIGO_PRODUTO = PR.CODIGO)",
             "left join GRUPO GP on (PR.GRUPO = GP.CODIGO)", "where IPC.CODIGO_PRODUTO = 'CAM-01'",
             "and IPC.ENVIROMENT = 4", "and IPC.FILIAL = 1",
             "order by IPC.CODIGO_PRODUTO, IPC.ENVIROMENT, IPC.CATEGORY_ID"}));
  EXPECT_EQ(q->GetCODIGO_PRODUTO(), "CAM-01");
  EXPECT_EQ(q->GetENVIROMENT(), 4);
  EXPECT_EQ(q->GetDATA_INICIO(), EncodeDateTime(2025, 2, 1, 10, 0, 0));
  // The link has no end date; a null date reads as 0, so callers cannot tell null from the zero
  // date.
  EXPECT_EQ(q->GetDATA_TERMINO(), 0);
  EXPECT_EQ(q->GetSTATUS(), 0);
  EXPECT_EQ(q->GetCODIGO_GRUPO(), 5);
  // The group name is stored as ' CAMISETAS ' with a blank on each side, and the getter gives it
  // back trimmed.
  EXPECT_EQ(q->GetDESCRICAO_GRUPO(), "CAMISETAS");
  // a product not in PRODUTO keeps its links, with no group
  auto ghost = query<TOrvQryIntegraProductCategory>();
  // The code is passed with its trailing blanks and comes back without them. The left joins keep
  // the link row although PRODUTO has no such product; the null group then reads as 0 and its name
  // as empty text.
  ghost->SetCODIGO_PRODUTO("FANTASMA  ");
  ghost->SetENVIROMENT_ID(4);
  ASSERT_TRUE(ghost->Open());
  EXPECT_EQ(ghost->GetCODIGO_PRODUTO(), "FANTASMA");
  EXPECT_EQ(ghost->GetCODIGO_GRUPO(), 0);
  EXPECT_EQ(ghost->GetDESCRICAO_GRUPO(), "");

  auto group = query<TOrvIntegraCategoryGrupoByID>();
  group->SetEnvironment(4);
  group->SetCompanyID(1);
  group->SetGrupoProduto(5);
  ASSERT_TRUE(group->Open());
  std::vector<std::int32_t> ids;
  group->Next([&] { ids.push_back(group->GetCATEGORY_ID()); });
  // Link 32 belongs to company 2 and is left out. The statement has no order by, so the ascending
  // 30, 31 rests on how the database carries out the grouping and not on a promise of the query.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{30, 31}));
  EXPECT_EQ(group->SQL(),
            (Lines{"select ICG.CATEGORY_ID", "from INTEGRACAO_CATEGORIES_GRUPOS ICG", "where ICG.ENVIRONMENT = 4",
                   "and ICG.FILIAL = 1", "and ICG.GRUPO = 5", "group by ICG.CATEGORY_ID"}));
  // Nothing is set here, so the fields go into the statement as 0 instead of being dropped. That
  // matches no seed row, Open returns false, and the getter gives 0 with no row to read.
  auto none = query<TOrvIntegraCategoryGrupoByID>();
  EXPECT_FALSE(none->Open());
  EXPECT_EQ(none->SQL()[2], "where ICG.ENVIRONMENT = 0");
  EXPECT_EQ(none->GetCATEGORY_ID(), 0);
}

TEST_F(AttributesAndStatus, ProductDetailsTheirValuesTextAndLinks) {
  auto kinds = query<TOrvQryItemDetails>();
  // The sort is by type first and by number within the type. "Cor" has type 1 and so comes before
  // "Material" and "Lavagem", both of type 2, although its number 2 lies between theirs. The
  // stored ' Material ' is trimmed by this getter.
  ASSERT_TRUE(kinds->Open());
  EXPECT_EQ(kinds->SQL(), (Lines{"select", "  DT.DETALHE,", "  DT.DESCRICAO,", "  DT.TIPO", "from DETALHES DT",
                                 "order by DT.TIPO, DT.DETALHE"}));
  std::vector<std::pair<std::int32_t, std::string>> rows;
  kinds->Next([&] { rows.emplace_back(kinds->GetDETALHE(), kinds->GetDESCRICAO()); });
  EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::string>>{{2, "Cor"}, {1, "Material"}, {3, "Lavagem"}}));

  // the text lines, trimmed, joined by CR
  auto description = query<TOrvQryItemDetailsDescription>();
  description->SetCODIGO_PRODUTO("CAM-01");
  ASSERT_TRUE(description->Open()) << description->MessageResult();
  const std::string joined = description->GetTEXTO();
  // The database's list() joins the lines in no fixed order, as the statement gives none, so both
  // orders are accepted. Each line must be trimmed before joining, and the separator is a carriage
  // return, character 13.
  EXPECT_TRUE(joined == "Camiseta leve\rLavar a frio" || joined == "Lavar a frio\rCamiseta leve") << joined;
  EXPECT_EQ(description->SQL(),
            (Lines{"select list(trim(PD.TEXTO), ascii_char(13)) as TEXTO", "from PRODUTO_DETALHES PD",
                   "where PD.PRODUTO = 'CAM-01'", "group by PD.PRODUTO"}));
  // The group by matters here: without it an aggregate returns one row holding null even when
  // nothing matches. With it there is no row at all, so Open can return false and the text reads
  // as empty.
  for (const char* product : {"SEM-TEXTO", ""}) {
    auto empty = query<TOrvQryItemDetailsDescription>();
    empty->SetCODIGO_PRODUTO(product);
    EXPECT_FALSE(empty->Open()) << product;
    EXPECT_EQ(empty->GetTEXTO(), "") << product;
  }

  // A separate mark is needed for "never set", because 0 is a real item number and -1 is itself a
  // value under test. The -2 never reaches the query; the loop skips the setter for it.
  struct Case {
    std::int32_t detail, item;  // item -2: left at its start value
    const char* product;
    std::vector<std::int32_t> items;
  };
  // Detail 1 has items 0 and 2 for this product. Leaving the item unset and passing -1 both return
  // the two of them, while 0 returns only item 0. Item 0 must not be read as "all", or the
  // free-text value could not be asked for alone.
  for (const Case& c : {Case{1, -2, "CAM-01", {0, 2}}, Case{1, -1, "CAM-01", {0, 2}}, Case{1, 0, "CAM-01", {0}},
                        Case{1, 2, "CAM-01", {2}}, Case{2, -2, "CAM-01", {0}}, Case{1, -2, "", {}}}) {
    SCOPED_TRACE(std::to_string(c.detail) + "/" + std::to_string(c.item) + "/" + c.product);
    auto q = query<TOrvQryItemDetailsProducts>();
    q->SetCODIGO_DETALHE(c.detail);
    if (c.item != -2) q->SetCODIGO_ITEM(c.item);
    q->SetCODIGO_PRODUTO(c.product);
    EXPECT_EQ(q->Open(), !c.items.empty());
    std::vector<std::int32_t> got;
    if (!c.items.empty()) q->Next([&] { got.push_back(q->GetITEM()); });
    EXPECT_EQ(got, c.items);
    Lines expected = {"select",
                      "  DP.DETALHE,",
                      "  DP.ITEM,",
                      "  DP.PRODUTO,",
                      "  DP.DESCRICAO,",
                      "  DI.DESCRICAO as DESCRICAO_ITEM,",
                      "  DT.DESCRICAO as DESCRICAO_DETALHE",
                      "from DETALHES_PRODUTOS DP",
                      "left outer join DETALHES DT on (DP.DETALHE = DT.DETALHE)",
                      "left outer join DETALHES_ITENS DI on (DP.DETALHE = DI.DETALHE and DP.ITEM = DI.ITEM)",
                      "where DP.DETALHE = " + std::to_string(c.detail)};
    // The item condition appears from 0 upwards, unlike the company filters in the other queries,
    // which appear only above 0.
    if (c.item >= 0) expected.push_back("and DP.ITEM = " + std::to_string(c.item));
    expected.push_back("and DP.PRODUTO = " + (*c.product ? "'" + std::string(c.product) + "'" : std::string("null")));
    expected.push_back("order by DP.DETALHE, DP.ITEM");
    EXPECT_EQ(q->SQL(), expected);
  }
  // Three descriptions meet in one row and must not be mixed up: the product's own text "Algodao
  // penteado", the item's general text "Algodao" and the name of the detail. The last keeps its
  // blanks, ' Material ', although the list of details above returns the same column trimmed.
  auto value = query<TOrvQryItemDetailsProducts>();
  value->SetCODIGO_DETALHE(1);
  value->SetCODIGO_ITEM(2);
  value->SetCODIGO_PRODUTO("CAM-01");
  ASSERT_TRUE(value->Open());
  EXPECT_EQ(value->GetDETALHE(), 1);
  EXPECT_EQ(value->GetPRODUTO(), "CAM-01");
  EXPECT_EQ(value->GetDESCRICAO(), "Algodao penteado");
  EXPECT_EQ(value->GetDESCRICAO_ITEM(), "Algodao");
  EXPECT_EQ(value->GetDESCRICAO_DETALHE(), " Material ");

  auto links = query<TOrvQryItemEcommLinks>();
  links->SetCODIGO_PRODUTO("CAM-01");
  links->SetTIPO_LINK(0);
  ASSERT_TRUE(links->Open());
  EXPECT_EQ(links->SQL(), (Lines{"select", "  VPEL.CODIGO_PRODUTO,", "  VPEL.ORDEM,", "  VPEL.TIPO_LINK,",
                                 "  VPEL.URL_LINK,", "  VPEL.TIPO_LINNK_DESCR", "from VWS_PRODUTO_ECOMMERCE_LINKS VPEL",
                                 "where VPEL.CODIGO_PRODUTO = 'CAM-01'", "and VPEL.TIPO_LINK = 0"}));
  // The statement has no order by, so the rows are gathered in a set and compared without regard
  // to order. Type 0 keeps the two pictures; the video shares position 1 with a picture but has
  // type 1 and must not appear.
  std::set<std::pair<std::int32_t, std::string>> pictures;
  links->Next([&] {
    EXPECT_EQ(links->GetCODIGO_PRODUTO(), "CAM-01");
    EXPECT_EQ(links->GetTIPO_LINK(), 0);
    EXPECT_EQ(links->GetTIPO_LINNK_DESCR(), "Foto");
    pictures.emplace(links->GetORDEM(), links->GetURL_LINK());
  });
  EXPECT_EQ(pictures,
            (std::set<std::pair<std::int32_t, std::string>>{{1, "https://img/1.jpg"}, {2, "https://img/2.jpg"}}));
}

// ---------------------------------------------------------------------------
// Order status, invoices and payment forms

TEST_F(AttributesAndStatus, StateOfEachImportedOrderWithItsCancellationInvoiceAndLatestStatus) {
  // Starts from the imported-order links and follows quote, order, invoice and NF-e. The first two
  // joins are inner joins, so a link without a synchronised state or without an order drops out;
  // the later ones are outer joins, so an order without an invoice would still be listed.
  auto q = query<TOrvQrySalesOrderStatusSync>();
  q->SetCompanyID(1);
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  // Both case expressions test the same column, the order's cancellation date, so date and reason
  // always come from the same record. The conditions on the NF-e's status and movement stand in
  // the join; in the where clause they would remove the whole order when its NF-e is not an issued
  // one.
  EXPECT_EQ(q->SQL(),
            (Lines{"select",
                   "  PE.CODIGO as CODIGO_PEDIDO,",
                   "  PE.EMISSAO as EMISSAO_PEDIDO,",
                   "  PE.FECHADO as DATA_CONCLUSAO,",
                   "  PE.EXPEDICAO as DATA_EXPEDICAO,",
                   "  (case when PE.DT_CANCELAR is not null then PE.DT_CANCELAR else OC.DT_CANCELAR end) as "
                   "DATA_CANCELAMENTO,",
                   "  (case when PE.DT_CANCELAR is not null then PE.MT_CANCELAR else OC.MT_CANCELAR end) as "
                   "MOTIVO_CANCELAMENTO,",
                   "  FA.EMISSAO as DATA_FATURA,",
                   "  FA.FATURA as NOTA_FISCAL,",
                   "  NFE.CHAVE_ACESSO,",
                   "  (select first 1 skip 0 PS.CODIGO_STATUS from PEDIDOS_STATUS PS where PS.CODIGO_PEDIDO = "
                   "PE.CODIGO order by PS.DATA desc) as CODIGO_STATUS,",
                   "  IPD.ID as SALESORDER_ID",
                   "from INTEGRACAO_PEDIDOS IPD",
                   "inner join ORCAMENTO OC on (OC.CODIGO = IPD.LANCAMENTO and IPD.MOVIMENTO = 'ORC' and "
                   "IPD.SYNC_STATUS = 1)",
                   "inner join PEDIDO PE on (PE.NUM_OC = OC.CODIGO)",
                   "left outer join FATURA FA on (PE.NUM_FA = FA.CODIGO and PE.NUM_FA > 0)",
                   "left outer join NFE on (FA.CODIGO = NFE.FATURA and NFE.STATUS = 'E' and NFE.MOVIMENTO = 'F')",
                   "where PE.CODIGO > 0",
                   "and PE.FILIAL = 1",
                   "order by PE.CODIGO"}));
  // order 600: the quote was cancelled, the order not; invoiced with an issued NF-e; three statuses
  ASSERT_EQ(q->GetCODIGO_PEDIDO(), 600);
  EXPECT_EQ(q->GetEMISSAO_PEDIDO(), EncodeDate(2025, 3, 1));
  EXPECT_EQ(q->GetDATA_CONCLUSAO(), EncodeDate(2025, 3, 3));
  EXPECT_EQ(q->GetDATA_EXPEDICAO(), EncodeDate(2025, 3, 4));
  // The order has no cancellation date of its own, so the quote's date and reason are used, even
  // though the order itself was closed, shipped and invoiced.
  EXPECT_EQ(q->GetDATA_CANCELAMENTO(), EncodeDateTime(2025, 3, 2, 10, 0, 0));
  EXPECT_EQ(q->GetMOTIVO_CANCELAMENTO(), "cliente desistiu");
  EXPECT_EQ(q->GetDATA_FATURA(), EncodeDate(2025, 3, 3));
  EXPECT_EQ(q->GetNOTA_FISCAL(), "000123");
  EXPECT_EQ(q->GetCHAVE_ACESSO(), "35250300000000000000550010000001231000001230");
  EXPECT_EQ(q->GetCODIGO_STATUS(), 3);  // the latest, not the highest or the first
  EXPECT_EQ(q->GetSALESORDER_ID(), 9001);
  // order 601: both cancelled, the order's date and reason win; its NF-e is not issued; no status
  q->DataSet().Next();
  ASSERT_EQ(q->GetCODIGO_PEDIDO(), 601);
  EXPECT_EQ(q->GetDATA_CANCELAMENTO(), EncodeDateTime(2025, 3, 5, 11, 0, 0));
  EXPECT_EQ(q->GetMOTIVO_CANCELAMENTO(), "sem estoque");
  EXPECT_EQ(q->GetNOTA_FISCAL(), "000124");
  // The NF-e of invoice 701 has status 'C', so the join finds no match and the access key reads as
  // empty, while the invoice number above is still there. The missing status likewise reads as 0.
  EXPECT_EQ(q->GetCHAVE_ACESSO(), "");
  EXPECT_EQ(q->GetCODIGO_STATUS(), 0);
  EXPECT_EQ(q->GetSALESORDER_ID(), 9002);
  // 602's link is not synchronised and 203 has no order
  q->DataSet().Next();
  EXPECT_TRUE(q->DataSet().Eof());

  // Every seeded order belongs to company 1, so the filter on the order's company leaves nothing
  // for company 2.
  auto other = query<TOrvQrySalesOrderStatusSync>();
  other->SetCompanyID(2);
  EXPECT_FALSE(other->Open());
}

TEST_F(AttributesAndStatus, StatusChangesSinceTheLastPassMappedToTheStoreValues) {
  // The values are compared as a multiset because the statement sorts only by company and
  // environment, which are the same in every returned row; the order among the rows is therefore
  // open, but repeated values would still count.
  struct Case {
    TDateTime since;
    std::int32_t environment;
    const char* dateLiteral;
    std::multiset<std::string> values;
  };
  // Order 600 reached status 1, 2 and 3 on 1, 2 and 3 March at 08:00. From 2 March on, 2 and 3
  // qualify, but 2 has no store value and is dropped by the join, leaving "shipped". Environment 5
  // maps only status 3. One second after the last change nothing is left; the bound itself is
  // inclusive. A date of 0 becomes null, and a comparison with null matches no row.
  const Case cases[] = {
      {EncodeDate(2025, 3, 2), 4, "'02.03.2025 00:00:00'", {"shipped"}},
      {EncodeDate(2025, 1, 1), 4, "'01.01.2025 00:00:00'", {"paid", "shipped"}},
      {EncodeDate(2025, 1, 1), 5, "'01.01.2025 00:00:00'", {"enviado"}},
      {EncodeDateTime(2025, 3, 3, 8, 0, 1), 4, "'03.03.2025 08:00:01'", {}},
      {0, 4, "null", {}},  // never ran: compares with null
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateLiteral);
    auto q = query<TOrvQrySaleOrderStatus>();
    q->SetCODIGO_FILIAL(1);
    q->SetENVIRONMENT(c.environment);
    q->SetDATA_UPDATE(c.since);
    EXPECT_EQ(q->Open(), !c.values.empty()) << q->MessageResult();
    std::multiset<std::string> values;
    if (!c.values.empty()) {
      q->Next([&] {
        // Each change must lead back to the same quote and store order: status of order 600, whose
        // quote is 200, whose link carries the id 9001.
        EXPECT_EQ(q->GetCODIGO_ORCAMENTO(), 200);
        EXPECT_EQ(q->GetID(), 9001);
        values.insert(q->GetPARAMETRO_STATUS());
      });
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(
        q->SQL(),
        (Lines{"select PE.NUM_OC as CODIGO_ORCAMENTO, IP.ID, IPS.PARAMETRO_STATUS", "from INTEGRACAO_PEDIDO_STATUS IPS",
               "inner join PEDIDOS_STATUS PS on (PS.CODIGO_STATUS = IPS.PEDIDO_STATUS and PS.DATA >= " +
                   std::string(c.dateLiteral) + ")",
               "inner join PEDIDO PE on (PE.CODIGO = PS.CODIGO_PEDIDO)",
               "inner join ORCAMENTO OC on (OC.CODIGO = PE.NUM_OC)",
               "inner join INTEGRACAO_PEDIDOS IP on (IP.LANCAMENTO = PE.NUM_OC and IP.MOVIMENTO = 'ORC')",
               "where IPS.FILIAL = 1", "and IPS.ENVIRONMENT = " + std::to_string(c.environment),
               "order by IPS.FILIAL, IPS.ENVIRONMENT"}));
  }
}

TEST_F(AttributesAndStatus, UnsentInvoicesAndTheirItems) {
  struct Case {
    std::int32_t company, environment, issuer;
    Lines filters;
    std::vector<std::int32_t> invoices;
  };
  // Invoice 701 is already marked as sent and never appears. Environment 4 leaves 700 of company 1
  // and 702 of company 2, the latter issued by 3. Company 1 together with issuer 3 is empty
  // because both conditions must hold for one invoice. The last case shows that -1 switches a
  // filter off just as 0 does.
  const Case cases[] = {
      {0, 4, 0, {}, {700, 702}},
      {1, 4, 0, {"and VIF.CODIGO_FILIAL = 1"}, {700}},
      {0, 4, 3, {"and VIF.FILIAL_FATURA = 3"}, {702}},
      {1, 4, 3, {"and VIF.CODIGO_FILIAL = 1", "and VIF.FILIAL_FATURA = 3"}, {}},
      {-1, 5, -1, {}, {703}},
  };
  // The order matters: the expected select list is built from this array and compared line by
  // line, so a column added to the query has to be added here at the same place.
  const char* const columns[] = {"CODIGO_FILIAL",
                                 "ENVIRONMENT",
                                 "CODIGO_FATURA",
                                 "FATURA_ID",
                                 "SYNC",
                                 "CODIGO_PEDIDO",
                                 "CODIGO_ORCAMENTO",
                                 "ORDER_ID",
                                 "DATA_EMISSAO",
                                 "NUMERO_FATURA",
                                 "SERIE_FATURA",
                                 "TOTAL_FATURA",
                                 "CHAVE_ACESSO",
                                 "FILIAL_FATURA",
                                 "VALOR_FRETE",
                                 "TIPO_NUM_CONHEC",
                                 "NUM_CONHEC",
                                 "DOCUMENTO_PEDIDO",
                                 "DATA_EMISSAO_HORA",
                                 "EXPED_DATA_CHEGADA",
                                 "EXPED_NUMERO_COTACAO",
                                 "EXPED_DATA_COLETA",
                                 "EXPED_PREVISAO_CHEGADA",
                                 "EXPED_URL_RASTREIO",
                                 "NOME_TRANSPORTADORA",
                                 "URL_BASE_RASTREIO",
                                 "FILIAL_CNPJ",
                                 "DESTINO_CPF_CNPJ",
                                 "DESTINO_PESSOA",
                                 "FATURA_CFOP"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.company) + "/" + std::to_string(c.environment) + "/" + std::to_string(c.issuer));
    auto q = query<TOrvQryIntegraSalesOrderInvoices>();
    q->SetCODIGO_FILIAL(c.company);
    q->SetENVIRONMENT(c.environment);
    q->SetFILIAL_FATURA(c.issuer);
    EXPECT_EQ(q->Open(), !c.invoices.empty()) << q->MessageResult();
    std::vector<std::int32_t> got;
    if (!c.invoices.empty()) q->Next([&] { got.push_back(q->GetCODIGO_FATURA()); });
    EXPECT_EQ(got, c.invoices);
    Lines expected = {"select"};
    for (const char* col : columns) expected.push_back(std::string("  VIF.") + col + ",");
    // Every column was added with a comma, and the last one before "from" must not have it.
    expected.back().pop_back();
    expected.insert(expected.end(), {"from VWS_INTEGRACAO_FATURAS VIF",
                                     "where VIF.ENVIRONMENT = " + std::to_string(c.environment), "and VIF.SYNC = 0"});
    expected.insert(expected.end(), c.filters.begin(), c.filters.end());
    expected.insert(expected.end(), {"order by", "  VIF.CODIGO_FILIAL,", "  VIF.ENVIRONMENT,", "  VIF.CODIGO_FATURA"});
    EXPECT_EQ(q->SQL(), expected);
  }
  // The issuer is not set here, and its start value must add no filter; otherwise invoice 700,
  // whose issuer is null, would not be found.
  auto q = query<TOrvQryIntegraSalesOrderInvoices>();
  q->SetCODIGO_FILIAL(1);
  q->SetENVIRONMENT(4);
  ASSERT_TRUE(q->Open());
  EXPECT_EQ(q->GetFATURA_ID(), "F700");  // fixed-width texts come back trimmed
  EXPECT_EQ(q->GetNUMERO_FATURA(), "000123");
  EXPECT_EQ(q->GetSERIE_FATURA(), "1");
  EXPECT_EQ(q->GetDOCUMENTO_PEDIDO(), "PED-9001");
  EXPECT_EQ(q->GetNOME_TRANSPORTADORA(), "Transportes X");
  EXPECT_EQ(q->GetCODIGO_PEDIDO(), 600);
  EXPECT_EQ(q->GetCODIGO_ORCAMENTO(), 200);
  EXPECT_EQ(q->GetORDER_ID(), 9001);
  EXPECT_EQ(q->GetSYNC(), 0);
  // The null issuer reads as 0, the same value that means "no filter" when it is set on the query.
  EXPECT_EQ(q->GetFILIAL_FATURA(), 0);  // null
  EXPECT_DOUBLE_EQ(q->GetTOTAL_FATURA(), 150.5);
  EXPECT_DOUBLE_EQ(q->GetVALOR_FRETE(), 10.25);
  EXPECT_EQ(q->GetDATA_EMISSAO(), EncodeDate(2025, 3, 3));
  EXPECT_EQ(q->GetDATA_EMISSAO_HORA(), EncodeDateTime(2025, 3, 3, 14, 15, 16));
  // This column was never filled for the invoice; a null date reads as 0 here as well.
  EXPECT_EQ(q->GetEXPED_DATA_CHEGADA(), 0);
  EXPECT_EQ(q->GetFATURA_CFOP(), "5102");
  EXPECT_EQ(q->GetCHAVE_ACESSO(), "chave");

  // The items are selected by company, environment and invoice together. Invoice 701 also has an
  // item with product 800, but with quantity 9, so reading 1.5 below shows that the right invoice
  // was taken.
  auto items = query<TOrvQryIntegraSalesOrderInvoItems>();
  items->SetCODIGO_FILIAL(1);
  items->SetENVIRONMENT(4);
  items->SetCODIGO_FATURA(700);
  ASSERT_TRUE(items->Open());
  EXPECT_EQ(
      items->SQL(),
      (Lines{"select", "  VIFI.CODIGO_FILIAL,", "  VIFI.ENVIRONMENT,", "  VIFI.CODIGO_FATURA,", "  VIFI.CODIGO_CFOP,",
             "  VIFI.PRODUTO_ID,", "  VIFI.PRODUTO_SKU,", "  VIFI.PRODUTO_POSICAO,", "  VIFI.QUANTIDADE,",
             "  VIFI.PRODUTO_SKU_PREFIXO", "from VWS_INTEGRACAO_FATURAS_ITEMS VIFI", "where VIFI.CODIGO_FILIAL = 1",
             "and VIFI.ENVIRONMENT = 4", "and VIFI.CODIGO_FATURA = 700", "order by", "  VIFI.CODIGO_FILIAL,",
             "  VIFI.ENVIRONMENT,", "  VIFI.CODIGO_FATURA,", "  VIFI.PRODUTO_ID"}));
  // Product 800 comes first because of the sort by product id, although 801 was inserted before
  // it.
  EXPECT_EQ(items->GetPRODUTO_ID(), 800);
  EXPECT_DOUBLE_EQ(items->GetQUANTIDADE(), 1.5);
  items->DataSet().Next();
  EXPECT_EQ(items->GetCODIGO_FILIAL(), 1);
  EXPECT_EQ(items->GetENVIRONMENT(), 4);
  EXPECT_EQ(items->GetCODIGO_FATURA(), 700);
  EXPECT_EQ(items->GetPRODUTO_ID(), 801);
  EXPECT_EQ(items->GetCODIGO_CFOP(), "5102");
  // Stored as 'CAM-01-M  ' with trailing blanks; the prefixed code further down has blanks on both
  // sides. Both getters must trim, so that the codes can be compared with others as they are.
  EXPECT_EQ(items->GetPRODUTO_SKU(), "CAM-01-M");
  EXPECT_EQ(items->GetPRODUTO_POSICAO(), 2);
  EXPECT_DOUBLE_EQ(items->GetQUANTIDADE(), 3);
  EXPECT_EQ(items->GetPRODUTO_SKU_PREFIXO(), "X-CAM-01-M");
  auto unset = query<TOrvQryIntegraSalesOrderInvoItems>();
  EXPECT_FALSE(unset->Open());
  EXPECT_EQ(unset->SQL()[11], "where VIFI.CODIGO_FILIAL = 0");
  EXPECT_EQ(unset->SQL()[13], "and VIFI.CODIGO_FATURA = 0");
}

TEST_F(AttributesAndStatus, CollectionTypeOfAStorePaymentForm) {
  // An empty type stands for "no row expected", so the one field gives both the expected result of
  // Open and the expected text.
  struct Case {
    std::int32_t environment;
    const char* form;
    const char* literal;
    const char* type;
  };
  // The form is mapped for environment 4 only, so 5 finds nothing, and an empty form becomes null.
  // In the last case each quote inside the text is doubled: boleto' turns into boleto'' within the
  // outer quotes, so the whole input stays one literal, is compared as a plain value and matches
  // no form.
  for (const Case& c : {Case{4, "credit_card", "'credit_card'", "CC"}, Case{5, "credit_card", "'credit_card'", ""},
                        Case{4, "", "null", ""}, Case{4, "boleto' or ''='", "'boleto'' or ''''='''", ""}}) {
    auto q = query<TOrvQryIntegrationPaymentsForms>();
    q->SetCODIGO_FILIAL(1);
    q->SetENVIRONMENT(c.environment);
    q->SetFORMA_PGTO_ID(c.form);
    // Reads the first character of the expected type: zero means the text is empty and Open must
    // return false. The getter must then give empty text as well, which the next line checks.
    EXPECT_EQ(q->Open(), *c.type != 0) << c.form;
    EXPECT_EQ(q->GetTIPO_COBRANCA(), c.type) << c.form;
    EXPECT_EQ(q->SQL(), (Lines{"select first 1 skip 0 IFP.TIPO_COBRANCA", "from INTEGRACOES_FORMAS_PGTOS IFP",
                               "where IFP.FILIAL = 1", "and IFP.ENVIRONMENT = " + std::to_string(c.environment),
                               "and IFP.FORMA_PGTO_ID = " + std::string(c.literal)}));
  }
}

}  // namespace
}  // namespace orv
