// The tax rules, product and person tax data, NFS-e and SPED tables: what their
// definitions give beyond the shape every table class shares.
#include <gtest/gtest.h>

#include <functional>

#include "tables/fiscal/nfse_sigiss.h"
#include "tables/fiscal/nfse_web_service.h"
#include "tables/fiscal/pessoa_funrural.h"
#include "tables/fiscal/produto_fiscal_complemento.h"
#include "tables/fiscal/produto_impostos.h"
#include "tables/fiscal/recolhimentos_icms_st.h"
#include "tables/fiscal/regras_tributacao.h"
#include "tables/fiscal/regras_tributacao_cfops.h"
#include "tables/fiscal/regras_tributacao_filial.h"
#include "tables/fiscal/regras_tributacao_produtos.h"
#include "tables/fiscal/sped.h"
#include "tables/fiscal/sped_participantes.h"
#include "tables/fiscal/sped_totais.h"
#include "tables/fiscal/sped_ws.h"
#include "codepage.h"
#include "tables/register_tables.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using TaxRulesSpedTablesProbe = test::TableProbe;
using test::SchemaOf;


// The helper registers the classes before it looks them up, and the names must match the
// registered ones letter for letter, TOrvSrvDbaRegrasTributacaoEnventos included. Tables whose
// headers are not included above are reached through the registry by name alone.
TEST(TaxRulesTableClassesTest, EveryClassIsRegisteredWithItsFormNumber) {
  test::ExpectRegisteredWithForms({
      {"TOrvSrvDbaRegrasTributacao", 183},        {"TOrvSrvDbaRegrasTributacaoCfops", 474},
      {"TOrvSrvDbaRegrasTributacaoClientes", 257}, {"TOrvSrvDbaRegrasTributacaoEnventos", 290},
      {"TOrvSrvDbaRegrasTributacaoFilial", 469},   {"TOrvSrvDbaRegrasTributacaoFornec", 255},
      {"TOrvSrvDbaRegrasTributacaoProdutos", 261}, {"TOrvSrvDbaProdutoImpostos", 234},
      {"TOrvSrvDbaProdutoFiscalComplemento", 476}, {"TOrvSrvDbaPessoaFunrural", 509},
      {"TOrvSrvDbaRecolhimentosIcmsSt", 419},      {"TOrvSrvDbaNfseServicos", 262},
      {"TOrvSrvDbaNfseWebService", 265},           {"TOrvSrvDbaNfseLotesGerados", 276},
      {"TOrvSrvDbaNfseSigiss", 279},               {"TOrvSrvDbaSped", 475},
      {"TOrvSrvDbaSpedParticipantes", 227},        {"TOrvSrvDbaSpedTotais", 478},
      {"TOrvSrvDbaSpedWs", 643},
  });
}

// The order is part of the behaviour, because the last matching test sets the message. The check
// comes back after each of the other tests, so it wins over a key named in the same text.
TEST(TaxRulesTableClassesTest, TaxRulesRunTwentyFiveTestsInOrder) {
  const auto& tests = TOrvSrvDbaRegrasTributacao::Definition().tests;
  const ConstraintTest pk{"PK_REGRAS_TRIBUTACAO", ConstraintKind::PrimaryKey};
  const ConstraintTest chk{"CHK_REGRAS_TRIBUTACAO_MOVIMENTO", ConstraintKind::Check};
  const ConstraintTest dentro{"FK_REGRAS_TRIBUTACAO_CFOP_DENTR", ConstraintKind::ForeignKey};
  const ConstraintTest fora{"FK_REGRAS_TRIBUTACAO_CFOP_FORA", ConstraintKind::ForeignKey};
  const ConstraintTest cst{"FK_REGRAS_TRIBUTACAO_CST", ConstraintKind::ForeignKey};
  std::vector<ConstraintTest> expected = {pk, chk, chk, dentro, chk, fora, chk, cst};
  expected.insert(expected.end(), 17, chk);
  // Has to be fatal, since the loop reads 25 entries, eight listed and seventeen repeated, and
  // would run past the end of a shorter list.
  ASSERT_EQ(tests.size(), 25u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tests[i].name, expected[i].name) << "test " << i;
    EXPECT_EQ(tests[i].kind, expected[i].kind) << "test " << i;
    EXPECT_EQ(tests[i].label, "") << "test " << i;
  }
}

