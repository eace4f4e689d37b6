// The account, bearer, cheque, boleto, CNAB, payment-condition, document-type
// and currency tables: what their definitions give beyond the shape every
// table class shares, and the reads the order e-mail makes of two of them.
#include <gtest/gtest.h>

#include <functional>

#include "tables/finance/balcao.h"
#include "tables/finance/boletos1.h"
#include "tables/finance/cheques.h"
#include "tables/finance/cnab_historico.h"
#include "tables/finance/cnab_lanc.h"
#include "tables/finance/cnab_lote.h"
#include "tables/finance/cond_pgto.h"
#include "tables/finance/cond_pgto_descacres.h"
#include "tables/finance/conta.h"
#include "tables/finance/conta_fechamento.h"
#include "tables/finance/cotacoes.h"
#include "tables/finance/cotacoes_diarias.h"
#include "tables/finance/documentos.h"
#include "tables/finance/moedas_cotacoes.h"
#include "tables/finance/tipo_recto.h"
#include "tables/register_tables.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using FinanceAccountsTablesProbe = test::TableProbe;
using test::SchemaOf;


TEST(FinanceAccountsTableClassesTest, EveryClassIsRegisteredWithItsFormNumber) {
  // Classes are looked up by their names as text, so tables whose headers are not included here
  // can be checked as well. A class left out of the registration or given another form number
  // fails here.
  test::ExpectRegisteredWithForms({
      {"TOrvSrvDbaConta", 214},         {"TOrvSrvDbaContaFechamento", 479}, {"TOrvSrvDbaPortador", 377},
      {"TOrvSrvDbaTipoRecto", 432},     {"TOrvSrvDbaBalcao", 140},          {"TOrvSrvDbaCheques", 161},
      {"TOrvSrvDbaBoletos", 141},       {"TOrvSrvDbaBoletos1", 143},        {"TOrvSrvDbaCnabLote", 181},
      {"TOrvSrvDbaCnabLanc", 175},      {"TOrvSrvDbaCnabHistorico", 139},   {"TOrvSrvDbaCondPgto", 195},
      {"TOrvSrvDbaCondPgtoParc", 196},  {"TOrvSrvDbaCondPgtoDescacres", 460}, {"TOrvSrvDbaDocumentos", 241},
      {"TOrvSrvDbaMoedas", 327},        {"TOrvSrvDbaCotacoes", 226},        {"TOrvSrvDbaMoedasCotacoes", 328},
      {"TOrvSrvDbaCotacoesDiarias", 229},
  });
}

// Lists the start values a caller could not guess from the column kind. They matter because an
// insert writes them for every column the caller leaves alone.
TEST(FinanceAccountsTableClassesTest, DefaultsOtherThanZeroOrEmpty) {
  TOrvSrvDbaBalcao b;
  EXPECT_EQ(b.GetSaida(), 1.0f);
  // SAIDA prints with two decimals, while TAXA_CAMBIAL further down prints with six: the text form
  // depends on the kind of the column and not on the value.
  EXPECT_EQ(b.GetSaidaStr(), "1,00");
  EXPECT_EQ(b.GetEntradaStr(), "0,00");
  EXPECT_EQ(TOrvSrvDbaBoletos1().GetPapel(), "BOLETO");
  TOrvSrvDbaCondPgto c;
  EXPECT_EQ(c.GetTipo(), "P");
  EXPECT_EQ(c.GetParcelasStr(), "0");
  TOrvSrvDbaDocumentos d;
  EXPECT_EQ(d.GetTef(), "N");
  EXPECT_EQ(d.GetFechamPedido(), "S");
  EXPECT_EQ(d.GetCodigoEcf(), 1);
  EXPECT_EQ(d.GetDocumento(), "");
  TOrvSrvDbaConta conta;
  EXPECT_EQ(conta.GetFilial(), 1);
  // A date never set still prints as a full date and time, so callers cannot test for an empty
  // text.
  EXPECT_EQ(conta.GetCadastroStr(), "30/12/1899 00:00:00");
  TOrvSrvDbaCotacoesDiarias cd;
  // The reset date is a fixed day and DATA_COTACAO is part of the key, so a rate inserted without
  // a date lands on 06/07/2006.
  EXPECT_EQ(cd.GetDataCotacaoStr(), "06/07/2006 00:00:00");
  EXPECT_EQ(cd.GetTaxaCambialStr(), "1,000000");
  TOrvSrvDbaCnabHistorico h;
  EXPECT_EQ(h.GetDescricaoOcorrenciaStr(), "");
  // The text form is empty both for an empty stream and for a missing one; only this comparison
  // tells that the default is the empty stream.
  EXPECT_EQ(h.GetDescricaoMotivo(), TStream(""));
}

