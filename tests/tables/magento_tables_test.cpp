// The Magento and e-commerce tables and the two Magento queries: what their
// definitions give beyond the shape every table class shares, their statement
// texts, and the place of their registration at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "database_manager.h"
#include "tables/register_tables.h"
#include "tables/stock/integracao_produto_category.h"
#include "tables/stock/magento_imagens.h"
#include "tables/stock/magento_logs.h"
#include "tables/stock/magento_orcamentos.h"
#include "tables/stock/magento_service.h"
#include "tables/stock/produto_ecommerce.h"
#include "tables/stock/produto_ecommerce_imagens.h"
#include "tables/stock/produto_integracao_grade.h"
#include "qry_magento_ser_customer_groups.h"
#include "qry_simulate_taxes.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using test::SchemaOf;

// Checks the store-integration tables and two queries, from definitions to stored rows. The first
// tests use only the definitions, the class registry and objects in memory. The next group works
// on a database with the needed schemas, where key fields are set before Insert, Select or Delete.
// The last group opens query objects on a connection from the database manager, comparing both the
// generated SQL lines and the rows that come back. For the tax query, a procedure defined here
// echoes its arguments, so the result columns show which input reached which parameter.
TEST(MagentoTableClassesTest, StatementTexts) {
  const TableDef& orcamentos = TOrvSrvDbaMagentoOrcamentos::Definition();
  // The texts are compared character by character, uneven spacing included. Key columns never
  // appear in an update's set list, and the last two cases cover keys of two and three columns,
  // joined by "   and".
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {InsertText(orcamentos), "insert into MAGENTO_ORCAMENTOS( ORCAMENTO,PEDIDO_MAGENTO,VALIDAR) values( ?,?,?);"},
      {UpdateText(orcamentos), "update MAGENTO_ORCAMENTOS set   PEDIDO_MAGENTO = ?  ,VALIDAR = ? where   ORCAMENTO = ?"},
      {DeleteText(orcamentos), "delete from MAGENTO_ORCAMENTOS where    ORCAMENTO = ?"},
      {SelectText(orcamentos), "select   ORCAMENTO  ,PEDIDO_MAGENTO  ,VALIDAR from MAGENTO_ORCAMENTOS where    ORCAMENTO = ?"},
      {UpdateText(TOrvSrvDbaProdutoIntegracaoGrade::Definition()),
       "update PRODUTO_INTEGRACAO_GRADE set   POSICAO_GRADE = ?  ,INTEGRACAO = ? where   PRODUTO = ?"
       "   and CODIGO_GERADO = ?"},
      {SelectText(TOrvSrvDbaMagentoImagens::Definition()),
       "select   PRODUTO  ,ORDEM  ,PRODUTO_GERADO  ,ARQUIVO_INTEGRACAO from MAGENTO_IMAGENS where    PRODUTO = ?"
       "   and ORDEM = ?   and PRODUTO_GERADO = ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// Every other table class first, by table name compared on character codes
// ("_" after the letters), then the nine the Magento units register.
TEST(MagentoTableClassesTest, TheMagentoUnitsRegisterTheirNineClassesLast) {
  // Fills the registry that is read below, so it has to run first.
  RegisterTableClasses();
  std::vector<std::string> classes, tables;
  for (const auto& info : TableClasses().All()) {
    classes.emplace_back(info.definition->className);
    tables.emplace_back(info.definition->table);
  }
  const std::vector<std::string> nine = {
      "TOrvSrvDbaMagentoLogs",           "TOrvSrvDbaProdutoEcommerce",        "TOrvSrvDbaMagentoAtributos",
      "TOrvSrvDbaProdutoIntegracaoGrade", "TOrvSrvDbaProdutoEcommerceImagens", "TOrvSrvDbaMagentoImagens",
      "TOrvSrvDbaMagentoProdutos",       "TOrvSrvDbaIntegracaoCategories",    "TOrvSrvDbaIntegracaoProdutoCategory"};
  // Guards the iterator arithmetic that follows: with fewer than nine entries, end() - 9 would
  // point before the start of the vector.
  ASSERT_GT(classes.size(), nine.size());
  EXPECT_EQ(std::vector<std::string>(classes.end() - 9, classes.end()), nine);
  const std::vector<std::string> before(tables.begin(), tables.end() - 9);
  EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));
  // Despite their prefix, these two tables belong to the sorted part and not to the closing nine.
  for (const char* table : {"MAGENTO_ORCAMENTOS", "MAGENTO_SERVICE"})
    EXPECT_NE(std::find(before.begin(), before.end(), table), before.end()) << table;
  const auto position = [&](const char* t) { return std::find(tables.begin(), tables.end(), t) - tables.begin(); };
  // The names first differ at their fifth character, "U" against "_". In character codes "U" is 85
  // and "_" is 95, so PRODUTO_SITUACAO comes first; comparing in lower case would reverse them,
  // because "u" is 117.
  EXPECT_LT(position("PRODUTO_SITUACAO"), position("PROD_EST"));
}