// Each case: an error text naming some of a table's constraints and the
// message the last matching test leaves.
TEST(TaxRulesTableClassesTest, ConstraintTestsResolveInTheirOrder) {
  // What counts is the order of the tests in the definition, not of the names in the text. With
  // the DENTR key and the check both named, test 3, counted from 0, sets the foreign-key message
  // and the check after it replaces that with kCheck. REGRAS_TRIBUTACAO_PRODUTOS and SPED_TOTAIS
  // test the primary key after the foreign key shown, so kPrimary stays; REGRAS_TRIBUTACAO_FILIAL
  // does it the other way round. SPED has no test for PK_SPED, so the text comes back in upper
  // case.
  test::ExpectConstraintMessages({
      {TOrvSrvDbaRegrasTributacao::Definition(), {"CHK_REGRAS_TRIBUTACAO_MOVIMENTO"}, kCheck},
      {TOrvSrvDbaRegrasTributacao::Definition(), {"FK_REGRAS_TRIBUTACAO_CFOP_DENTR", "CHK_REGRAS_TRIBUTACAO_MOVIMENTO"},
       kCheck},
      {TOrvSrvDbaRegrasTributacao::Definition(), {"CHK_REGRAS_TRIBUTACAO_MOVIMENTO", "FK_REGRAS_TRIBUTACAO_CST"},
       kCheck},
      // the database cuts the name to 31 characters; any text holding them matches
      {TOrvSrvDbaRegrasTributacao::Definition(), {"FK_REGRAS_TRIBUTACAO_CFOP_DENTRO"}, kForeign},
      {TOrvSrvDbaRegrasTributacao::Definition(), {"FK_REGRAS_TRIBUTACAO_CFOP_FORA"}, kForeign},
      // the rule's key is part of the name of every satellite's key
      {TOrvSrvDbaRegrasTributacao::Definition(), {"PK_REGRAS_TRIBUTACAO_CFOPS"}, kPrimary},
      {TOrvSrvDbaRegrasTributacao::Definition(), {"PK_REGRAS_TRIBUTACAO_PRODUTOS"}, kPrimary},
      {TOrvSrvDbaRegrasTributacaoCfops::Definition(), {"CHK_RT_CFOPS_TIPO_PRODUTO", "PK_REGRAS_TRIBUTACAO_CFOPS"},
       kCheck},
      {TOrvSrvDbaRegrasTributacaoFilial::Definition(), {"FK_RTFILIAL_FILIAL"}, kForeign},
      {TOrvSrvDbaRegrasTributacaoFilial::Definition(), {"FK_RTF_FILIAL"}, kForeign},
      {TOrvSrvDbaRegrasTributacaoFilial::Definition(), {"PK_REGRAS_TRIBUTACAO_FILIAL", "FK_RTF_FILIAL"}, kForeign},
      {TOrvSrvDbaRegrasTributacaoFilial::Definition(), {"FK_RTFILIAL_REGRA"}, kForeign},
      {TOrvSrvDbaRegrasTributacaoFilial::Definition(), {"PK_REGRAS_TRIBUTACAO_FILIAL"}, kPrimary},
      {TOrvSrvDbaRegrasTributacaoProdutos::Definition(), {"FK_RTP_PRODUTO", "PK_REGRAS_TRIBUTACAO_PRODUTOS"},
       kPrimary},
      {TOrvSrvDbaSpedTotais::Definition(), {"FK_SPED_TOTAIS_FILIAL"}, kForeign},
      {TOrvSrvDbaSpedTotais::Definition(), {"FK_SPED_TOTAIS_FILIAL", "PK_SPED_TOTAIS"}, kPrimary},
      {TOrvSrvDbaSpedWs::Definition(), {"PK_SPED_WS"}, kPrimary},
      {TOrvSrvDbaProdutoImpostos::Definition(), {"PK_PRODUTO_IMPOSTOS"}, kPrimary},
      {TOrvSrvDbaSped::Definition(), {"PK_SPED"}, "VIOLATION OF CONSTRAINT \"PK_SPED\""},
  });
}

