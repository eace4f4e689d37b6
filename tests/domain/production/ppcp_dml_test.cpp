// The statements of the production-recording command classes: insert and
// update-or-insert with their matching clause, and the literal forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dml_ppcp_aponta_anotacoes.h"
#include "dml_ppcp_aponta_produtos.h"
#include "dml_ppcp_apontamentos.h"
#include "dml_ppcp_aptaocr_periodos.h"
#include "dml_ppcp_progr_itens.h"
#include "date_time.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// Each statement is compared as a vector of lines, one column or value per line, so column order,
// commas and closing parentheses are all pinned. The seven values follow the same order as the
// seven columns.
TEST(PpcpDml, AProductRowAsPlainInsertAndAsUpdateOrInsert) {
  TOrvDMLPpcpApontaProdutosValues v;
  v.SetPPCP_APTO_ID(7);
  v.SetPPCP_APTO_PRODUTO("CAMISA");
  v.SetCRAN_OPERACAO(1);
  v.SetPPCP_APTO_QUANTIDADE(2.5);
  v.SetPPCP_APTO_LOTE(3);
  v.SetPPCP_APTO_ORDEM_CORTE(0);
  v.SetPPCP_APTO_PCP_MA(500);
  TOrvDMLPpcpApontaProdutos dml;
  const Lines values = {"values(", "7,", "'CAMISA',", "1,", "2.500000,", "3,", "0,", "500)"};
  Lines plain = {"insert into PPCP_APONTA_PRODUTOS(", "PPCP_APTO_ID,", "PPCP_APTO_PRODUTO,", "CRAN_OPERACAO,",
                 "PPCP_APTO_QUANTIDADE,", "PPCP_APTO_LOTE,", "PPCP_APTO_ORDEM_CORTE,", "PPCP_APTO_PCP_MA)"};
  plain.insert(plain.end(), values.begin(), values.end());
  // Copied before the empty last line is added: the plain form ends with that empty line, while
  // the update-or-insert form has the matching clause in its place.
  Lines upsert = plain;
  plain.push_back("");
  EXPECT_EQ(dml.InsertSQL(v, false), plain);
  upsert.front() = "update or insert into PPCP_APONTA_PRODUTOS(";
  upsert.push_back("matching(PPCP_APTO_ID, PPCP_APTO_PRODUTO)");
  EXPECT_EQ(dml.InsertSQL(v, true), upsert);
}

TEST(PpcpDml, MatchingClausesOfTheOtherKeys) {
  TOrvDMLPpcpAptaocrPeriodos periods;
  // Default values are enough here, since only the last line, the matching clause, is compared.
  EXPECT_EQ(periods.InsertSQL(TOrvDMLPpcpAptaocrPeriodosValues(), true).back(),
            "matching(PPCP_APTOOCR_ID, PPCP_PGR_ID, PPCP_PGR_SEQ)");
  TOrvDMLPpcpProgrItens items;
  EXPECT_EQ(items.InsertSQL(TOrvDMLPpcpProgrItensValues(), true).back(), "matching(PPCP_PGR_ITEM_ID)");
  TOrvDMLPpcpApontamentos header;
  EXPECT_EQ(header.InsertSQL(TOrvDMLPpcpApontamentosValues(), true).back(), "matching(PPCP_APTO_ID)");
}

TEST(PpcpDml, LiteralForms) {
  // a date-time of 0 is null, any other one a quoted literal
  TOrvDMLPpcpApontamentosValues header;
  header.SetPPCP_APTO_DATA_REGISTRO(EncodeDateTime(2026, 3, 10, 14, 30, 0));
  const Lines sql = TOrvDMLPpcpApontamentos().InsertSQL(header, false);
  // Counting from the end, the last line is the empty one of a plain insert, so size - 2 is the
  // final value with its parenthesis and size - 3 the value before it, a date-time left unset.
  EXPECT_EQ(sql[sql.size() - 3], "null,");
  EXPECT_EQ(sql[sql.size() - 2], "'10.03.2026 14:30:00')");
  // a blank note and an empty product code are null; a long code is cut to 50, then trimmed
  TOrvDMLPpcpApontaAnotacoesValues note;
  note.SetPPCP_APTO_NOTA("   ");
  EXPECT_EQ(note.Literal(1), "null");
  TOrvDMLPpcpApontaProdutosValues product;
  // Literal counts columns from 0, so 1 is the product code, after PPCP_APTO_ID.
  EXPECT_EQ(product.Literal(1), "null");
  // 54 characters: the cut to 50 keeps the leading space, the 48 letters and one space, and
  // trimming leaves 48. Trimming first would leave two trailing spaces after the cut.
  product.SetPPCP_APTO_PRODUTO(" " + std::string(48, 'A') + "  BBB");
  EXPECT_EQ(product.PPCP_APTO_PRODUTO(), std::string(48, 'A'));
  product.SetPPCP_APTO_PRODUTO("D'OURO");
  EXPECT_EQ(product.Literal(1), "'D''OURO'");
}

}  // namespace
}  // namespace orv