TEST(MagentoTableClassesTest, DefaultsAndTextForms) {
  TOrvSrvDbaMagentoService s;
  // Zero is not the default here, unlike the company and price table checked next.
  EXPECT_EQ(s.GetCategoriaPreVenda(), -1);
  EXPECT_EQ(s.GetEmpresa(), 0);
  EXPECT_EQ(s.GetTabelaPreco(), 0);
  EXPECT_EQ(s.GetDataSincronizaStr(), "30/12/1899 00:00:00");
  // Only the padding is removed; the 70 characters inside it stay, whatever the column's width.
  s.SetLogin("  " + std::string(70, 'u') + "  ");
  EXPECT_EQ(s.GetLogin(), std::string(70, 'u'));  // kept whole: a statement refuses it

  TOrvSrvDbaProdutoEcommerce e;
  EXPECT_EQ(e.GetSincronizar(), "N");
  EXPECT_EQ(e.GetPreVenda(), "N");

  TOrvSrvDbaMagentoOrcamentos o;
  o.SetPedidoMagentoStr("1002");
  EXPECT_EQ(o.GetPedidoMagento(), 1002);
  // The trailing letter makes the whole text invalid; the digits before it are not taken. The next
  // check shows that a refused text leaves the earlier 1002 in place.
  EXPECT_THROW(o.SetPedidoMagentoStr("100000012a"), remote::BadValue);
  EXPECT_EQ(o.GetPedidoMagento(), 1002);
  // 70000 is a well-formed number, so it is refused for its size: it is beyond what any 16-bit
  // integer can hold.
  EXPECT_THROW(o.SetValidarStr("70000"), remote::BadValue);

  // A new object holds an empty stream, not an absent one. The distinction matters because a blank
  // e-commerce image read from the database gives no stream.
  EXPECT_EQ(TOrvSrvDbaProdutoEcommerceImagens().GetArquivoIntegracao(), TStream(""));
  EXPECT_EQ(TOrvSrvDbaMagentoImagens().GetArquivoIntegracao(), TStream(""));
}

// The log's column MENSAGEM gives the class a GetMensagem of its own; the
// message of the last operation is the base's.
TEST(MagentoTableClassesTest, TheLogsMessageColumnHidesTheBasesMessage) {
  TOrvSrvDbaMagentoLogs log;
  // Sets the column's value. The Delete below then leaves its own text in the base class, and the
  // two must not overwrite each other.
  log.SetMensagemStr("Pedido 1002 importado");
  EXPECT_EQ(log.GetMensagem(), TStream("Pedido 1002 importado"));
  EXPECT_FALSE(log.Delete());
  // The cast is needed to reach the operation's message, because name lookup on the derived type
  // stops at the column's getter.
  EXPECT_EQ(static_cast<TOrvSrvDbaBasePersist&>(log).GetMensagem(),
            "Operação não permitida: a tabela MAGENTO_LOGS não possui chave primária.");
  const auto& methods = TOrvSrvDbaMagentoLogs::Definition().remoteMethods;
  const auto getter = std::find_if(methods.begin(), methods.end(), [](const RemoteMethod& m) { return m.name == "GetMensagem"; });
  ASSERT_NE(getter, methods.end());
  EXPECT_EQ(getter->result, RemoteType::Stream);
  // Exactly one entry may carry the name, so a remote caller asking for GetMensagem gets the
  // column's stream and meets no second, ambiguous method.
  EXPECT_EQ(std::count_if(methods.begin(), methods.end(), [](const RemoteMethod& m) { return m.name == "GetMensagem"; }), 1);
}

