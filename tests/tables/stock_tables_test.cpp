// The stock balances, manual entries, counts, ledger, serials, expedition and
// lot tables: what their definitions give beyond the shape every table class
// shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tables/register_tables.h"
#include "tables/stock/balanco_estoque.h"
#include "tables/stock/expedicao_geral.h"
#include "tables/stock/lote_entrada.h"
#include "tables/stock/lote_saida.h"
#include "tables/stock/prod_est_grade.h"
#include "tables/stock/serial_estoque.h"
#include "tables/stock/stock_tables.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using StockTablesProbe = test::TableProbe;
using test::SchemaOf;


// Sets a column by its name through its text form.
void StockTablesSetColumn(TOrvSrvDbaTable& t, std::string_view column, std::string_view text) {
  const auto& columns = t.definition().columns;
  // The name must match the definition exactly, upper case included.
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.name == column; });
  // A failed fatal check leaves only this function, not the test that called it. The caller goes
  // on with the column unset, though the test is already marked as failed.
  ASSERT_NE(it, columns.end()) << column;
  // The distance from the start is the column's index, which is how the table object addresses its
  // values. The text form lets one helper fill numbers, dates and strings alike.
  t.setStrAt(static_cast<std::size_t>(it - columns.begin()), text);
}

TEST(StockTableClassesTest, EveryClassIsRegistered) {
  // Several tests make this call in the same process, so registering again must do no harm. Each
  // test that looks classes up by name does it for itself and so can run alone.
  RegisterTableClasses();
  for (const char* name :
       {"TOrvSrvDbaProdEst", "TOrvSrvDbaProdEstGrade", "TOrvSrvDbaProdEstAno", "TOrvSrvDbaProdEstUpdate",
        "TOrvSrvDbaBufferGiroProduto", "TOrvSrvDbaCurvaAbcParams", "TOrvSrvDbaRegistroArquivosEstoque",
        "TOrvSrvDbaEstoqueManual", "TOrvSrvDbaEstoqueManualSerial", "TOrvSrvDbaBalancoEstoque",
        "TOrvSrvDbaEstoqueKardex", "TOrvSrvDbaEstoqueKardexProdutoTemp", "TOrvSrvDbaScannerMovimentos",
        "TOrvSrvDbaMatconsumo", "TOrvSrvDbaEstMconsumo", "TOrvSrvDbaEstoqueSerial", "TOrvSrvDbaSerialEstoque",
        "TOrvSrvDbaEstornoSerial", "TOrvSrvDbaBackupSeriaisInexistentes", "TOrvSrvDbaExpedicao",
        "TOrvSrvDbaExpedicaoGeral", "TOrvSrvDbaExpedicaoSerial", "TOrvSrvDbaBloquearRomaneio",
        "TOrvSrvDbaLoteEntrada", "TOrvSrvDbaLoteSaida"})
    EXPECT_NE(TableClasses().Find(name), nullptr) << name;
}

