// The receivables, payables, movements, settlements, closings, plans, chart of
// accounts and bookkeeping tables: what their definitions give beyond the
// shape every table class shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tables/finance/baixa_agrupada.h"
#include "tables/finance/ctbplano.h"
#include "tables/finance/finan_crcp.h"
#include "tables/finance/finan_crcp_baixa.h"
#include "tables/finance/pagar.h"
#include "tables/finance/plano.h"
#include "tables/finance/plano_orcamento.h"
#include "tables/finance/planoconta.h"
#include "tables/finance/rateio_financeiro.h"
#include "tables/finance/receber.h"
#include "tables/register_tables.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using FinanceTablesProbe = test::TableProbe;


// Every column of two objects, compared in its text form (numbers, dates and
// streams) or as the text it holds.
void expectSameRow(const TOrvSrvDbaTable& want, const TOrvSrvDbaTable& have) {
  const TableDef& def = want.definition();
  for (std::size_t j = 0; j < def.columns.size(); ++j) {
    SCOPED_TRACE(std::string(def.columns[j].name));
    EXPECT_EQ(have.strAt(j), want.strAt(j));
    // The text form shows six decimals, so two numbers that differ further down would look equal;
    // these columns are therefore compared as numbers too.
    if (def.columns[j].kind == ColumnKind::Extended) {
      EXPECT_EQ(have.extendedAt(j), want.extendedAt(j));
    }
  }
}

TEST(FinanceTableClassesTest, EveryClassIsRegisteredWithItsFormNumber) {
  // The names are plain text, so classes whose headers are not included above are covered as well.
  // A new finance table needs its line here with its form number.
  test::ExpectRegisteredWithForms({
      {"TOrvSrvDbaReceber", 414},           {"TOrvSrvDbaReceberSegmento", 472},
      {"TOrvSrvDbaReceberVinculo", 487},    {"TOrvSrvDbaReparcelamento", 410},
      {"TOrvSrvDbaDuplicata", 242},         {"TOrvSrvDbaDuplicata1", 243},
      {"TOrvSrvDbaPagar", 335},             {"TOrvSrvDbaDespesas", 240},
      {"TOrvSrvDbaParcelas", 337},          {"TOrvSrvDbaParcelasPendentes", 420},
      {"TOrvSrvDbaFluxo", 294},             {"TOrvSrvDbaRateioFinanceiro", 220},
      {"TOrvSrvDbaFinanceiro", 292},        {"TOrvSrvDbaFinanCorp", 289},
      {"TOrvSrvDbaFinanCrcp", 291},         {"TOrvSrvDbaFinanCrcpBaixa", 155},
      {"TOrvSrvDbaBaixaAgrupada", 480},     {"TOrvSrvDbaFechamentoMovimento", 629},
      {"TOrvSrvDbaFechamentoAgrupado", 295}, {"TOrvSrvDbaFechamentoDefault", 360},
      {"TOrvSrvDbaPlano", 373},             {"TOrvSrvDbaPlanoAno", 375},
      {"TOrvSrvDbaPlanoOrcamento", 218},    {"TOrvSrvDbaPlancmodel", 371},
      {"TOrvSrvDbaPlanoconta", 376},        {"TOrvSrvDbaCtbplano", 389},
      {"TOrvSrvDbaCtblanca", 411},          {"TOrvSrvDbaCtbhisto", 392},
      {"TOrvSrvDbaLotecontab", 322},        {"TOrvSrvDbaLanccontab", 314},
      {"TOrvSrvDbaLancpartida", 316},       {"TOrvSrvDbaLancpartidaTmp", 453},
      {"TOrvSrvDbaHistpadrao", 304},        {"TOrvSrvDbaConfiggeralContabil", 451},
      {"TOrvSrvDbaCfgctbintegra", 159},     {"TOrvSrvDbaAcoesContabeis", 450},
      {"TOrvSrvDbaBalancoContabil", 454},   {"TOrvSrvDbaContabilistas", 245},
  });
  // Create returns the base type, so the cast checks that the name leads to the right class and
  // not merely to some table.
  EXPECT_NE(dynamic_cast<TOrvSrvDbaReceber*>(TableClasses().Create("TOrvSrvDbaReceber").get()), nullptr);
}

TEST(FinanceTableClassesTest, DefaultsOtherThanZeroOrEmpty) {
  TOrvSrvDbaReceber r;
  // Two values are changed before Default, which shows that it brings back "I" and "N" and does
  // not leave what the caller wrote.
  r.SetTipoBaixa("T");
  r.SetMensal("S");
  r.Default();
  EXPECT_EQ(r.GetTipoBaixa(), "I");
  EXPECT_EQ(r.GetTipopessoa(), "CLI");
  // A text column, so its default is the character 0 and not an empty text.
  EXPECT_EQ(r.GetNNumero(), "0");
  EXPECT_EQ(r.GetTipoReembolso(), "N");
  EXPECT_EQ(r.GetMensal(), "N");
  EXPECT_EQ(r.GetGerarCredito(), "");

  TOrvSrvDbaPagar p;
  EXPECT_EQ(p.GetTipoBaixa(), "I");
  // The same column starts as "FOR" here and as "CLI" in a receivable, so the two classes cannot
  // share one set of defaults.
  EXPECT_EQ(p.GetTipopessoa(), "FOR");
  EXPECT_EQ(p.GetTipoReembolso(), "N");
  EXPECT_EQ(p.GetAceite(), "N");

  TOrvSrvDbaFinanCrcp f;
  EXPECT_EQ(f.GetChequeDevolvido(), "N");
  EXPECT_EQ(f.GetFactoring(), "N");
  EXPECT_EQ(f.GetFilial(), 1);
  EXPECT_EQ(f.GetImagem(), TStream(""));
  EXPECT_EQ(f.GetLoteStr(), "0,000000");
  // A single blank turns the picture into a missing stream. That gives Default something to undo.
  f.SetImagemStr(" ");
  EXPECT_EQ(f.GetImagem(), std::nullopt);
  f.Default();
  // a new empty stream again, not the missing one left before
  EXPECT_EQ(f.GetImagem(), TStream(""));

  EXPECT_EQ(TOrvSrvDbaPlano().GetAtivo(), "S");
  EXPECT_EQ(TOrvSrvDbaPlanoconta().GetTpfluxocaixa(), "N");
}