class MagentoTablesTest : public ::testing::Test {
 protected:
  // The foreign key needs a parent table, which is created here by hand with the single quote 500.
  // Any other quote number breaks the constraint.
  test::TestDatabase db{SchemaOf({"MAGENTO_ORCAMENTOS", "MAGENTO_LOGS", "PRODUTO_ECOMMERCE_IMAGENS", "MAGENTO_IMAGENS",
                                  "INTEGRACAO_PRODUTO_CATEGORY"}) +
                        "CREATE TABLE ORCAMENTO (CODIGO INTEGER NOT NULL PRIMARY KEY);"
                        "INSERT INTO ORCAMENTO VALUES (500);"
                        "ALTER TABLE MAGENTO_ORCAMENTOS ADD CONSTRAINT FK_MAGENTO_ORCAMENTOS_ORCAMENTO"
                        " FOREIGN KEY (ORCAMENTO) REFERENCES ORCAMENTO (CODIGO);"};
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(MagentoTablesTest, AnOrderOfAMissingQuoteAndASecondOrderOfAQuoteAreRefused) {
  TOrvSrvDbaMagentoOrcamentos o;
  // Quote 501 has no parent row, so the foreign key refuses the order, and the message names the
  // parent table.
  o.SetOrcamento(501);
  o.SetPedidoMagento(100000012);
  EXPECT_FALSE(o.Insert());
  EXPECT_EQ(o.GetMensagem(), "\"ORCAMENTO\" não cadastrado(a) e/ou informado(a)!");
  // Only the key changes; the order number set above stays in the object and is what gets stored.
  // Inserting the unchanged object once more then hits the primary key.
  o.SetOrcamento(500);
  ASSERT_TRUE(o.Insert()) << o.GetMensagem();
  EXPECT_FALSE(o.Insert());
  EXPECT_EQ(o.GetMensagem(), "Registro já cadastrado(a)!");

  TOrvSrvDbaMagentoOrcamentos r;
  r.SetOrcamento(500);
  // A marker that differs from the stored 0. Select(false) only reports that the row exists and
  // leaves the fields alone, so the 1 survives; Select(true) loads the row and replaces it with 0.
  r.SetValidar(1);
  EXPECT_TRUE(r.Select(false));
  EXPECT_EQ(r.GetPedidoMagento(), 0);
  EXPECT_EQ(r.GetValidar(), 1);
  ASSERT_TRUE(r.Select(true));
  EXPECT_EQ(r.GetPedidoMagento(), 100000012);
  EXPECT_EQ(r.GetValidar(), 0);
}

TEST_F(MagentoTablesTest, TheLogTakesItsRowsByInsert) {
  TOrvSrvDbaMagentoLogs log;
  log.SetFilial(1);
  log.SetTipo("PEDI");
  log.SetCodigo("1002");
  log.SetStatus(1);
  log.SetMensagemStr("Pedido importado: orçamento 500");
  // The message is read through the base, since the log's own GetMensagem would return the column.
  ASSERT_TRUE(log.Insert()) << static_cast<TOrvSrvDbaBasePersist&>(log).GetMensagem();
  // The table has no primary key to select by, so the row is read with plain SQL; it is the only
  // one in this test's database.
  test::RawQuery raw(db, "select TIPO, CODIGO, STATUS, MENSAGEM from MAGENTO_LOGS");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getString(0), "PEDI");
  EXPECT_EQ(raw.row().getString(1), "1002");
  EXPECT_EQ(raw.row().getInt32(2), 1);
  EXPECT_EQ(raw.row().getString(3), "Pedido importado: orçamento 500");
}