// The point is read in two ways. In "1.234,5" a comma follows, so the point only groups thousands
// and SALDO shows "1234,50"; in "1.5" there is no comma, so the point is the decimal sign and the
// result is "1,50". 40000 lies above 32767, the largest signed 16-bit number, and LAYOUT_CNAB
// refuses it. Text made of blanks alone becomes empty.
TEST(FinanceAccountsTableClassesTest, ValuesAsTheirKindsHoldThem) {
  const struct {
    const char* column;
    // The parameter is a const string, to which the auto& of the lambdas binds without a copy.
    std::function<std::string(const std::string&)> roundTrip;
    std::string given;
    std::string kept;
  } cases[] = {
      {"CONTA.CONTA", [](auto& v) { TOrvSrvDbaConta t; t.SetConta(v); return t.GetConta(); },
       "  " + std::string(150, 'c') + "  ", std::string(100, 'c')},
      {"CONTA.CONTA blanks", [](auto& v) { TOrvSrvDbaConta t; t.SetConta(v); return t.GetConta(); }, "   ", ""},
      {"CONTA.SALDO", [](auto& v) { TOrvSrvDbaConta t; t.SetSaldoStr(v); return t.GetSaldoStr(); }, "1.234,5",
       "1234,50"},
      {"CONTA.SALDO points", [](auto& v) { TOrvSrvDbaConta t; t.SetSaldoStr(v); return t.GetSaldoStr(); }, "1.5",
       "1,50"},
      {"CONTA.LAYOUT_CNAB", [](auto& v) { TOrvSrvDbaConta t; t.SetLayoutCnabStr(v); return t.GetLayoutCnabStr(); },
       "40000", test::kRefused},
      {"CONTA.CADASTRO", [](auto& v) { TOrvSrvDbaConta t; t.SetCadastroStr(v); return t.GetCadastroStr(); },
       "31/12/2020 14:05:09", "31/12/2020 14:05:09"},
      {"TIPO_RECTO.DESCRICAO", [](auto& v) { TOrvSrvDbaTipoRecto t; t.SetDescricao(v); return t.GetDescricao(); },
       std::string(20, 'd'), std::string(19, 'd')},
      {"TIPO_RECTO.CODIGO", [](auto& v) { TOrvSrvDbaTipoRecto t; t.SetCodigo(v); return t.GetCodigo(); }, "DPL",
       "DP"},
      {"CHEQUES.POSICAO_X", [](auto& v) { TOrvSrvDbaCheques t; t.SetPosicaoXStr(v); return t.GetPosicaoXStr(); },
       "12,5", "12,500000"},
      {"CNAB_LANC.NOSSONUMERO", [](auto& v) { TOrvSrvDbaCnabLanc t; t.SetNossonumero(v); return t.GetNossonumero(); },
       "0001234567890", "000123456789"},
      {"CNAB_LOTE.ARQUIVO", [](auto& v) { TOrvSrvDbaCnabLote t; t.SetArquivo(v); return t.GetArquivo(); },
       "CB" + std::string(30, '0') + ".REM", "CB" + std::string(18, '0')},
      {"CNAB_HISTORICO.ARQUIVO", [](auto& v) { TOrvSrvDbaCnabHistorico t; t.SetArquivo(v); return t.GetArquivo(); },
       " /retorno/CB" + std::string(300, '0') + ".RET ", "/retorno/CB" + std::string(300, '0') + ".RET"},
      {"COTACOES_DIARIAS.TAXA_CAMBIAL",
       [](auto& v) { TOrvSrvDbaCotacoesDiarias t; t.SetTaxaCambialStr(v); return t.GetTaxaCambialStr(); }, "5,4321",
       "5,432100"},
      {"COTACOES_DIARIAS.TAXA_CAMBIAL thousands",
       [](auto& v) { TOrvSrvDbaCotacoesDiarias t; t.SetTaxaCambialStr(v); return t.GetTaxaCambialStr(); }, "1.234,5",
       "1234,500000"},
  };
  // Expected values pass through KeptWhole, which sees the given text too; read the kept entries
  // as its input and not as the setter's final answer.
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), test::KeptWhole(c.given, c.kept)) << c.column;
}