TEST(FinanceTableClassesTest, RateioFinanceiroAddressesARowByItsFiveKeyColumns) {
  const TableDef& def = TOrvSrvDbaRateioFinanceiro::Definition();
  // The three leading blanks belong to the condition. Update adds it straight after "where", while
  // delete and select have one more blank of their own, so the same constant serves all of them.
  const char* condition = "   MOVIMENTO = ?   and LANCAMENTO = ?   and PLANO = ?   and CONTA = ?   and TIPO_COBRANCA = ?";
  EXPECT_EQ(UpdateText(def), std::string("update RATEIO_FINANCEIRO set   VALOR = ?  ,CONTROLE_CHEQUES = ? where") + condition);
  EXPECT_EQ(DeleteText(def), std::string("delete from RATEIO_FINANCEIRO where ") + condition);
  EXPECT_EQ(SelectText(def),
            std::string("select   MOVIMENTO  ,LANCAMENTO  ,PLANO  ,CONTA  ,TIPO_COBRANCA  ,VALOR  ,CONTROLE_CHEQUES"
                        " from RATEIO_FINANCEIRO where ") +
                condition);
}

// Key columns need not stand together at the start of the table. The set list must leave out each
// key by its position; taking everything after the first column outside the key would wrongly
// include FINAN_CORP.
TEST(FinanceTableClassesTest, BaixaAgrupadaUpdatesOnlyTheBatch) {
  // LOTE stands between the key columns FINANCEIRO and FINAN_CORP
  EXPECT_EQ(UpdateText(TOrvSrvDbaBaixaAgrupada::Definition()),
            "update BAIXA_AGRUPADA set   LOTE = ? where   MOVIMENTO = ?   and LANCAMENTO = ?   and FINANCEIRO = ?"
            "   and FINAN_CORP = ?");
}

// Integers print without decimals, so the year -7 stays "-7". The month 40000 exceeds the signed
// 16-bit limit of 32767 and is refused. 16777217 is the first whole number a float cannot hold:
// narrowed on setting, it would come back as 16777216,00.
TEST(FinanceTableClassesTest, SingleColumnsShowTwoDecimalsAndExtendedColumnsSix) {
  const struct {
    const char* column;
    // Takes a view, so the setters are called here with text that has no string object of its own.
    std::function<std::string(std::string_view)> roundTrip;
    const char* given;
    const char* text;
  } cases[] = {
      {"PLANO.MES_01", [](auto v) { TOrvSrvDbaPlano t; t.SetMes01Str(v); return t.GetMes01Str(); }, "2,5", "2,50"},
      {"PLANO.MES_12", [](auto v) { TOrvSrvDbaPlano t; t.SetMes12Str(v); return t.GetMes12Str(); }, "1.234,5", "1234,50"},
      // the number as read: a Single is narrowed to a float only when a FLOAT column takes it
      {"PLANO.MES_07", [](auto v) { TOrvSrvDbaPlano t; t.SetMes07Str(v); return t.GetMes07Str(); }, "16777217",
       "16777217,00"},
      {"PLANO_ORCAMENTO.VALOR",
       [](auto v) { TOrvSrvDbaPlanoOrcamento t; t.SetValorStr(v); return t.GetValorStr(); }, "2,5", "2,500000"},
      {"PLANO_ORCAMENTO.ANO",
       [](auto v) { TOrvSrvDbaPlanoOrcamento t; t.SetAnoStr(v); return t.GetAnoStr(); }, "-7", "-7"},
      {"PLANO_ORCAMENTO.MES",
       [](auto v) { TOrvSrvDbaPlanoOrcamento t; t.SetMesStr(v); return t.GetMesStr(); }, "40000", test::kRefused},
      {"RECEBER.CALC_DIAS",
       [](auto v) { TOrvSrvDbaReceber t; t.SetCalcDiasStr(v); return t.GetCalcDiasStr(); }, "31", "31,000000"},
      {"RECEBER.DT_NUMER_DIAS",
       [](auto v) { TOrvSrvDbaReceber t; t.SetDtNumerDiasStr(v); return t.GetDtNumerDiasStr(); }, "15", "15,000000"},
      {"CTBPLANO.CONTA", [](auto v) { TOrvSrvDbaCtbplano t; t.SetContaStr(v); return t.GetContaStr(); }, "1,5",
       "1,500000"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), c.text) << c.column;
}

TEST(FinanceTableClassesTest, TextColumnsAreTrimmedAndKeptWhole) {
  // Longer than the sized columns tested with it, which are 100 and 80 characters wide, yet
  // shorter than what HISTORICO takes.
  const std::string longText(300, 'x');
  const struct {
    const char* column;
    std::function<std::string(const std::string&)> roundTrip;
    std::string given;
    // What the column itself would hold, after trimming: " PAGAR" gives "PAG" for a width of
    // three. Blanks are removed first, so they never use up room.
    std::string kept;
  } cases[] = {
      {"RECEBER.TIPOPESSOA", [](auto& v) { TOrvSrvDbaReceber t; t.SetTipopessoa(v); return t.GetTipopessoa(); },
       "  CLIENTE ", "CLI"},
      {"RECEBER.HISTORICO", [](auto& v) { TOrvSrvDbaReceber t; t.SetHistorico(v); return t.GetHistorico(); },
       " " + longText + " ", longText},
      {"PAGAR.TIPOPESSOA", [](auto& v) { TOrvSrvDbaPagar t; t.SetTipopessoa(v); return t.GetTipopessoa(); },
       " FORNECE ", "FOR"},
      {"PAGAR.L_DIGITAVEL", [](auto& v) { TOrvSrvDbaPagar t; t.SetLDigitavel(v); return t.GetLDigitavel(); },
       longText, longText.substr(0, 100)},
      {"RATEIO_FINANCEIRO.MOVIMENTO",
       [](auto& v) { TOrvSrvDbaRateioFinanceiro t; t.SetMovimento(v); return t.GetMovimento(); }, " RECX ", "REC"},
      {"BAIXA_AGRUPADA.MOVIMENTO",
       [](auto& v) { TOrvSrvDbaBaixaAgrupada t; t.SetMovimento(v); return t.GetMovimento(); }, " PAGAR", "PAG"},
      {"PLANO.PLANO", [](auto& v) { TOrvSrvDbaPlano t; t.SetPlano(v); return t.GetPlano(); }, longText,
       longText.substr(0, 100)},
      {"PLANOCONTA.DSCONTA", [](auto& v) { TOrvSrvDbaPlanoconta t; t.SetDsconta(v); return t.GetDsconta(); },
       longText, longText.substr(0, 80)},
      // one single-byte character each, as the column holds them
      {"FINAN_CRCP.ABERTURA", [](auto& v) { TOrvSrvDbaFinanCrcp t; t.SetAbertura(v); return t.GetAbertura(); },
       "çãéíóúàx", "çãéíóúà"},
  };
  // KeptWhole works out the expected value from both texts, so the table above can state column
  // widths while the check follows the setter's own rule.
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), test::KeptWhole(c.given, c.kept)) << c.column;
}