// The e-commerce image is read as text (blank: no stream), the Magento image
// file as the bytes stored.
TEST_F(MagentoTablesTest, ImageFilesAreReadAsTextOrAsBytes) {
  // The length is given because the first byte is zero, and a string built from the bare literal
  // would end there. The bytes also include one that is not ASCII and two trailing spaces, which
  // trimming would lose.
  const std::string bytes("\0\x01\xff  ", 5);
  TOrvSrvDbaProdutoEcommerceImagens e;
  e.SetProduto("P1");
  e.SetOrdem(1);
  // The outer spaces must come back unchanged: this column's content is not trimmed as the text
  // keys are.
  e.SetArquivoIntegracaoStr("  foto-1.jpg ");
  ASSERT_TRUE(e.Insert()) << e.GetMensagem();
  TOrvSrvDbaMagentoImagens m;
  m.SetProduto("P1");
  m.SetOrdem(1);
  m.SetProdutoGerado("P1-M");
  m.SetArquivoIntegracao(bytes);
  ASSERT_TRUE(m.Insert()) << m.GetMensagem();

  TOrvSrvDbaProdutoEcommerceImagens re;
  re.SetProduto("P1");
  re.SetOrdem(1);
  ASSERT_TRUE(re.Select(true)) << re.GetMensagem();
  EXPECT_EQ(re.GetArquivoIntegracaoStr(), "  foto-1.jpg ");
  TOrvSrvDbaMagentoImagens rm;
  rm.SetProduto("P1");
  rm.SetOrdem(1);
  rm.SetProdutoGerado("P1-M");
  ASSERT_TRUE(rm.Select(true)) << rm.GetMensagem();
  EXPECT_EQ(rm.GetArquivoIntegracao(), bytes);

  // Both columns get the same three spaces through plain SQL, so any difference in the results
  // below comes from how each class reads them.
  db.run("update PRODUTO_ECOMMERCE_IMAGENS set ARQUIVO_INTEGRACAO = '   ';"
         "update MAGENTO_IMAGENS set ARQUIVO_INTEGRACAO = '   ';");
  // This object still holds the file name from its first Select, so the check also shows that a
  // blank column clears the old stream.
  ASSERT_TRUE(re.Select(true));
  EXPECT_EQ(re.GetArquivoIntegracao(), std::nullopt);
  ASSERT_TRUE(rm.Select(true));
  EXPECT_EQ(rm.GetArquivoIntegracao(), TStream("   "));
}

TEST_F(MagentoTablesTest, ACategoryOfAProductIsKeyedByItsSmallIntegerEnvironmentToo) {
  // The two rows share product and category and differ in the environment, which alone keeps the
  // second Insert from being a duplicate. Their statuses are 10 and 20, so a lookup reveals which
  // row it found.
  for (const std::int16_t environment : {1, 2}) {
    TOrvSrvDbaIntegracaoProdutoCategory c;
    c.SetCodigoProduto("P1");
    c.SetCategoryId(40);
    c.SetEnviroment(environment);
    // Multiplying promotes the 16-bit value to int, hence the cast back.
    c.SetStatus(static_cast<std::int16_t>(10 * environment));
    ASSERT_TRUE(c.Insert()) << c.GetMensagem();
  }
  TOrvSrvDbaIntegracaoProdutoCategory c;
  c.SetCodigoProduto("P1");
  c.SetCategoryId(40);
  c.SetEnviromentStr("2");
  ASSERT_TRUE(c.Select(true)) << c.GetMensagem();
  // Status 20 is 10 times environment 2, so the environment given as text selected the second row.
  EXPECT_EQ(c.GetStatus(), 20);
  ASSERT_TRUE(c.Delete()) << c.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from INTEGRACAO_PRODUTO_CATEGORY"), 1);
  // The row left is that of environment 1: the Delete used the whole key and not just product and
  // category.
  EXPECT_EQ(test::QueryInt(db, "select ENVIROMENT from INTEGRACAO_PRODUTO_CATEGORY"), 1);
}

// A stand-in for the ERP's procedure that gives back what it was called
// with, one row per state.
constexpr std::string_view kMagentoQueries = R"(
CREATE TABLE MAGENTO_GRUPOS_CLIENTES (EMPRESA INTEGER NOT NULL, GRUPO_CLIENTE INTEGER NOT NULL, TABELA_PRECO INTEGER);
INSERT INTO MAGENTO_GRUPOS_CLIENTES VALUES (1, 4, 40);
INSERT INTO MAGENTO_GRUPOS_CLIENTES VALUES (1, 2, 20);
INSERT INTO MAGENTO_GRUPOS_CLIENTES VALUES (2, 1, 99);
SET TERM ^ ;
CREATE PROCEDURE P_SIMULAR_TRIBUTOS_PRODUTO_UFS (FILIAL INTEGER, PRODUTO VARCHAR(50), PESSOA VARCHAR(1),
  CONS_FINAL VARCHAR(1), NAO_CONTR VARCHAR(1), REGRA INTEGER, VALOR_BASE DOUBLE PRECISION,
  VALOR_FRETE DOUBLE PRECISION, VALOR_SEGURO DOUBLE PRECISION, VALOR_DESPESAS DOUBLE PRECISION,
  VALOR_DESC DOUBLE PRECISION, CALC_ICMS_DESP VARCHAR(1), CNAE_DEST VARCHAR(10), IND_IE INTEGER)