// CONTA_FECHAMENTO is small enough to show all four texts. For CHEQUES and COTACOES_DIARIAS the
// interest lies in the order of the key columns, which is also the order in which their values
// must be bound.
TEST(FinanceAccountsTableClassesTest, StatementsOfTheWorkedTables) {
  const struct {
    // Holds its own string because the texts are built on the call, and this also makes the later
    // comparison one of contents and not of pointers.
    std::string text;
    const char* expected;
  } cases[] = {
      {InsertText(TOrvSrvDbaContaFechamento::Definition()), "insert into CONTA_FECHAMENTO( CONTA,DATA) values( ?,?);"},
      {UpdateText(TOrvSrvDbaContaFechamento::Definition()), "update CONTA_FECHAMENTO set   DATA = ? where   CONTA = ?"},
      {DeleteText(TOrvSrvDbaContaFechamento::Definition()), "delete from CONTA_FECHAMENTO where    CONTA = ?"},
      {SelectText(TOrvSrvDbaContaFechamento::Definition()),
       "select   CONTA  ,DATA from CONTA_FECHAMENTO where    CONTA = ?"},
      {DeleteText(TOrvSrvDbaCheques::Definition()), "delete from CHEQUES where    CODIGO = ?   and CODIGO_CAMPO = ?"},
      {UpdateText(TOrvSrvDbaCotacoesDiarias::Definition()),
       "update COTACOES_DIARIAS set   TAXA_CAMBIAL = ? where   CODIGO_COTACAO = ?   and CODIGO_MOEDA = ?"
       "   and DATA_COTACAO = ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
  // The table has many columns, so only the two ends of the text are compared. The set list starts
  // at the column CONTA, because CODIGO is the key and moves to the condition; the whole text is
  // printed when a check fails.
  const std::string update = UpdateText(TOrvSrvDbaConta::Definition());
  EXPECT_TRUE(update.starts_with("update CONTA set   CONTA = ?  ,COD_BANCO = ?")) << update;
  EXPECT_TRUE(update.ends_with("  ,FILIAL = ?  ,LAYOUT_CNAB = ? where   CODIGO = ?")) << update;
}

// Each case: an error text naming some of a table's constraints and the
// message the last matching test leaves.
TEST(FinanceAccountsTableClassesTest, ConstraintTestsResolveInTheirOrder) {
  // Two pairs fix the order for MOEDAS_COTACOES: the primary key beats FK_COTACOES_MOEDAS_COTACAO
  // but loses to FK_MOEDAS_MOEDAS_COTACAO, so it is tested between them. CNAB_HISTORICO has no
  // test for the name given, and the error text itself, in capitals, is left as the message.
  test::ExpectConstraintMessages({
      {TOrvSrvDbaCheques::Definition(), {"FK_PORTADOR_CHEQUES"}, kForeign},
      {TOrvSrvDbaCheques::Definition(), {"FK_PORTADOR_CHEQUES", "PK_CHEQUES"}, kPrimary},
      {TOrvSrvDbaCotacoes::Definition(), {"INTEG_409"}, kUnique},
      {TOrvSrvDbaCondPgtoDescacres::Definition(), {"CK_CPD_FORMA"}, kCheck},
      {TOrvSrvDbaCondPgtoDescacres::Definition(), {"CK_CPD_FORMA", "FK_CPD_COND_PGTO"}, kCheck},
      {TOrvSrvDbaCondPgtoDescacres::Definition(), {"FK_CPD_COND_PGTO"}, kForeign},
      {TOrvSrvDbaMoedasCotacoes::Definition(), {"FK_COTACOES_MOEDAS_COTACAO", "PK_MOEDAS_COTACOES"}, kPrimary},
      {TOrvSrvDbaMoedasCotacoes::Definition(), {"PK_MOEDAS_COTACOES", "FK_MOEDAS_MOEDAS_COTACAO"}, kForeign},
      {TOrvSrvDbaCotacoesDiarias::Definition(), {"FK_MOEDAS_COTACOES_COTACOES_DIA"}, kForeign},
      {TOrvSrvDbaCotacoesDiarias::Definition(), {"FK_MOEDAS_COTACOES_COTACOES_DIA", "PK_COTACOES_DIARIAS"}, kPrimary},
      {TOrvSrvDbaConta::Definition(), {"CONTAPRIMARYKEY1"}, kPrimary},
      {TOrvSrvDbaCnabHistorico::Definition(), {"PK_CNAB_HISTORICO"}, "VIOLATION OF CONSTRAINT \"PK_CNAB_HISTORICO\""},
  });
}

class FinanceAccountsTablesTest : public ::testing::Test {
 protected:
  // Only these five tables exist in the test database; a test that needs another one must add its
  // name here.
  test::TestDatabase db{SchemaOf({"BOLETOS1", "CNAB_HISTORICO", "COTACOES_DIARIAS", "COND_PGTO", "DOCUMENTOS"})};
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(FinanceAccountsTablesTest, BoletoSettingsAreWrittenWithTheirPaper) {
  TOrvSrvDbaBoletos1 b;
  // CONTA is the only value given, so everything else in the row comes from the defaults.
  b.SetConta(3);
  ASSERT_TRUE(b.Insert()) << b.GetMensagem();
  test::RawQuery raw(db, "select PAPEL, FONTE from BOLETOS1 where CONTA = 3");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getString(0), "BOLETO");
  // The default text of FONTE reaches the column as a value and not as a null.
  EXPECT_FALSE(raw.row().isNull(1));
}

// Without a key no condition can pick a row, so Insert is the one statement allowed. The other
// three must fail before they could touch both rows.
TEST_F(FinanceAccountsTablesTest, CnabHistoryTakesRowsThroughInsertAlone) {
  TOrvSrvDbaCnabHistorico h;
  h.SetReceber(10);
  h.SetArquivo("CB010124.RET");
  h.SetDescricaoOcorrenciaStr("Entrada confirmada");
  // Blanks leave this stream missing, so the first row gets a null here, as the raw read below
  // confirms.
  h.SetDescricaoMotivoStr("  ");
  h.SetValorTotal(150.75L);
  ASSERT_TRUE(h.Insert()) << h.GetMensagem();
  // The object is used again without a reset: what is not set anew, such as the occurrence text
  // and the total of 150.75, goes into the second row too.
  h.SetReceber(11);
  h.SetDescricaoMotivoStr("Título já baixado");
  ASSERT_TRUE(h.Insert()) << h.GetMensagem();

  const std::string refused = "Operação não permitida: a tabela CNAB_HISTORICO não possui chave primária.";
  // A changed total makes a leak visible: had the update been sent without a condition, both rows
  // would read 0 instead of 150.75.
  h.SetValorTotal(0);
  EXPECT_FALSE(h.Update());
  EXPECT_EQ(h.GetMensagem(), refused);
  // Resets the object between attempts, so each one starts from the default values.
  h.Default();
  EXPECT_FALSE(h.Delete());
  EXPECT_EQ(h.GetMensagem(), refused);
  h.Default();
  EXPECT_FALSE(h.Select(true));
  EXPECT_EQ(h.GetMensagem(), refused);
  // The refused select loads nothing, so RECEBER keeps the 0 that Default gave it.
  EXPECT_EQ(h.GetReceber(), 0);

  // Reads both rows in a fixed order and past the end, which shows that none of the refused calls
  // changed or removed one.
  test::RawQuery raw(db, "select RECEBER, DESCRICAO_OCORRENCIA, DESCRICAO_MOTIVO, VALOR_TOTAL from CNAB_HISTORICO"
                         " order by RECEBER");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getInt32(0), 10);
  EXPECT_EQ(raw.row().getString(1), "Entrada confirmada");
  EXPECT_TRUE(raw.row().isNull(2));
  EXPECT_EQ(raw.row().getDouble(3), 150.75);
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getInt32(0), 11);
  EXPECT_EQ(raw.row().getString(1), "Entrada confirmada");
  EXPECT_EQ(raw.row().getString(2), "Título já baixado");
  EXPECT_EQ(raw.row().getDouble(3), 150.75);
  EXPECT_FALSE(raw.next());
}