// An error text naming constraints of a table and the message the last
// matching test leaves; the labelled ones with the labels the tests carry.
TEST(FinanceTableClassesTest, ConstraintMessagesAndTheirLabels) {
  // Must come before the first lookup: the lambda below uses the result of Find without testing
  // it, so each class name has to be registered.
  RegisterTableClasses();
  const auto def = [](const char* className) -> const TableDef& {
    return *TableClasses().Find(className)->definition;
  };
  // A constraint counts as named when its name occurs anywhere in the text, so INTEG_4071 also
  // triggers the tests of INTEG_407. When no test matches, the text itself in capitals is the
  // message. The CTBHISTO case matches no test either, but its text speaks of a FOREIGN KEY
  // constraint, and the inherited handling reports a linked record.
  const struct {
    const char* className;
    std::vector<const char*> names;
    std::string message;
  } cases[] = {
      {"TOrvSrvDbaReceber", {"RECEBERPRIMARYKEY1"}, kPrimary},
      {"TOrvSrvDbaPagar", {"PAGAR1PRIMARYKEY1"}, kPrimary},
      // another primary key of the table is no test of the class
      {"TOrvSrvDbaPagar", {"PAGARPRIMARYKEY1"}, "VIOLATION OF CONSTRAINT \"PAGARPRIMARYKEY1\""},
      {"TOrvSrvDbaReceberSegmento", {"FK_RECEBER_SEGMENTO_SEGMENTO", "PK_RECEBER_SEGMENTO"}, kPrimary},
      {"TOrvSrvDbaReparcelamento", {"CHK_REPARCELAMENTO_MOVIMENTO"}, "\"\" inválido(a)!"},
      {"TOrvSrvDbaRateioFinanceiro", {"FK_RATEIO_FINANCEIRO_TIPO"}, kForeign},
      // the primary key is tested again after the account, not after the type
      {"TOrvSrvDbaRateioFinanceiro", {"FK_RATEIO_FINANCEIRO_CONTA", "PK_RATEIO_FINANCEIRO"}, kPrimary},
      {"TOrvSrvDbaRateioFinanceiro", {"FK_RATEIO_FINANCEIRO_TIPO", "PK_RATEIO_FINANCEIRO"}, kForeign},
      {"TOrvSrvDbaFinanCrcpBaixa", {"FK_FINAN_CRCP_BAIXA_FINAN_CRCP", "PK_FINAN_CRCP_BAIXA"}, kPrimary},
      {"TOrvSrvDbaFechamentoMovimento", {"FK_FECHAM_MOVIM_BANDEIRACC"}, kForeign},
      {"TOrvSrvDbaPlanoOrcamento", {"FK_PLANO_ORCAMENTO_PLANO", "PK_PLANO_ORCAMENTO"}, kForeign},
      {"TOrvSrvDbaPlanoconta",
       {"FK_PLANCMODEL_PLANOCONTA"},
       "\"Código do Modelo Contábil\" não cadastrado(a) e/ou informado(a)!"},
      {"TOrvSrvDbaPlanoconta", {"FK_PLANCMODEL_PLANOCONTA", "PK_PLANOCONTA"}, kPrimary},
      {"TOrvSrvDbaCtblanca", {"FK_CTBLANCA_CTR_REQUIS"}, kForeign},
      // nine tests of INTEG_407, each with another label: the last one wins
      {"TOrvSrvDbaLotecontab", {"INTEG_407"}, "\"Valor Total do Lote\" inválido(a)!"},
      {"TOrvSrvDbaLotecontab", {"INTEG_4071"}, "\"Valor Total do Lote\" inválido(a)!"},
      {"TOrvSrvDbaLotecontab",
       {"FK_FILIAL_LOTECONTAB"},
       "\"Código da Empresa\" não cadastrado(a) e/ou informado(a)!"},
      {"TOrvSrvDbaLanccontab",
       {"FK_DOCUMENTOS_LANCCONTAB"},
       "\"Código do Tipo de Cobrança\" não cadastrado(a) e/ou informado(a)!"},
      {"TOrvSrvDbaLanccontab", {"FK_PORTADOR_LANCCONTAB"}, "\"Código do Banco\" não cadastrado(a) e/ou informado(a)!"},
      {"TOrvSrvDbaLanccontab",
       {"FK_HISTPADRAO_LANCCONTAB"},
       "\"Código do Histórico Padrão\" não cadastrado(a) e/ou informado(a)!"},
      {"TOrvSrvDbaLanccontab", {"FK_LANCCONTAB_PEDIDO"}, kForeign},
      {"TOrvSrvDbaLancpartida",
       {"FK_LANCCONTAB_LANCPARTIDA"},
       "\"Número do Lançamento Contábil\" não cadastrado(a) e/ou informado(a)!"},
      {"TOrvSrvDbaLancpartida",
       {"FK_PLANOCONTA_LANCPARTIDA"},
       "\"Ano da Competência\" não cadastrado(a) e/ou informado(a)!"},
      {"TOrvSrvDbaHistpadrao", {"INTEG_410"}, "\"Descrição do Histórico Padrão\" já cadastrado(a)!"},
      {"TOrvSrvDbaConfiggeralContabil", {"FK_CONFIGGERAL_CONTABIL_ACAO"}, kForeign},
      {"TOrvSrvDbaCfgctbintegra", {"FK_PLANOCONTA_CFGCTBINTEGRA"}, kForeign},
      {"TOrvSrvDbaBalancoContabil", {"PK_BALANCO_CONTABIL", "FK_BALANCO_CONTABIL_PLANOCONTA"}, kPrimary},
      // no test of its own: the inherited handling alone
      {"TOrvSrvDbaLancpartidaTmp", {"PK_LANCPARTIDA"}, "VIOLATION OF CONSTRAINT \"PK_LANCPARTIDA\""},
      {"TOrvSrvDbaCtbhisto",
       {"FOREIGN KEY constraint \"FK_CTBLANCA_CTBHISTO\""},
       "CTBHISTO. Registro Vinculado(a)."},
  };
  for (const auto& c : cases) {
    // Every name is added in quotes after the fixed words, so two names give: violation of
    // constraint "FK_X" "PK_X". Their order is that of the case and should not affect the outcome.
    std::string text = "violation of constraint";
    for (const auto* name : c.names) text += std::string(" \"") + name + "\"";
    // A new probe for each case, so a message from the case before cannot pass for the result of
    // this one.
    FinanceTablesProbe p(def(c.className));
    p.HandleError(text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.className << ": " << text;
  }
}

// Tests that a later one always overrides still carry their own labels.
TEST(FinanceTableClassesTest, RepeatedTestsKeepTheirOrderAndLabels) {
  RegisterTableClasses();
  using K = ConstraintKind;
  const struct {
    const char* className;
    // In definition order. The repeats are meaningful: in LANCPARTIDA the primary key is tested
    // again before each foreign key, and the foreign key is last, so it wins when both are named.
    std::vector<ConstraintTest> tests;
  } cases[] = {
      {"TOrvSrvDbaLotecontab",
       {{"PK_LOTECONTAB", K::PrimaryKey},
        {"INTEG_407", K::Check, "Código do Lote Contábil"},
        {"FK_FILIAL_LOTECONTAB", K::ForeignKey, "Código da Empresa"},
        {"INTEG_407", K::Check, "Código da Empresa"},
        {"INTEG_407", K::Check, "Descrição do Lote Contábil"},
        {"INTEG_407", K::Check, "Tipo de Lote Contábil"},
        {"INTEG_407", K::Check, "Data Inicial para Lançamentos do Lote"},
        {"INTEG_407", K::Check, "Data Final para Lançamentos do Lote"},
        {"INTEG_407", K::Check, "Define se o Lote está Fechado ou não"},
        {"INTEG_407", K::Check, "Data do Fechamento do Lote"},
        {"INTEG_407", K::Check, "Valor Total do Lote"}}},
      {"TOrvSrvDbaLancpartida",
       {{"PK_LANCPARTIDA", K::PrimaryKey},
        {"PK_LANCPARTIDA", K::PrimaryKey},
        {"FK_LANCCONTAB_LANCPARTIDA", K::ForeignKey, "Número do Lançamento Contábil"},
        {"PK_LANCPARTIDA", K::PrimaryKey},
        {"FK_PLANOCONTA_LANCPARTIDA", K::ForeignKey, "Código Reduzido do Plano Contábil"},
        {"PK_LANCPARTIDA", K::PrimaryKey},
        {"FK_PLANOCONTA_LANCPARTIDA", K::ForeignKey, "Código do Modelo Contábil"},
        {"PK_LANCPARTIDA", K::PrimaryKey},
        {"FK_PLANOCONTA_LANCPARTIDA", K::ForeignKey, "Ano da Competência"}}},
      {"TOrvSrvDbaPlanoOrcamento",
       {{"PK_PLANO_ORCAMENTO", K::PrimaryKey},
        {"FK_PLANO_ORCAMENTO_FILIAL", K::ForeignKey},
        {"PK_PLANO_ORCAMENTO", K::PrimaryKey},
        {"PK_PLANO_ORCAMENTO", K::PrimaryKey},
        {"PK_PLANO_ORCAMENTO", K::PrimaryKey},
        {"FK_PLANO_ORCAMENTO_PLANO", K::ForeignKey}}},
  };
  for (const auto& c : cases) {
    const auto& tests = TableClasses().Find(c.className)->definition->tests;
    // Stops the test on a different length, because the loop below uses the same index in both
    // lists.
    ASSERT_EQ(tests.size(), c.tests.size()) << c.className;
    for (std::size_t i = 0; i < tests.size(); ++i) {
      EXPECT_EQ(tests[i].name, c.tests[i].name) << c.className << " test " << i;
      EXPECT_EQ(tests[i].kind, c.tests[i].kind) << c.className << " test " << i;
      EXPECT_EQ(tests[i].label, c.tests[i].label) << c.className << " test " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// On the database

class FinanceTablesTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, whatever this list says: db has to stay
  // declared above defaults, which needs its params. The script creates the tables, so each
  // derived fixture brings its own.
  explicit FinanceTablesTest(std::string script) : db(script), defaults(db.params()) {}
  test::TestDatabase db;
  test::DefaultParamsScope defaults;
};

class ReceivablesAndPayablesTest : public FinanceTablesTest {
 protected:
  // Both tables live in one database, created anew for each test, so fixed numbers such as 77
  // cannot collide between tests.
  ReceivablesAndPayablesTest() : FinanceTablesTest(test::SchemaOf({"RECEBER", "PAGAR"})) {}
};

// Follows one row through insert, select, update and delete. Each read goes into a new object that
// knows only the key, so a column missing from any statement shows up as a difference.
TEST_F(ReceivablesAndPayablesTest, AReceivableMakesTheFullRoundTrip) {
  TOrvSrvDbaReceber r;
  // The generator yields a wider number than the column takes, hence the cast; the value is then
  // used as the key throughout.
  const auto lanc = static_cast<std::int32_t>(r.Sequence(1));
  r.SetLanc(lanc);
  r.SetDoc(" NF 123/1 ");
  r.SetCliente(42);
  r.SetNomeCliente("  José da Conceição  ");
  r.SetTipopessoa("CLI");
  r.SetEmisStr("05/03/2024 10:15:00");
  r.SetVencStr("05/04/2024 00:00:00");
  r.SetValorStr("1.234,56");
  r.SetVtotal(1250.75L);
  r.SetHistorico("Histórico " + std::string(400, 'h'));
  r.SetCalcDiasStr("31");
  r.SetSituacao("AB");
  // Twenty digits are more than a signed 64-bit integer can hold, so this passes only if the
  // number stays text all the way.
  r.SetNNumero("12345678901234567890");
  r.SetCampanha(7);
  r.SetDataPrevisaoStr("10/04/2024 08:00:00");
  ASSERT_TRUE(r.Insert()) << r.GetMensagem();

  // Mixes values that were set with defaults that were not: TIPO_BAIXA, MENSAL and GERAR_CREDITO
  // were never touched and must still arrive in the row.
  test::RawQuery raw(db, "select TIPO_BAIXA, TIPOPESSOA, N_NUMERO, MENSAL, GERAR_CREDITO, VALOR, NOME_CLIENTE, SITUACAO"
                         " from RECEBER where LANC = " + std::to_string(lanc));
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getString(0), "I");
  EXPECT_EQ(raw.row().getString(1), "CLI");
  EXPECT_EQ(raw.row().getString(2), "12345678901234567890");
  EXPECT_EQ(raw.row().getString(3), "N");
  // The default empty text is stored as an empty value. The null test is needed because reading a
  // null as text could look the same.
  EXPECT_FALSE(raw.row().isNull(4));
  EXPECT_EQ(raw.row().getString(4), "");
  EXPECT_EQ(raw.row().getDouble(5), 1234.56);
  EXPECT_EQ(raw.row().getString(6), "José da Conceição");
  EXPECT_EQ(raw.row().getString(7), "AB");

  TOrvSrvDbaReceber s;
  s.SetLanc(lanc);
  ASSERT_TRUE(s.Select(true)) << s.GetMensagem();
  // Compares every column, also those never set, so the defaults must survive the trip as well.
  expectSameRow(r, s);

  // The loaded object is changed and saved, so the update also writes back each column it did not
  // change; the next comparison proves that none was damaged.
  s.SetDbaixaStr("06/04/2024 00:00:00");
  s.SetVbaixaStr("1.250,75");
  s.SetSituacao("PG");
  s.SetMensal("S");
  ASSERT_TRUE(s.Update()) << s.GetMensagem();
  TOrvSrvDbaReceber u;
  u.SetLanc(lanc);
  ASSERT_TRUE(u.Select(true)) << u.GetMensagem();
  expectSameRow(s, u);
  EXPECT_EQ(u.GetVbaixaStr(), "1250,750000");

  ASSERT_TRUE(u.Delete()) << u.GetMensagem();
  // The select must fail with the not-found message, which sets a deleted row apart from a
  // database error.
  EXPECT_FALSE(u.Select(true));
  EXPECT_EQ(u.GetMensagem(), "Registro não encontrado!");
}

TEST_F(ReceivablesAndPayablesTest, APayableMakesTheFullRoundTrip) {
  TOrvSrvDbaPagar p;
  p.SetLanc(77);
  p.SetDoc("Boleto 9");
  p.SetFornecedor(12);
  p.SetNomeFornecedor("Fornecedora Ação Ltda");
  p.SetEmisStr("01/02/2024 00:00:00");
  p.SetVencStr("01/03/2024 00:00:00");
  p.SetValorStr("980,10");
  p.SetTxMultaStr("2");
  p.SetLDigitavel("23790.12345 60000.123456 78901.234567 1 96520000098010");
  p.SetObs(" pagar na agência ");
  p.SetOrigem("CO");
  ASSERT_TRUE(p.Insert()) << p.GetMensagem();
  // None of the first four values was set by the test. ORIGEM was, and it narrows the count to the
  // row just written.
  EXPECT_EQ(test::QueryInt(db, "select count(*) from PAGAR where TIPOPESSOA = 'FOR' and ACEITE = 'N'"
                               " and TIPO_BAIXA = 'I' and TIPO_REEMBOLSO = 'N' and ORIGEM = 'CO'"),
            1);

  TOrvSrvDbaPagar s;
  s.SetLanc(77);
  ASSERT_TRUE(s.Select(true)) << s.GetMensagem();
  expectSameRow(p, s);
  // Outer blanks went when the value was set, before the insert; expectSameRow alone would not
  // show that, since both objects hold the trimmed text.
  EXPECT_EQ(s.GetObs(), "pagar na agência");

  s.SetVbaixa(980.1L);
  s.SetAceite("S");
  ASSERT_TRUE(s.Update()) << s.GetMensagem();
  TOrvSrvDbaPagar u;
  u.SetLanc(77);
  ASSERT_TRUE(u.Select(true));
  expectSameRow(s, u);

  // p still carries LANC 77, and the row exists even though s has updated it since, so a second
  // insert meets the primary key.
  EXPECT_FALSE(p.Insert());
  EXPECT_EQ(p.GetMensagem(), kPrimary);
}

// Tables whose every column is a key have nothing to update; a table without a
// key has no row to address: those statements are refused, never sent.
TEST(FinanceKeyPolicyTest, AllKeyAndKeylessTablesRefuseWhatWouldTouchEveryRow) {
  const struct {
    const char* table;
    const char* className;
    // Decides which refusal is expected and how far the case goes: a keyless table loses update,
    // delete and select, an all-key table only update.
    bool keyless;
  } cases[] = {
      {"RECEBER_VINCULO", "TOrvSrvDbaReceberVinculo", false},
      {"REPARCELAMENTO", "TOrvSrvDbaReparcelamento", false},
      {"FINAN_CRCP_BAIXA", "TOrvSrvDbaFinanCrcpBaixa", false},
      {"FECHAMENTO_AGRUPADO", "TOrvSrvDbaFechamentoAgrupado", false},
      {"PARCELAS_PENDENTES", "TOrvSrvDbaParcelasPendentes", true},
  };
  RegisterTableClasses();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // A separate database for each case, holding just the one table. The defaults scope follows it
    // and ends first, at the end of the loop body.
    test::TestDatabase db(test::SchemaOf({c.table}));
    test::DefaultParamsScope defaults(db.params());
    // Fills any table from its definition alone, with values that depend on the variant and the
    // column position. The same variant always gives the same row, so a later call can address
    // what an earlier one inserted.
    const auto fill = [](TOrvSrvDbaTable& t, int variant) {
      for (std::size_t j = 0; j < t.definition().columns.size(); ++j) {
        const ColumnDef& column = t.definition().columns[j];
        // The first column gets 11 for variant 1 and 21 for variant 2. The two rows thus differ by
        // ten in each column.
        const int n = variant * 10 + static_cast<int>(j) + 1;
        // Keeps the day between 10 and 27, valid and of two digits: 11 gives 21/01/2024 and 21
        // gives 13/01/2024. Other values are cut to the column's size, where a size of 0 means no
        // limit; in a column of one character the first column's 11 and 21 still differ as 1 and
        // 2.
        if (column.kind == ColumnKind::DateTime) t.setStrAt(j, std::to_string(10 + n % 18) + "/01/2024");
        else t.setStrAt(j, std::to_string(n).substr(0, column.size ? column.size : std::string::npos));
      }
    };
    // Two rows are needed: with only one, a statement that touched the whole table would look just
    // like one that found its row.
    for (int variant : {1, 2}) {
      auto t = TableClasses().Create(c.className);
      fill(*t, variant);
      ASSERT_TRUE(t->Insert()) << t->GetMensagem();
    }
    const std::string count = std::string("select count(*) from ") + c.table;
    auto t = TableClasses().Create(c.className);
    // The object holds values that match a stored row, so the refusals below come from the table's
    // key and not from missing data.
    fill(*t, 1);
    const std::string refusal = c.keyless
                                    ? std::string("Operação não permitida: a tabela ") + c.table +
                                          " não possui chave primária."
                                    : std::string("Operação não permitida: todas as colunas da tabela ") + c.table +
                                          " fazem parte da chave primária.";
    EXPECT_FALSE(t->Update());
    EXPECT_EQ(t->GetMensagem(), refusal);
    // With no key even a read is refused, as it could only return some arbitrary row. The final
    // count shows that the delete was not sent.
    if (c.keyless) {
      EXPECT_FALSE(t->Delete());
      EXPECT_EQ(t->GetMensagem(), refusal);
      EXPECT_FALSE(t->Select(true));
      EXPECT_EQ(t->GetMensagem(), refusal);
      EXPECT_EQ(test::QueryInt(db, count), 2);
      continue;
    }
    EXPECT_EQ(test::QueryInt(db, count), 2);
    // the full key finds and removes one row only
    t->Default();
    // Switches to the second row, so that the delete has to choose by its values and cannot
    // succeed by taking the first one.
    fill(*t, 2);
    EXPECT_TRUE(t->Select(false));
    ASSERT_TRUE(t->Delete()) << t->GetMensagem();
    EXPECT_EQ(test::QueryInt(db, count), 1);
    EXPECT_FALSE(t->Select(true));
    EXPECT_EQ(t->GetMensagem(), "Registro não encontrado!");
    // The row of variant 1 is still there, so the delete removed the right one and not just any
    // one.
    fill(*t, 1);
    EXPECT_TRUE(t->Select(true));
  }
}

class SettlementsTest : public FinanceTablesTest {
 protected:
  // The foreign key is added after the tables, since both must exist by then. It bears the exact
  // name the class tests for, so a refusal by the database runs through the same message handling
  // as in use.
  SettlementsTest()
      : FinanceTablesTest(test::SchemaOf({"FINAN_CRCP", "FINAN_CRCP_BAIXA", "BAIXA_AGRUPADA"}) +
                          "ALTER TABLE FINAN_CRCP_BAIXA ADD CONSTRAINT FK_FINAN_CRCP_BAIXA_FINAN_CRCP"
                          " FOREIGN KEY (FINAN_CRCP) REFERENCES FINAN_CRCP (CODIGO);") {}
};

TEST_F(SettlementsTest, TheChequePictureComesBackAsTheExactBytes) {
  // The length of 16 keeps the zero bytes inside, where a plain literal would end at the first.
  // The last two bytes are not valid UTF-8, so a conversion between character sets would change or
  // reject them.
  const std::string picture("\x89PNG\r\n\x1a\n\0\xff\xfe\x80 \x00\xc3(", 16);
  TOrvSrvDbaFinanCrcp f;
  f.SetCodigo(1);
  f.SetImagem(picture);
  ASSERT_TRUE(f.Insert()) << f.GetMensagem();
  TOrvSrvDbaFinanCrcp g;
  g.SetCodigo(2);
  ASSERT_TRUE(g.Insert()) << g.GetMensagem();
  // The null is set with SQL because an object left alone writes an empty stream, and that would
  // not give the case wanted here.
  db.run("UPDATE FINAN_CRCP SET IMAGEM = NULL WHERE CODIGO = 2;");

  TOrvSrvDbaFinanCrcp s;
  s.SetCodigo(1);
  ASSERT_TRUE(s.Select(true)) << s.GetMensagem();
  EXPECT_EQ(s.GetImagem(), picture);
  EXPECT_EQ(s.GetFilial(), 1);
  EXPECT_EQ(s.GetChequeDevolvido(), "N");
  EXPECT_EQ(s.GetFactoring(), "N");

  // The same object just held a picture. Loading the second row must clear it, or the old bytes
  // would appear to belong to CODIGO 2.
  s.SetCodigo(2);
  ASSERT_TRUE(s.Select(true)) << s.GetMensagem();
  EXPECT_EQ(s.GetImagem(), std::nullopt);
  EXPECT_EQ(s.GetImagemStr(), "");

  // the default empty stream is written as an empty value, not a null
  TOrvSrvDbaFinanCrcp e;
  e.SetCodigo(3);
  ASSERT_TRUE(e.Insert());
  // Counted in SQL, so the difference between null and empty is judged by the database and not by
  // the getter.
  EXPECT_EQ(test::QueryInt(db, "select count(*) from FINAN_CRCP where CODIGO = 3 and IMAGEM is not null"), 1);
}

TEST_F(SettlementsTest, ASettlementLinkToAMissingDocumentNamesItsColumn) {
  TOrvSrvDbaFinanCrcpBaixa b;
  b.SetFinanCrcp(9);
  b.SetTipo("CR");
  b.SetLancamento(1);
  // Document 9 does not exist yet, so the foreign key refuses the link. The expected message names
  // the column FINAN_CRCP, the one the user has to correct.
  EXPECT_FALSE(b.Insert());
  EXPECT_EQ(b.GetMensagem(), test::ForeignOf("FINAN_CRCP"));

  TOrvSrvDbaFinanCrcp f;
  f.SetCodigo(9);
  ASSERT_TRUE(f.Insert()) << f.GetMensagem();
  // The very same object succeeds once the document exists: the refusal neither lost its values
  // nor left anything that blocks a new attempt.
  ASSERT_TRUE(b.Insert()) << b.GetMensagem();
  EXPECT_FALSE(b.Insert());
  EXPECT_EQ(b.GetMensagem(), kPrimary);

  // a key text given with blanks is trimmed before it is bound; one too long
  // for its column names no row
  TOrvSrvDbaFinanCrcpBaixa k;
  k.SetFinanCrcp(9);
  k.SetTipo("  CRX ");
  k.SetLancamento(1);
  // If "CRX" were cut to the two letters of the stored key, this would find the row of "CR". It
  // finds none, so the text is compared in full.
  EXPECT_FALSE(k.Select(true));
  k.SetTipo("  CR ");
  EXPECT_TRUE(k.Select(true)) << k.GetMensagem();
}

TEST_F(SettlementsTest, AGroupedSettlementUpdateChangesTheBatchOfItsRowAlone) {
  // The two rows differ in FINANCEIRO alone, so an update that left this key column out of its
  // condition would change both.
  for (const int financeiro : {10, 11}) {
    TOrvSrvDbaBaixaAgrupada b;
    b.SetMovimento("REC");
    b.SetLancamento(5);
    b.SetFinanceiro(financeiro);
    b.SetFinanCorp(3);
    b.SetLote(100);
    ASSERT_TRUE(b.Insert()) << b.GetMensagem();
  }
  TOrvSrvDbaBaixaAgrupada b;
  // The blanks are dropped before the value is bound; with them the condition would match no row
  // and the batch would stay at 100.
  b.SetMovimento(" REC ");
  b.SetLancamento(5);
  b.SetFinanceiro(11);
  b.SetFinanCorp(3);
  b.SetLote(200);
  ASSERT_TRUE(b.Update()) << b.GetMensagem();
  // The first row must still have batch 100 and the second 200. The key columns are read again
  // because the update must leave them as they were.
  test::RawQuery raw(db, "select FINANCEIRO, LOTE, MOVIMENTO, FINAN_CORP from BAIXA_AGRUPADA order by FINANCEIRO");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getInt32(1), 100);
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getInt32(0), 11);
  EXPECT_EQ(raw.row().getInt32(1), 200);
  EXPECT_EQ(raw.row().getString(2), "REC");
  EXPECT_EQ(raw.row().getInt32(3), 3);
}