// In an update the key columns leave the set list for the where clause, so the values to set are
// bound before the key values. For SPED_WS that means SERVICE, URL and VERSAO first and then
// MODELO, AMBIENTE and UF.
TEST(TaxRulesTableClassesTest, StatementsWhoseKeysStandApart) {
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {UpdateText(TOrvSrvDbaSpedTotais::Definition()),
       "update SPED_TOTAIS set   QUANTIDADE = ? where   FILIAL = ?   and REGISTRO = ?   and TIPO = ?"},
      {UpdateText(TOrvSrvDbaPessoaFunrural::Definition()),
       "update PESSOA_FUNRURAL set   FUNRURAL = ? where   TIPO_PESSOA = ?   and CODIGO_PESSOA = ?"},
      {DeleteText(TOrvSrvDbaProdutoImpostos::Definition()),
       "delete from PRODUTO_IMPOSTOS where    TIPO = ?   and PRODUTO_SERVICO = ?"},
      {UpdateText(TOrvSrvDbaSpedWs::Definition()),
       "update SPED_WS set   SERVICE = ?  ,URL = ?  ,VERSAO = ? where   MODELO = ?   and AMBIENTE = ?   and UF = ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A new object is not blank throughout: some columns start with a value that an insert would store
// unless it is set. CREDITO_PIS_COFINS_TCTC starts as three zeros and ALIQ_ICMS as empty text,
// although both are text columns.
TEST(TaxRulesTableClassesTest, DefaultsOtherThanZeroOrEmpty) {
  TOrvSrvDbaNfseSigiss s;
  EXPECT_EQ(s.GetTipoCodificacao(), 1);
  EXPECT_EQ(s.GetCodigoVerificacao(), "0");
  EXPECT_EQ(s.GetNotaFiscalStr(), "0,000000");
  EXPECT_EQ(TOrvSrvDbaSped().GetCreditoPisCofinsTctc(), "000");
  EXPECT_EQ(TOrvSrvDbaSped().GetAliqIcms(), "");
  EXPECT_EQ(TOrvSrvDbaSpedTotais().GetTipo(), "EPC");
  TOrvSrvDbaSpedWs ws;
  ws.SetUfStr("41");
  EXPECT_EQ(ws.GetUf(), 41);
  EXPECT_EQ(ws.GetUfStr(), "41");
  // The column is an integer, so a text such as PR is refused with an exception, and the 0 it had
  // stays.
  EXPECT_THROW(ws.SetAmbienteStr("PR"), remote::BadValue);
  EXPECT_EQ(ws.GetAmbiente(), 0);
  TOrvSrvDbaProdutoImpostos p;
  p.SetPerPisStr("1,65");
  EXPECT_EQ(p.GetPerPis(), 1.65L);
  EXPECT_EQ(p.GetPerPisStr(), "1,650000");
}

// Shows that these setters trim but do not cut. For UF, the given text trims to PR-PARANA-SUL;
// that begins with the listed PR-PARANA-, so KeptWhole expects the whole of it and not just the
// ten characters listed.
TEST(TaxRulesTableClassesTest, TextColumnsAreTrimmedAndKeptWhole) {
  const std::string inner = "linha 1\r\n" + std::string(6000, 'x') + "\r\nlinha 3";
  const std::string longText = "  " + inner + " \r\n";
  const struct {
    const char* column;
    std::function<std::string(const std::string&)> roundTrip;
    std::string given;
    // The start of the text that fits the column, such as 8 + 192 = 200 characters for
    // NFSE_WS_URL. It serves as a prefix for KeptWhole to check, not as the final expectation.
    std::string kept;
  } cases[] = {
      {"REGRAS_TRIBUTACAO.CFOP_DENTRO",
       [](auto& v) { TOrvSrvDbaRegrasTributacao t; t.SetCfopDentro(v); return t.GetCfopDentro(); }, "5.102.01",
       "5.102"},
      {"REGRAS_TRIBUTACAO_CFOPS.CFOP_DENTRO",
       [](auto& v) { TOrvSrvDbaRegrasTributacaoCfops t; t.SetCfopDentro(v); return t.GetCfopDentro(); },
       "5.102.01-XYZ", "5.102.01-X"},
      {"REGRAS_TRIBUTACAO.DESCRICAO",
       [](auto& v) { TOrvSrvDbaRegrasTributacao t; t.SetDescricao(v); return t.GetDescricao(); },
       std::string(70, 'd'), std::string(60, 'd')},
      {"REGRAS_TRIBUTACAO.DADOS_ADICIONAIS",
       [](auto& v) { TOrvSrvDbaRegrasTributacao t; t.SetDadosAdicionais(v); return t.GetDadosAdicionais(); },
       longText, inner},
      {"REGRAS_TRIBUTACAO_PRODUTOS.UF",
       [](auto& v) { TOrvSrvDbaRegrasTributacaoProdutos t; t.SetUf(v); return t.GetUf(); }, " PR-PARANA-SUL ",
       "PR-PARANA-"},
      {"PRODUTO_IMPOSTOS.MONOFASICO",
       [](auto& v) { TOrvSrvDbaProdutoImpostos t; t.SetMonofasico(v); return t.GetMonofasico(); }, "SN", "S"},
      {"PRODUTO_FISCAL_COMPLEMENTO.COMPLEMENTO",
       [](auto& v) { TOrvSrvDbaProdutoFiscalComplemento t; t.SetComplemento(v); return t.GetComplemento(); },
       longText, inner},
      {"RECOLHIMENTOS_ICMS_ST.CODIGO",
       [](auto& v) { TOrvSrvDbaRecolhimentosIcmsSt t; t.SetCodigo(v); return t.GetCodigo(); }, "1001", "100"},
      {"SPED.CHAVE_ACESSO_NFE", [](auto& v) { TOrvSrvDbaSped t; t.SetChaveAcessoNfe(v); return t.GetChaveAcessoNfe(); },
       std::string(50, '4'), std::string(44, '4')},
      {"SPED.ECF_CRZ", [](auto& v) { TOrvSrvDbaSped t; t.SetEcfCrz(v); return t.GetEcfCrz(); }, "00012", "0001"},
      {"SPED.ALIQ_ICMS", [](auto& v) { TOrvSrvDbaSped t; t.SetAliqIcms(v); return t.GetAliqIcms(); }, " 18,00% ",
       "18,00%"},
      {"SPED_PARTICIPANTES.CNPJ",
       [](auto& v) { TOrvSrvDbaSpedParticipantes t; t.SetCnpj(v); return t.GetCnpj(); }, "12345678000199XY",
       "12345678000199"},
      {"SPED_WS.URL", [](auto& v) { TOrvSrvDbaSpedWs t; t.SetUrl(v); return t.GetUrl(); }, std::string(130, 'u'),
       std::string(120, 'u')},
      {"SPED_TOTAIS.REGISTRO", [](auto& v) { TOrvSrvDbaSpedTotais t; t.SetRegistro(v); return t.GetRegistro(); },
       "C1000", "C100"},
      {"NFSE_WEB_SERVICE.NFSE_WS_URL",
       [](auto& v) { TOrvSrvDbaNfseWebService t; t.SetNfseWsUrl(v); return t.GetNfseWsUrl(); },
       "https://" + std::string(200, 'w'), "https://" + std::string(192, 'w')},
      {"NFSE_SIGISS.CODIGO_VERIFICACAO",
       [](auto& v) { TOrvSrvDbaNfseSigiss t; t.SetCodigoVerificacao(v); return t.GetCodigoVerificacao(); },
       std::string(60, 'v'), std::string(50, 'v')},
  };
  // Kept turns a BadValue into a marker text, so a refusing setter shows up as a mismatch naming
  // the column instead of ending the loop.
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), test::KeptWhole(c.given, c.kept)) << c.column;
}