// DATA_COTACAO belongs to the key with its time of day, so one currency may have several rates on
// the same day. Three rows are written: the reset date, 05/03/2024 at 14:30:15, and the same day
// at midnight.
TEST_F(FinanceAccountsTablesTest, DailyRatesAreFoundByTheirDateAndTime) {
  {
    TOrvSrvDbaCotacoesDiarias d;  // the reset date and rate, as written
    d.SetCodigoCotacao(1);
    d.SetCodigoMoeda(220);
    ASSERT_TRUE(d.Insert()) << d.GetMensagem();
    // Changing the date alone makes a new key, so the same object can be inserted again.
    d.SetDataCotacaoStr("05/03/2024 14:30:15");
    d.SetTaxaCambialStr("5,4321");
    ASSERT_TRUE(d.Insert()) << d.GetMensagem();
    d.SetDataCotacaoStr("05/03/2024");
    d.SetTaxaCambialStr("5,1");
    ASSERT_TRUE(d.Insert()) << d.GetMensagem();
  }
  // The database reads this literal as day, month, year. A match shows that the default date was
  // stored as 6 July at midnight and the default rate as 1.
  EXPECT_EQ(test::QueryInt(db, "select count(*) from COTACOES_DIARIAS where DATA_COTACAO = '06.07.2006'"
                               " and TAXA_CAMBIAL = 1"),
            1);
  const struct {
    const char* date;
    const char* rate;
  } cases[] = {{"06/07/2006", "1,000000"}, {"05/03/2024 14:30:15", "5,432100"}, {"05/03/2024", "5,100000"}};
  TOrvSrvDbaCotacoesDiarias d;
  d.SetCodigoCotacao(1);
  d.SetCodigoMoeda(220);
  // One object serves all lookups, so each select must replace the rate loaded by the one before.
  for (const auto& c : cases) {
    d.SetDataCotacaoStr(c.date);
    ASSERT_TRUE(d.Select(true)) << c.date << ": " << d.GetMensagem();
    EXPECT_EQ(d.GetTaxaCambialStr(), c.rate) << c.date;
  }
  // One second off is another key: the time is compared in full and never rounded to the day.
  d.SetDataCotacaoStr("05/03/2024 14:30:16");
  EXPECT_FALSE(d.Select(true));
  EXPECT_EQ(d.GetMensagem(), "Registro não encontrado!");
  // The date is set back because the failed lookup left the object on a key that no row has.
  d.SetDataCotacaoStr("05/03/2024 14:30:15");
  d.SetTaxaCambial(5.5L);
  ASSERT_TRUE(d.Update()) << d.GetMensagem();
  // Exactly one match means that the update hit the row of 14:30:15 and spared the midnight row
  // with the same cotação and currency.
  EXPECT_EQ(test::QueryInt(db, "select count(*) from COTACOES_DIARIAS where TAXA_CAMBIAL = 5.5"), 1);
}