// Constraints declared under the names the definitions test, refused by the
// database itself.
using test::RefusalCase;
using test::TableRefusalTest;

// Each script adds its constraint after the tables exist, so the order of the table names is free.
// Unlabelled tests expect the column names through ForeignOf, labelled ones their label. With
// several labels for one constraint the last counts: a wrong TPLOTECTB breaks INTEG_407 and is
// reported under "Valor Total do Lote". The repeated history has a new CDHISTPADR, 2 instead of 1,
// so only the trimmed description can collide, which makes it a unique-key error.
const RefusalCase kRefusals[] = {
    {"CostSharingOfAnUnknownPlan",
     {"RATEIO_FINANCEIRO", "PLANO"},
     "ALTER TABLE RATEIO_FINANCEIRO ADD CONSTRAINT FK_RATEIO_FINANCEIRO_PLANO FOREIGN KEY (PLANO) REFERENCES PLANO;",
     "TOrvSrvDbaRateioFinanceiro",
     {{"MOVIMENTO", "REC"}, {"LANCAMENTO", "1"}, {"PLANO", "99"}, {"CONTA", "1"}, {"TIPO_COBRANCA", "CAR"}},
     test::ForeignOf("PLANO")},
    {"AnAccountOfAnUnknownModel",
     {"PLANOCONTA", "PLANCMODEL"},
     "ALTER TABLE PLANOCONTA ADD CONSTRAINT FK_PLANCMODEL_PLANOCONTA FOREIGN KEY (CDMODELPC) REFERENCES PLANCMODEL;",
     "TOrvSrvDbaPlanoconta",
     {{"CDREDUZIDO", "1"}, {"CDMODELPC", "5"}, {"DTANO", "2024"}},
     "\"Código do Modelo Contábil\" não cadastrado(a) e/ou informado(a)!"},
    {"APostingOfAnUnknownAccount",
     {"LANCPARTIDA", "PLANOCONTA"},
     "ALTER TABLE LANCPARTIDA ADD CONSTRAINT FK_PLANOCONTA_LANCPARTIDA FOREIGN KEY (CDREDUZIDO, CDMODELPC, DTANO)"
     " REFERENCES PLANOCONTA (CDREDUZIDO, CDMODELPC, DTANO);",
     "TOrvSrvDbaLancpartida",
     {{"TPCONTABIL", "D"}, {"CDLANCAM", "1"}, {"CDREDUZIDO", "3"}, {"CDMODELPC", "1"}, {"DTANO", "2024"}},
     "\"Ano da Competência\" não cadastrado(a) e/ou informado(a)!"},
    {"ABalanceOfAnUnknownAccount",
     {"BALANCO_CONTABIL", "PLANOCONTA"},
     "ALTER TABLE BALANCO_CONTABIL ADD CONSTRAINT FK_BALANCO_CONTABIL_PLANOCONTA"
     " FOREIGN KEY (CDREDUZIDO, CDMODELOPC, DTANO) REFERENCES PLANOCONTA (CDREDUZIDO, CDMODELPC, DTANO);",
     "TOrvSrvDbaBalancoContabil",
     {{"CDREDUZIDO", "3"}, {"CDMODELOPC", "1"}, {"DTANO", "2024"}, {"ANO", "2024"}, {"EMPRESA", "1"}},
     test::ForeignOf("CDREDUZIDO, CDMODELOPC, DTANO")},
    {"ARepeatedStandardHistory",
     {"HISTPADRAO"},
     "ALTER TABLE HISTPADRAO ADD CONSTRAINT INTEG_410 UNIQUE (DSHISTPADR);"
     "INSERT INTO HISTPADRAO VALUES (1, 'Pagamento');",
     "TOrvSrvDbaHistpadrao",
     {{"CDHISTPADR", "2"}, {"DSHISTPADR", " Pagamento "}},
     "\"Descrição do Histórico Padrão\" já cadastrado(a)!"},
    {"ABatchOfAnUnknownType",
     {"LOTECONTAB"},
     "ALTER TABLE LOTECONTAB ADD CONSTRAINT INTEG_407 CHECK (TPLOTECTB IN ('A', 'F'));",
     "TOrvSrvDbaLotecontab",
     {{"CDLOTECTB", "1"}, {"TPLOTECTB", "X"}},
     "\"Valor Total do Lote\" inválido(a)!"},
    {"AStandardHistoryStillNamedByAnEntry",
     {"CTBHISTO", "CTBLANCA"},
     "ALTER TABLE CTBLANCA ADD CONSTRAINT FK_CTBLANCA_CTBHISTO FOREIGN KEY (CTBHISTO) REFERENCES CTBHISTO;"
     "INSERT INTO CTBHISTO VALUES (4, 'Venda');"
     "INSERT INTO CTBLANCA (CODIGO, CTBHISTO) VALUES (1, 4);",
     "TOrvSrvDbaCtbhisto",
     {{"CODIGO", "4"}},
     "CTBHISTO. Registro Vinculado(a).", true},
    {"AClosingWithAnUnknownPaymentCondition",
     {"FECHAMENTO_MOVIMENTO"},
     "CREATE TABLE COND_PGTO (CODIGO INTEGER NOT NULL PRIMARY KEY);"
     "ALTER TABLE FECHAMENTO_MOVIMENTO ADD CONSTRAINT FK_FECHAM_MOVIM_COND_PGTO FOREIGN KEY (COND_PGTO)"
     " REFERENCES COND_PGTO;",
     "TOrvSrvDbaFechamentoMovimento",
     {{"FECHAMENTO", "1"}, {"COND_PGTO", "8"}},
     test::ForeignOf("COND_PGTO")},
};