RETURNS (UF_SIGLA VARCHAR(80), ALIQ_ST_DEC3922011 DOUBLE PRECISION, MVA_ST DOUBLE PRECISION,
  BC_IPI DOUBLE PRECISION, ALIQ_IPI DOUBLE PRECISION, IPI DOUBLE PRECISION, BC_ICMS DOUBLE PRECISION,
  ICMS DOUBLE PRECISION, BC_ST DOUBLE PRECISION, ST DOUBLE PRECISION, ICMS_DESTINO_PARTILHA DOUBLE PRECISION,
  ICMS_ORIGEM_PARTILHA DOUBLE PRECISION, PERC_ICMS_PARTILHA DOUBLE PRECISION, FUNDO_COMB_POBREZ DOUBLE PRECISION)
AS
BEGIN
  UF_SIGLA = PRODUTO || '|' || PESSOA || CONS_FINAL || NAO_CONTR || CALC_ICMS_DESP || '|' || COALESCE(CNAE_DEST, 'null');
  ALIQ_ST_DEC3922011 = FILIAL;
  MVA_ST = REGRA;
  BC_IPI = VALOR_BASE;
  ALIQ_IPI = VALOR_FRETE;
  IPI = VALOR_SEGURO;
  BC_ICMS = VALOR_DESPESAS;
  ICMS = VALOR_DESC;
  BC_ST = IND_IE;
  ST = 10;
  ICMS_DESTINO_PARTILHA = 11;
  ICMS_ORIGEM_PARTILHA = 12;
  PERC_ICMS_PARTILHA = 13;
  FUNDO_COMB_POBREZ = 14;
  SUSPEND;
  UF_SIGLA = 'SP';
  SUSPEND;
END^
SET TERM ; ^
)";

class MagentoQueriesTest : public ::testing::Test {
 protected:
  // Declared before the connection, so the environment is ready when the connection is made and
  // outlives it.
  test::DomainTestEnv env{kMagentoQueries, false};
  std::unique_ptr<TOrvConnection> conn = TOrvDatabaseManager::NewConnectionMain();
};

TEST_F(MagentoQueriesTest, TheCustomerGroupsOfACompanyWithTheirPriceTables) {
  auto q = TOrvDBQueryBase::Create<TOrvQryMagentoSerCustomerGroups>(*conn);
  q->SetCODIGO_EMPRESA(1);
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  // The company number is written into the SQL text as a literal, and the statement is kept as a
  // list of lines.
  EXPECT_EQ(q->SQL(), (std::vector<std::string>{"select MGC.GRUPO_CLIENTE, MGC.TABELA_PRECO",
                                                 "from MAGENTO_GRUPOS_CLIENTES MGC", "where MGC.EMPRESA = 1",
                                                 "order by MGC.EMPRESA, MGC.GRUPO_CLIENTE"}));
  std::vector<std::pair<std::int32_t, std::int32_t>> rows;
  // Open already stands on the first row, and Next still hands that row to the callback. Group 2
  // comes before group 4 although it was inserted later, which shows the ordering; company 2's row
  // is left out.
  q->Next([&] { rows.emplace_back(q->GetGRUPO_CLIENTE(), q->GetTABELA_PRECO()); });
  EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 20}, {4, 40}}));

  q->SetCODIGO_EMPRESA(3);
  // Open reports false when the statement yields no row, as for company 3.
  EXPECT_FALSE(q->Open());
}

// The sixteen lines shared by both tax tests, the empty last one included. The procedure call
// therefore starts at index 16 of the statement.
std::vector<std::string> taxesSelect() {
  return {"select",
          "  ST.UF_SIGLA,",
          "  ST.ALIQ_ST_DEC3922011,",
          "  ST.MVA_ST,",
          "  ST.BC_IPI,",
          "  ST.ALIQ_IPI,",
          "  ST.IPI,",
          "  ST.BC_ICMS,",
          "  ST.ICMS,",
          "  ST.BC_ST,",
          "  ST.ST,",
          "  ST.ICMS_DESTINO_PARTILHA,",
          "  ST.ICMS_ORIGEM_PARTILHA,",
          "  ST.PERC_ICMS_PARTILHA,",
          "  ST.FUNDO_COMB_POBREZ",
          ""};
}