// What the order e-mail reads for its body: the name of the document type and
// the payment condition with its number of instalments.
TEST_F(FinanceAccountsTablesTest, TheOrderMailReadsADocumentTypeAndAPaymentCondition) {
  // The rows are written with plain SQL and name few columns, so the others stay null and the
  // selects must cope with that.
  db.run("INSERT INTO DOCUMENTOS (CODIGO, DOCUMENTO) VALUES ('BOL', 'Boleto bancário');"
         "INSERT INTO COND_PGTO (CODIGO, DESCRICAO, PARCELAS) VALUES (12, '30/60/90 dias', 3);");
  {
    TOrvSrvDbaDocumentos d;
    // The blanks around the code are dropped before it is used as a key; otherwise BOL would not
    // be found.
    d.SetCodigo("  BOL ");
    d.Select(true);
    EXPECT_EQ(d.GetDocumento(), "Boleto bancário");
    TOrvSrvDbaCondPgto c;
    c.SetCodigoStr("12");
    c.Select(true);
    // The number of instalments is read as text, so it can be joined without formatting: 3 gives
    // "3", with no decimals.
    EXPECT_EQ(c.GetDescricao() + " - " + c.GetParcelasStr(), "30/60/90 dias - 3");
  }
  // codes no row has: the fresh objects' values
  TOrvSrvDbaDocumentos d;
  // A caller that ignores the result of Select still gets usable text: an empty name here, and an
  // empty description with "0" instalments below.
  d.SetCodigo("XYZ");
  EXPECT_FALSE(d.Select(true));
  EXPECT_EQ(d.GetDocumento(), "");
  TOrvSrvDbaCondPgto c;
  c.SetCodigoStr("13");
  EXPECT_FALSE(c.Select(true));
  EXPECT_EQ(c.GetDescricao(), "");
  EXPECT_EQ(c.GetParcelasStr(), "0");
  EXPECT_EQ(c.GetMensagem(), "Registro não encontrado!");
}

}  // namespace
}  // namespace orv