// Runs the shared refusal test once for each entry. RefusalName supplies the test names, which
// Google Test requires to be unique and made of letters, digits or underscores; a new entry needs
// such a name too.
INSTANTIATE_TEST_SUITE_P(Finance, TableRefusalTest, ::testing::ValuesIn(kRefusals), test::RefusalName);

class SimpleBookkeepingTest : public FinanceTablesTest {
 protected:
  SimpleBookkeepingTest() : FinanceTablesTest(test::SchemaOf({"CTBPLANO"})) {}
};

// The key is CODIGO together with the decimal CONTA. Both rows have CODIGO 1, so only the fraction
// tells them apart, and a key rounded to a whole number would fail to find either.
TEST_F(SimpleBookkeepingTest, AnAccountIsFoundByItsDecimalKey) {
  // 1.5 and 1.25 have exact binary forms, so comparing them for equality in a condition is
  // reliable; a value such as 1.1 would make the test depend on rounding.
  db.run("INSERT INTO CTBPLANO (CODIGO, CONTA, DESCRICAO) VALUES (1, 1.5, 'Caixa');"
         "INSERT INTO CTBPLANO (CODIGO, CONTA, DESCRICAO) VALUES (1, 1.25, 'Bancos');");
  TOrvSrvDbaCtbplano c;
  c.SetCodigo(1);
  c.SetContaStr("1,5");
  ASSERT_TRUE(c.Select(true)) << c.GetMensagem();
  EXPECT_EQ(c.GetDescricao(), "Caixa");
  EXPECT_EQ(c.GetContaStr(), "1,500000");
  c.SetDescricao("Caixa geral");
  // The CONTA loaded by the select is bound again as the key, so it must come back from the
  // database without the slightest change for the update to hit its row.
  ASSERT_TRUE(c.Update()) << c.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from CTBPLANO where DESCRICAO = 'Caixa geral' and CONTA = 1.5"), 1);
  ASSERT_TRUE(c.Delete()) << c.GetMensagem();
  // The account 1.25 remains alone, with its description unchanged: neither the update nor the
  // delete reached the row that shares its CODIGO.
  test::RawQuery raw(db, "select CONTA, DESCRICAO from CTBPLANO");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getDouble(0), 1.25);
  EXPECT_EQ(raw.row().getString(1), "Bancos");
  EXPECT_FALSE(raw.next());
}

}  // namespace
}  // namespace orv