// The check constraint is added after the DDL, under the name that the definition of
// REGRAS_TRIBUTACAO looks for, so the database itself refuses a movement other than E, S or A.
class TaxRulesTablesTest : public ::testing::Test {
 protected:
  test::TestDatabase db{SchemaOf({"REGRAS_TRIBUTACAO", "NFSE_SIGISS", "NFSE_WEB_SERVICE", "SPED"}) +
                        "ALTER TABLE REGRAS_TRIBUTACAO ADD CONSTRAINT CHK_REGRAS_TRIBUTACAO_MOVIMENTO"
                        " CHECK (MOVIMENTO IN ('E', 'S', 'A'));"};
  test::DefaultParamsScope defaults{db.params()};
};

// A refused insert leaves the object usable: correcting the movement is enough for the next one to
// succeed, and repeating that one then breaks the primary key. The check message has empty quotes,
// as its constraint test has no label.
TEST_F(TaxRulesTablesTest, AMovementTheCheckRefusesGivesTheInvalidMessage) {
  TOrvSrvDbaRegrasTributacao r;
  r.SetCodigo(1);
  r.SetMovimento("X");
  EXPECT_FALSE(r.Insert());
  EXPECT_EQ(r.GetMensagem(), kCheck);
  r.SetMovimento("S");
  ASSERT_TRUE(r.Insert()) << r.GetMensagem();
  EXPECT_FALSE(r.Insert());
  EXPECT_EQ(r.GetMensagem(), kPrimary);
}