TEST(StockTableClassesTest, StatementTexts) {
  // Cuts away the column list, leaving the table and its key condition as the part compared. The
  // text must contain " from", as substr throws when the search finds nothing.
  const auto from = [](const std::string& text) { return text.substr(text.find(" from")); };
  const struct {
    std::function<std::string()> text;
    const char* expected;
  } cases[] = {
      // the fifth key column stands between the columns the update sets
      {[] { return UpdateText(TOrvSrvDbaLoteSaida::Definition()); },
       "update LOTE_SAIDA set   DATA_FABRICACAO = ?  ,DATA_VALIDADE = ?  ,QUANTIDADE = ?  ,PRECO_MAX_CONSUM = ?"
       "  ,PEDIDO_ORIGINAL = ? where   PEDIDO = ?   and FATURA = ?   and PRODUTO = ?   and LOTE = ?"
       "   and ORCAMENTO = ?"},
      {[] { return UpdateText(TOrvSrvDbaSerialEstoque::Definition()); },
       "update SERIAL_ESTOQUE set   EMISSAO = ? where   CODIGO_SERIAL = ?   and ESTOQUE = ?   and MOVIMENTO = ?"
       "   and LANCAMENTO = ?"},
      {[&] { return from(SelectText(TOrvSrvDbaBalancoEstoque::Definition())); },
       " from BALANCO_ESTOQUE where    EMISSAO = ?   and PRODUTO = ?   and FILIAL = ?"},
      {[] { return DeleteText(TOrvSrvDbaExpedicaoGeral::Definition()); },
       "delete from EXPEDICAO_GERAL where    PRODUTO = ?   and EMISSAO = ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text(), c.expected);
}

// The order of the columns set is fixed by the definition, and parameters are bound by position.
// ANO stands between ESGD30 and FSGD01, and CORES between FSGD30 and EEGD01; moving either would
// change what each marker stands for.
TEST(StockTableClassesTest, SizeBalanceUpdateKeepsYearAndColourBetweenTheFamilies) {
  const std::string text = UpdateText(TOrvSrvDbaProdEstGrade::Definition());
  EXPECT_TRUE(text.starts_with("update PROD_EST_GRADE set   PRODUTO = ?  ,FILIAL_COD = ?  ,INGD01 = ?"));
  EXPECT_NE(text.find("  ,ESGD30 = ?  ,ANO = ?  ,FSGD01 = ?"), std::string::npos);
  EXPECT_NE(text.find("  ,FSGD30 = ?  ,CORES = ?  ,EEGD01 = ?"), std::string::npos);
  EXPECT_TRUE(text.ends_with("  ,EEGD30 = ? where   CODIGO = ?"));
  // One of the 125 markers is the key CODIGO in the condition, which leaves 124 columns set.
  // Taking away PRODUTO, FILIAL_COD, ANO and CORES leaves 120 numbered ones.
  EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 125);
}

// Each case: an error text naming some of a table's constraints and the
// message the last matching test leaves.
TEST(StockTableClassesTest, ConstraintTestsResolveInTheirOrder) {
  // PROD_EST_GRADE tests for PROD_EST_INICIALPRIMARYKEY1, so a text naming PK_PROD_EST_GRADE
  // matches nothing and comes back as the message, in upper case. For LOTE_ENTRADA the primary key
  // wins over the product key but loses to the check, so its last test stands between theirs.
  const struct {
    const char* className;
    std::vector<const char*> names;
    std::string message;
  } cases[] = {
      {"TOrvSrvDbaProdEstGrade", {"PROD_EST_INICIALPRIMARYKEY1"}, kPrimary},
      {"TOrvSrvDbaProdEstGrade", {"PK_PROD_EST_GRADE"}, "VIOLATION OF CONSTRAINT \"PK_PROD_EST_GRADE\""},
      {"TOrvSrvDbaEstoqueManual", {"ESTOQUE_MANUALPRIMARYKEY1", "FK_PCP_ESTOQUE_MANUAL"}, kForeign},
      {"TOrvSrvDbaEstoqueManualSerial", {"FX_ESTOQUE_MANUAL_SERIAL_CD"}, kForeign},
      {"TOrvSrvDbaScannerMovimentos", {"PK_SCANNER_MOVIMENTOS", "UN_SCANNER_MOVIMENTOS_SIGLA"}, kUnique},
      {"TOrvSrvDbaEstoqueSerial", {"ESTOQUE_SERIAL_CODIGO", "FK_ESTOQUE_SERIAL_EM"}, kForeign},
      {"TOrvSrvDbaSerialEstoque", {"PK_SERIAL_ESTOQUE", "CK_SERIAL_ESTOQUE_ESTOQUE"}, kCheck},
      {"TOrvSrvDbaEstornoSerial", {"FK_USUARIOS_ESTORNO_SERIAL"}, kForeign},
      {"TOrvSrvDbaExpedicao", {"EXPEDICAO_PRODUTO"}, kPrimary},
      {"TOrvSrvDbaExpedicaoGeral", {"PK_EXPEDICAO_GERAL"}, kPrimary},
      {"TOrvSrvDbaExpedicaoSerial", {"EXPEDICAO_SERIAL_CODIGO", "FK_EXPEDICAO_SERIAL_LOTE"}, kForeign},
      {"TOrvSrvDbaBloquearRomaneio", {"PK_BLOQUEAR_ROMANEIO"}, kPrimary},
      {"TOrvSrvDbaLoteEntrada", {"FK_LOTE_ENTRADA_PRODUTO", "PK_LOTE_ENTRADA"}, kPrimary},
      {"TOrvSrvDbaLoteEntrada", {"PK_LOTE_ENTRADA", "CK_LOTE_ENTRADA_MOVIMENTO"}, kCheck},
      {"TOrvSrvDbaLoteEntrada", {"FK_LOTE_ENTRADA_PRODUTO"}, kForeign},
      {"TOrvSrvDbaLoteSaida", {"FK_LOTE_SAIDA_PEDIDO", "PK_LOTE_SAIDA"}, kPrimary},
      {"TOrvSrvDbaLoteSaida", {"FK_LOTE_SAIDA_PEDIDO"}, kForeign},
  };
  RegisterTableClasses();
  for (const auto& c : cases) {
    std::string text = "violation of constraint";
    // The names are added in quotes, as in: violation of constraint "PK_LOTE_ENTRADA"
    // "CK_LOTE_ENTRADA_MOVIMENTO". Their order in the text does not decide the message; the order
    // of the class's tests does.
    for (const auto* name : c.names) text += std::string(" \"") + name + "\"";
    // A new probe for each case keeps an earlier message from passing as the result of this one.
    // No database is opened, since the error text is handed straight to HandleError.
    StockTablesProbe p(*TableClasses().Find(c.className)->definition);
    p.HandleError(text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.className << ": " << text;
  }
}

// Keys with a date-time: the time of day is part of the key.
struct DateKeyCase {
  const char* table;
  const char* className;
  // The key columns besides EMISSAO, as pairs of column name and text value. EMISSAO is left out
  // because the tests vary it.
  std::vector<std::pair<const char*, const char*>> otherKeys;
};

// GoogleTest finds this function through the parameter's namespace and uses it to show the case by
// its table name in failure output.
void PrintTo(const DateKeyCase& c, std::ostream* os) { *os << c.table; }

class DateKeyTest : public ::testing::TestWithParam<DateKeyCase> {
 protected:
  // Builds an object with its full key set. Without a quantity QTDE is left untouched, which is
  // what a select or delete by key needs.
  std::unique_ptr<TOrvSrvDbaTable> row(const char* emissao, const char* qtde = nullptr) {
    RegisterTableClasses();
    auto t = TableClasses().Create(GetParam().className);
    // An unknown class gives a null pointer, passed on for the test to check: a fatal assertion
    // cannot stand in a function that returns a value.
    if (!t) return t;
    for (const auto& [column, value] : GetParam().otherKeys) StockTablesSetColumn(*t, column, value);
    StockTablesSetColumn(*t, "EMISSAO", emissao);
    if (qtde) StockTablesSetColumn(*t, "QTDE", qtde);
    return t;
  }
  std::int64_t count(std::string_view where) {
    return test::QueryInt(db, "select count(*) from " + std::string(GetParam().table) + " where " + std::string(where));
  }

  // The parameter is already set when the fixture is built, so each case gets a database holding
  // only its own table. The defaults come after it because they use its parameters.
  test::TestDatabase db{SchemaOf({GetParam().table})};
  test::DefaultParamsScope defaults{db.params()};
};

TEST_P(DateKeyTest, RowsThatDifferInTheTimeOfDayAreDistinct) {
  // Both rows fall on the same day, one without a time and one at 14:30. The second insert
  // succeeds only if the time is stored as part of the key and not cut off.
  for (const auto& [emissao, qtde] : {std::pair{"05/03/2024", "1"}, std::pair{"05/03/2024 14:30:00", "2"}}) {
    auto t = row(emissao, qtde);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Insert()) << t->GetMensagem();
  }
  // One minute after the second row, this key matches neither of them. Select and Update must both
  // report that nothing was found, and the count of 9 shows that Update did not add a row instead.
  auto t = row("05/03/2024 14:31:00", "9");
  EXPECT_FALSE(t->Select(true));
  EXPECT_EQ(t->GetMensagem(), kNotFound);
  EXPECT_FALSE(t->Update());  // no row has that key: nothing changes, and it is told
  EXPECT_EQ(t->GetMensagem(), kNotFound);
  EXPECT_EQ(count("QTDE = 9"), 0);

  // With the exact time the row is found and edited. Counting both quantities afterwards shows
  // that 2 became 7 while the row of the same day without a time kept its 1.
  t = row("05/03/2024 14:30:00");
  ASSERT_TRUE(t->Select(true)) << t->GetMensagem();
  StockTablesSetColumn(*t, "QTDE", "7");
  ASSERT_TRUE(t->Update()) << t->GetMensagem();
  EXPECT_EQ(count("QTDE = 7"), 1);
  EXPECT_EQ(count("QTDE = 1"), 1);

  // A date without a time names one row and not the whole day: the row without a time goes, the
  // one at 14:30 stays.
  ASSERT_TRUE(row("05/03/2024")->Delete());
  EXPECT_EQ(count("QTDE = 1"), 0);
  EXPECT_EQ(count("QTDE = 7"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stock, DateKeyTest,
                         ::testing::Values(DateKeyCase{"BALANCO_ESTOQUE", "TOrvSrvDbaBalancoEstoque",
                                                       {{"PRODUTO", "P1"}, {"FILIAL", "2"}}},
                                           DateKeyCase{"EXPEDICAO_GERAL", "TOrvSrvDbaExpedicaoGeral",
                                                       {{"PRODUTO", "PC-1"}}}),
                         [](const auto& info) { return std::string(info.param.table); });

// Without a key Update, Delete and Select would reach every row: each table
// of the folder refuses them and leaves its rows as they were.
class KeylessTest : public ::testing::TestWithParam<const TableDef*> {};

TEST_P(KeylessTest, UpdateDeleteAndSelectAreRefusedAndTheRowsStay) {
  const TableDef& def = *GetParam();
  test::TestDatabase db(SchemaOf({def.table}));
  test::DefaultParamsScope defaults(db.params());
  // The first text column serves to mark the rows, so the test suits any keyless table that has
  // one. A table without a text column fails here.
  const auto text = std::find_if(def.columns.begin(), def.columns.end(),
                                 [](const ColumnDef& c) { return c.kind == ColumnKind::String; });
  ASSERT_NE(text, def.columns.end());
  const auto at = static_cast<std::size_t>(text - def.columns.begin());
  // Inserting needs no key and stays allowed. The two rows give the refused statements something
  // they could have damaged.
  for (const char* value : {"A", "B"}) {
    StockTablesProbe p(def);
    p.setTextAt(at, value);
    ASSERT_TRUE(p.Insert()) << p.GetMensagem();
  }
  const std::string refusal = "Operação não permitida: a tabela " + std::string(def.table) + " não possui chave primária.";
  StockTablesProbe p(def);
  p.setTextAt(at, "Z");
  // The three calls run one after another on the same probe, so each must be refused whatever the
  // one before left behind. None may leave anything pending.
  for (const auto& [name, op] : std::vector<std::pair<const char*, std::function<bool()>>>{
           {"Update", [&] { return p.Update(); }},
           {"Delete", [&] { return p.Delete(); }},
           {"Select", [&] { return p.Select(true); }}}) {
    EXPECT_FALSE(op()) << name;
    EXPECT_EQ(p.GetMensagem(), refusal) << name;
    EXPECT_FALSE(p.pending()) << name;
  }
  // A select that had run would have put "A" or "B" in place of the probe's own "Z".
  EXPECT_EQ(p.textAt(at), "Z");
  const std::string column(text->name);
  // Two counts are needed: this one shows that both marked rows still hold their values, the next
  // that no third row has appeared.
  EXPECT_EQ(test::QueryInt(db, "select count(*) from " + std::string(def.table) + " where " + column + " in ('A', 'B')"),
            2);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from " + std::string(def.table)), 2);
}

// The list is taken from the folder's own classes, so a keyless table added there is tested
// without any change here. Giving a table a key takes it out again.
std::vector<const TableDef*> keylessStockTables() {
  std::vector<const TableDef*> out;
  for (const auto& c : StockTableClasses())
    if (c.definition->keys.empty()) out.push_back(c.definition);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Stock, KeylessTest, ::testing::ValuesIn(keylessStockTables()),
                         [](const auto& info) { return std::string(info.param->table); });

TEST(StockTablesTest, TheFileRegisterRefusesUpdateAsItsOneColumnIsTheKey) {
  test::TestDatabase db(SchemaOf({"REGISTRO_ARQUIVOS_ESTOQUE"}));
  test::DefaultParamsScope defaults(db.params());
  RegisterTableClasses();
  auto t = TableClasses().Create("TOrvSrvDbaRegistroArquivosEstoque");
  // The blanks around the name are dropped before it is stored, as the final count by the bare
  // name shows. The same object later finds its row by that name.
  StockTablesSetColumn(*t, "NOME_ARQUIVO", "  ESTOQUE_2024.TXT  ");
  ASSERT_TRUE(t->Insert()) << t->GetMensagem();
  // With its one column in the key, an update would have nothing left to set. The refusal must
  // leave the object usable, so the select that follows still succeeds.
  EXPECT_FALSE(t->Update());
  EXPECT_EQ(t->GetMensagem(),
            "Operação não permitida: todas as colunas da tabela REGISTRO_ARQUIVOS_ESTOQUE fazem parte da chave primária.");
  EXPECT_TRUE(t->Select(true)) << t->GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from REGISTRO_ARQUIVOS_ESTOQUE where NOME_ARQUIVO = 'ESTOQUE_2024.TXT'"),
            1);
}

TEST(StockTablesTest, LotsOutDifferOnlyByQuote) {
  test::TestDatabase db(SchemaOf({"LOTE_SAIDA"}));
  test::DefaultParamsScope defaults(db.params());
  for (const std::int32_t quote : {10, 11}) {
    TOrvSrvDbaLoteSaida l;
    l.SetPedido(1);
    l.SetFatura(2);
    l.SetProduto("P1");
    l.SetLote("L-01");
    l.SetOrcamento(quote);
    // The quantity repeats the quote number, so the value read back tells which of the two rows
    // was found.
    l.SetQuantidade(quote);
    ASSERT_TRUE(l.Insert()) << l.GetMensagem();
  }
  TOrvSrvDbaLoteSaida l;
  l.SetPedido(1);
  l.SetFatura(2);
  l.SetProduto("P1");
  l.SetLote("L-01");
  l.SetOrcamento(11);
  // Four of the five key values are the same in both rows, so only quote 11 can lead to
  // "11,000000". The update to 5 must then leave the row of quote 10 at 10.
  ASSERT_TRUE(l.Select(true)) << l.GetMensagem();
  EXPECT_EQ(l.GetQuantidadeStr(), "11,000000");
  l.SetQuantidade(5);
  ASSERT_TRUE(l.Update()) << l.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select cast(QUANTIDADE as integer) from LOTE_SAIDA where ORCAMENTO = 10"), 10);
  EXPECT_EQ(test::QueryInt(db, "select cast(QUANTIDADE as integer) from LOTE_SAIDA where ORCAMENTO = 11"), 5);
}

TEST(StockTablesTest, AnEntryLotRefusedByItsCheckGivesTheInvalidMessage) {
  // The check lets in only 'E' and 'C' and has the name the class tests for. A value that fits the
  // column but is not listed therefore gets as far as the database.
  test::TestDatabase db(SchemaOf({"LOTE_ENTRADA"}) +
                        "ALTER TABLE LOTE_ENTRADA ADD CONSTRAINT CK_LOTE_ENTRADA_MOVIMENTO"
                        " CHECK (MOVIMENTO IN ('E', 'C'));");
  test::DefaultParamsScope defaults(db.params());
  TOrvSrvDbaLoteEntrada l;
  // The setter trims the blanks but keeps both letters, though the column holds one. The length is
  // judged at Insert, which names the first column at fault, its length and its limit.
  l.SetMovimento("  XY ");
  EXPECT_EQ(l.GetMovimento(), "XY");
  l.SetLote("1234567890123456789012345");
  EXPECT_EQ(l.GetLote(), "1234567890123456789012345");
  EXPECT_FALSE(l.Insert());  // neither is cut: refused before any statement
  EXPECT_EQ(l.GetMensagem(), "MOVIMENTO: o texto tem 2 caracteres, a coluna guarda no máximo 1");
  // Trimmed to one letter, "X" passes the length test and is refused by the database's check
  // instead. The message changes accordingly.
  l.SetMovimento(" X ");
  l.SetLote("12345678901234567890");
  EXPECT_FALSE(l.Insert());
  EXPECT_EQ(l.GetMensagem(), kCheck);
  l.SetMovimento("E");
  ASSERT_TRUE(l.Insert()) << l.GetMensagem();
  // The object keeps its values after a successful insert, so a second call sends the same key
  // again and must end in the primary key message.
  EXPECT_FALSE(l.Insert());
  EXPECT_EQ(l.GetMensagem(), kPrimary);
}

}  // namespace
}  // namespace orv