TEST_F(MagentoQueriesTest, TaxesWithTheDefaultInputs) {
  auto q = TOrvDBQueryBase::Create<TOrvQrySimulateTaxes>(*conn);
  // Only branch, product and base value are given; the other eleven arguments in the expected call
  // are the query's defaults.
  q->SetCODIGO_FILIAL(3);
  q->SetCODIGO_PRODUTO("CAM-01");
  q->SetVALOR_BASE(150.5);
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  auto expected = taxesSelect();
  expected.push_back("from P_SIMULAR_TRIBUTOS_PRODUTO_UFS(3, 'CAM-01', 'J', 'N', 'N', 0,");
  // Amounts are written with six decimals and a point, whatever the notation used for text fields
  // elsewhere. The unset CNAE_DEST goes in as the bare word null, not as a quoted empty text.
  expected.push_back("  150.500000, 0.000000, 0.000000, 0.000000, 0.000000, 'S', null, 1) ST");
  EXPECT_EQ(q->SQL(), expected);

  // The echo joins the product, the four flags and the CNAE: J, N, N and S are the defaults, and
  // the procedure turns a null CNAE into the word "null".
  EXPECT_EQ(q->GetUF_SIGLA(), "CAM-01|JNNS|null");
  const double numbers[] = {q->GetALIQ_ST_DEC3922011(), q->GetMVA_ST(), q->GetBC_IPI(), q->GetALIQ_IPI(), q->GetIPI(),
                            q->GetBC_ICMS(), q->GetICMS(), q->GetBC_ST(), q->GetST(), q->GetICMS_DESTINO_PARTILHA(),
                            q->GetICMS_ORIGEM_PARTILHA(), q->GetPERC_ICMS_PARTILHA(), q->GetFUNDO_COMB_POBREZ()};
  // In select order: branch 3, rule 0, base 150.5, four amounts left at zero, IND_IE 1, then the
  // constants 10 to 14 that the procedure sets itself. Two swapped getters with different values
  // would show up here.
  const double want[] = {3, 0, 150.5, 0, 0, 0, 0, 1, 10, 11, 12, 13, 14};
  for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_DOUBLE_EQ(numbers[i], want[i]) << "column " << i + 1;
  std::vector<std::string> states;
  q->Next([&] { states.push_back(q->GetUF_SIGLA()); });
  // The second row repeats the numbers and changes only the state.
  EXPECT_EQ(states.back(), "SP");
}

TEST_F(MagentoQueriesTest, TaxesWithEveryInputGiven) {
  auto q = TOrvDBQueryBase::Create<TOrvQrySimulateTaxes>(*conn);
  q->SetCODIGO_FILIAL(1);
  // The apostrophe is doubled in the SQL literal, as the checks on the text show, and comes back
  // single from the procedure.
  q->SetCODIGO_PRODUTO("D'AGUA");
  q->SetPESSOA("F");
  q->SetCONS_FINAL("S");
  q->SetNAO_CONTR("S");
  q->SetREGRA(7);
  // The five amounts all differ, so an argument passed in the wrong position changes the expected
  // text.
  q->SetVALOR_BASE(1000);
  q->SetVALOR_FRETE(25.25);
  q->SetVALOR_SEGURO(3);
  q->SetVALOR_DESPESAS(4.125);
  q->SetVALOR_DESC(10);
  q->SetCALC_ICMS_DESP("N");
  q->SetCNAE_DEST("4781400");
  q->SetIND_IE(9);
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  EXPECT_EQ(q->SQL()[16], "from P_SIMULAR_TRIBUTOS_PRODUTO_UFS(1, 'D''AGUA', 'F', 'S', 'S', 7,");
  EXPECT_EQ(q->SQL()[17], "  1000.000000, 25.250000, 3.000000, 4.125000, 10.000000, 'N', '4781400', 9) ST");
  EXPECT_EQ(q->GetUF_SIGLA(), "D'AGUA|FSSN|4781400");
  // The procedure returns VALOR_FRETE in ALIQ_IPI and IND_IE in BC_ST, hence 25.25 and 9.
  EXPECT_DOUBLE_EQ(q->GetALIQ_IPI(), 25.25);
  EXPECT_DOUBLE_EQ(q->GetBC_ST(), 9);
}

}  // namespace
}  // namespace orv