TEST_F(TaxRulesTablesTest, SigissRowsAreFoundByTextIntegerAndDecimalKey) {
  const long double notas[] = {1001, 1001.5L, 1001.25L, 98765432.01L};
  for (const auto nota : notas) {
    TOrvSrvDbaNfseSigiss s;
    s.SetMovimento("NFS");
    s.SetLancamento(10);
    s.SetNotaFiscal(nota);
    // Twice the note number, so the value read back tells which row was found: 1001.25 has to give
    // 2002.5.
    s.SetValor(nota * 2);
    ASSERT_TRUE(s.Insert()) << s.GetMensagem();
  }
  TOrvSrvDbaNfseSigiss s;
  s.SetMovimento("NFS");
  s.SetLancamento(10);
  for (const auto nota : notas) {
    s.SetNotaFiscal(nota);
    ASSERT_TRUE(s.Select(true)) << static_cast<double>(nota) << ": " << s.GetMensagem();
    EXPECT_EQ(s.GetValor(), nota * 2);
    EXPECT_EQ(s.GetNotaFiscal(), nota);
  }
  // The text 1001,5 must reach the row inserted as 1001.5, and the count of 1 below shows that the
  // update did not spread to the neighbouring notes.
  s.SetNotaFiscalStr("1001,5");
  s.SetSituacao("C");
  ASSERT_TRUE(s.Update()) << s.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from NFSE_SIGISS where SITUACAO = 'C'"), 1);
  s.SetNotaFiscal(1001.25L);
  ASSERT_TRUE(s.Delete()) << s.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from NFSE_SIGISS"), 3);
  s.SetLancamento(11);
  EXPECT_FALSE(s.Select(false));
  EXPECT_EQ(s.GetMensagem(), "Registro não encontrado!");
}

// Follows three states of a stream column: an empty stream is stored as an empty blob, blanks set
// as text give no stream and are stored as null, and other text is stored unchanged. Its outer
// blanks and closing line break stay, which sets streams apart from the trimmed text columns.
TEST_F(TaxRulesTablesTest, AnEmptyStreamIsWrittenAsSuchAndNoStreamAsNull) {
  TOrvSrvDbaNfseWebService w;
  // a reset gives every stream column an empty stream
  EXPECT_EQ(w.GetNfseWsXmlSoap(), TStream(""));
  EXPECT_EQ(w.GetNfseWsXmlSoapStr(), "");
  w.SetNfseCodigoCidade(4106902);
  w.SetNfseServico(1);
  w.SetNfseWsXmlCabecalhoStr("   ");
  EXPECT_EQ(w.GetNfseWsXmlCabecalho(), std::nullopt);
  const std::string xml = "  <dados versao=\"2.04\">Olá</dados>\r\n";
  w.SetNfseWsXmlDadosStr(xml);
  EXPECT_EQ(w.GetNfseWsXmlDadosStr(), xml);
  EXPECT_EQ(w.GetNfseWsXmlDadosStr(), xml);  // reading leaves the content in place
  ASSERT_TRUE(w.Insert()) << w.GetMensagem();
  EXPECT_EQ(w.GetNfseWsXmlDadosStr(), xml);  // still the object's after it was written
  // A second insert from the same object under another key; both rows are then expected to hold
  // the full content, which would fail if writing used the streams up.
  w.SetNfseAmbiente(2);
  ASSERT_TRUE(w.Insert()) << w.GetMensagem();

  test::RawQuery raw(db,
                     "select NFSE_WS_XML_SOAP, NFSE_WS_XML_CABECALHO, NFSE_WS_XML_DADOS from NFSE_WEB_SERVICE"
                     " order by NFSE_AMBIENTE");
  for (int row = 0; row < 2; ++row) {
    ASSERT_TRUE(raw.next());
    ASSERT_FALSE(raw.row().isNull(0));
    EXPECT_EQ(raw.row().getBytes(0), "");
    EXPECT_TRUE(raw.row().isNull(1));
    EXPECT_EQ(raw.row().getString(2), xml);
  }

  // NFSE_AMBIENTE is not set here, so the select uses its reset value, which w also had at its
  // first insert, and finds that row.
  TOrvSrvDbaNfseWebService r;
  r.SetNfseCodigoCidade(4106902);
  r.SetNfseServico(1);
  ASSERT_TRUE(r.Select(true)) << r.GetMensagem();
  EXPECT_EQ(r.GetNfseWsXmlDadosStr(), xml);
  // read as text, a blank column gives no stream
  EXPECT_EQ(r.GetNfseWsXmlSoap(), std::nullopt);
  EXPECT_EQ(r.GetNfseWsXmlCabecalho(), std::nullopt);
}

// Gives each column a value, most of them made from its position, inserts one row and reads it
// back by plain SQL, so values bound to the wrong columns would show up. A column added to the
// table changes the 111 asserted first.
TEST_F(TaxRulesTablesTest, SpedInsertWritesEveryOneOfItsColumns) {
  const TableDef& def = TOrvSrvDbaSped::Definition();
  ASSERT_EQ(def.columns.size(), 111u);
  // a value per column, none of them its reset value
  auto text = [&](std::size_t j) {
    // Column 7 starts from v7-Çã, for example. A String column gets this shortened to its size,
    // because setters keep a longer text whole and the statement would then refuse it; Text
    // columns get it uncut.
    const std::string s = "v" + std::to_string(j) + "-Çã";
    return def.columns[j].kind == ColumnKind::String ? text::utf8Left(s, def.columns[j].size) : s;
  };
  const TDateTime day = EncodeDateTime(2024, 2, 29, 13, 45, 10);
  TOrvSrvDbaSped s;
  for (std::size_t j = 0; j < def.columns.size(); ++j) {
    switch (def.columns[j].kind) {
      case ColumnKind::Integer: s.setIntegerAt(j, static_cast<std::int32_t>(100000 + j)); break;
      case ColumnKind::SmallInt: s.setSmallIntAt(j, static_cast<std::int16_t>(-100 - static_cast<int>(j))); break;
      // Quarter fractions of this size are exact in binary, so the check below can compare without
      // a tolerance.
      case ColumnKind::Extended: s.setExtendedAt(j, 1000.25L + j); break;
      case ColumnKind::DateTime: s.setDateTimeAt(j, day + j); break;
      case ColumnKind::String:
      case ColumnKind::Text: s.setTextAt(j, text(j)); break;
      // A column of a kind not handled above ends the test here, so a new kind needs a value in
      // this switch and a check in the next.
      default: FAIL() << def.columns[j].name;
    }
  }
  s.SetCreditoPisCofinsTctc("101");
  s.SetAliqIcms("18,00");
  ASSERT_TRUE(s.Insert()) << s.GetMensagem();

  // Lists the columns in the definition's order, so that result field j belongs to column j; the
  // last comma is then turned into the blank before from.
  std::string sql = "select ";
  for (const auto& c : def.columns) sql += std::string(c.name) + ",";
  sql.back() = ' ';
  test::RawQuery raw(db, sql + "from SPED");
  ASSERT_TRUE(raw.next());
  for (std::size_t j = 0; j < def.columns.size(); ++j) {
    SCOPED_TRACE(std::string(def.columns[j].name));
    switch (def.columns[j].kind) {
      case ColumnKind::Integer: EXPECT_EQ(raw.row().getInt64(j), static_cast<std::int64_t>(100000 + j)); break;
      case ColumnKind::SmallInt: EXPECT_EQ(raw.row().getInt64(j), -100 - static_cast<std::int64_t>(j)); break;
      case ColumnKind::Extended: EXPECT_EQ(raw.row().getDouble(j), 1000.25 + static_cast<double>(j)); break;
      // Date values count in days, so this tolerance of 1e-8 is a little under a millisecond.
      case ColumnKind::DateTime: EXPECT_NEAR(raw.row().getDateTime(j), day + j, 1e-8); break;
      default:
        if (def.columns[j].name == "CREDITO_PIS_COFINS_TCTC") EXPECT_EQ(raw.row().getString(j), "101");
        else if (def.columns[j].name == "ALIQ_ICMS") EXPECT_EQ(raw.row().getString(j), "18,00");
        else EXPECT_EQ(raw.row().getString(j), text(j));
        break;
    }
  }
  EXPECT_FALSE(raw.next());
}

}  // namespace
}  // namespace orv
