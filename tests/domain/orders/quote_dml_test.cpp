// The quote header and item table-write classes: every column through a
// round trip, the BLOB streams, the statements' shape, and the writes joined
// to a caller's transaction.
#include <gtest/gtest.h>

#include <sstream>

#include "database_manager.h"
#include "db_command_base.h"
#include "dml_orc_corp.h"
#include "dml_orcamento.h"
#include "domain_test_env.h"
#include "quote_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

// Gives column i of any holder a value of its own that the test database
// keeps exactly (FLOAT columns hold halves exactly; texts fit the narrower
// of the class's and the table's width).
template <class Values>
struct Filled : Values {
  // Each value starts from the seed plus the column's index, so a write that swaps two columns of
  // the same kind shows up in the comparison, unless both texts were cut to the same ending.
  explicit Filled(int seed) {
    const auto& cols = this->Definition().columns;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const int v = seed + static_cast<int>(i);
      switch (cols[i].kind) {
        case TOrvDMLKind::Integer:
        case TOrvDMLKind::SmallInt:
        case TOrvDMLKind::Int64:
        case TOrvDMLKind::Boolean: this->SetInt(i, v); break;
        case TOrvDMLKind::Double:
        case TOrvDMLKind::Extended: this->SetFloat(i, v + 0.5); break;
        // The remainders keep every part in range, with the day at most 28 so that it exists in
        // any month. For v = 130 the month is 1 + 10 = 11, the day 1 + 18 = 19 and the hour 10.
        case TOrvDMLKind::DateTime: this->SetFloat(i, EncodeDateTime(2020, 1 + v % 12, 1 + v % 28, v % 24, 5, 7)); break;
        case TOrvDMLKind::Timestamp:
          // Unlike DateTime, this kind also gets milliseconds, so losing them would fail the
          // comparison.
          this->SetFloat(i, EncodeDateTime(2020, 1 + v % 12, 1 + v % 28, v % 24, 5, 7, v % 1000));
          break;
        case TOrvDMLKind::String: {
          const std::string text = "v" + std::to_string(v);
          // A text that is too long keeps its end, where the digits vary: v130 in a width of 2
          // becomes 30. A width of 0 means no cut.
          this->SetText(i, cols[i].width && cols[i].width < text.size() ? text.substr(text.size() - cols[i].width)
                                                                          : text);
          break;
        }
        case TOrvDMLKind::Blob:
          // The explicit length of 3 keeps the zero byte; built from the literal alone, the string
          // would stop after the b. The zero and 0xff bytes would not survive handling as plain
          // text.
          this->SetStream(i, std::make_unique<std::stringstream>(std::string("b\0\xff", 3) + std::to_string(v)));
          break;
      }
    }
  }
};

std::string StreamText(std::iostream& s) {
  // An earlier read may have left the stream at its end or in a failed state, and seeking does
  // nothing on a failed stream, so the flags are cleared before the rewind.
  s.clear();
  s.seekg(0);
  std::ostringstream out;
  out << s.rdbuf();
  return out.str();
}

// Every column's literal (BLOBs by their bytes) equal in both holders.
void ExpectSameRow(const TOrvDMLRecord& got, const TOrvDMLRecord& want) {
  const auto& cols = want.Definition().columns;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    SCOPED_TRACE(std::string(cols[i].name));
    if (cols[i].kind == TOrvDMLKind::Blob)
      EXPECT_EQ(StreamText(got.Stream(i)), StreamText(want.Stream(i)));
    else
      EXPECT_EQ(got.Literal(i), want.Literal(i));
  }
}

class QuoteDmlTest : public ::testing::Test {
 protected:
  DomainTestEnv env{test::QuoteFixtureScript()};
  // Reads through the environment's connection, not the one a test opens for itself, and so sees
  // only committed rows.
  long long count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }
};

TEST_F(QuoteDmlTest, TheHeaderRoundTripsAllNinetyOneColumnsWithItsStreams) {
  ASSERT_EQ(TOrvDMLOrcamentoValues().Definition().columns.size(), 91u);
  Filled<TOrvDMLOrcamentoValues> row(100);
  // Set after the filling, which gave the key column a seed value as well. The select further down
  // looks for 41.
  row.SetCODIGO(41);
  TOrvDMLOrcamento dml;
  ASSERT_TRUE(dml.Insert(row, false)) << dml.MessageResult();

  TOrvDMLOrcamentoValues back;
  back.SetCODIGO(41);
  ASSERT_TRUE(dml.Select(back)) << dml.MessageResult();
  ExpectSameRow(back, row);

  // an update rewrites every column, the key with its own value
  Filled<TOrvDMLOrcamentoValues> changed(300);
  // The update finds its row by this same key, so the filler's value has to be replaced here too
  // or no row would match.
  changed.SetCODIGO(41);
  ASSERT_TRUE(dml.Update(changed)) << dml.MessageResult();
  TOrvDMLOrcamentoValues again;
  again.SetCODIGO(41);
  ASSERT_TRUE(dml.Select(again));
  ExpectSameRow(again, changed);

  ASSERT_TRUE(dml.Delete(again));
  EXPECT_FALSE(dml.Select(again));
  EXPECT_EQ(count("select count(*) from ORCAMENTO"), 0);
}

TEST_F(QuoteDmlTest, TheItemRoundTripsAllSeventyEightColumns) {
  ASSERT_EQ(TOrvDMLOrcCorpValues().Definition().columns.size(), 78u);
  Filled<TOrvDMLOrcCorpValues> row(7);
  row.SetCODIGO("P41-CAM-01");
  TOrvDMLOrcCorp dml;
  ASSERT_TRUE(dml.Insert(row, false)) << dml.MessageResult();
  TOrvDMLOrcCorpValues back;
  back.SetCODIGO("P41-CAM-01");
  ASSERT_TRUE(dml.Select(back));
  ExpectSameRow(back, row);
  // GD numbers start at 1 and end at 30; 0 and 31 throw.
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(back.GD(n), row.GD(n));
  EXPECT_THROW(back.GD(31), std::out_of_range);
  EXPECT_THROW(back.SetGD(0, 1), std::out_of_range);
}

TEST(QuoteDmlStatements, ColumnsInOrderStreamsAsParametersTextsCut) {
  TOrvDMLOrcamentoValues v;
  v.SetCODIGO(5);
  v.SetCLASSIFICACAO("ORCORVREP-XY");  // 12 characters, cut to 10
  v.SetADICIONAIS("   ");               // blanks are null
  v.SetINSTRUCAO_PGTO(" " + std::string(3000, 'I') + " ");  // trimmed, never cut
  TOrvDMLOrcamento dml;
  TOrvParams params;
  const auto insert = dml.InsertSQL(v, false, &params);
  // One opening line, 91 column names, the values line, 91 values and a closing line make 185.
  // Column k, counted from 1, is therefore at index k and its value at 92 + k.
  ASSERT_EQ(insert.size(), 1u + 91 + 1 + 91 + 1);
  EXPECT_EQ(insert[0], "insert into ORCAMENTO(");
  EXPECT_EQ(insert[1], "CODIGO,");
  EXPECT_EQ(insert[47], "EMAIL_PARA,");
  EXPECT_EQ(insert[91], "CONFERIDA)");
  EXPECT_EQ(insert[92], "values(");
  EXPECT_EQ(insert[92 + 25], "null,");  // ADICIONAIS
  EXPECT_EQ(insert[92 + 47], ":EMAIL_PARA,");
  EXPECT_EQ(insert[92 + 56], "'ORCORVREP-',");
  EXPECT_EQ(insert[92 + 75], "'" + std::string(3000, 'I') + "',");
  EXPECT_EQ(insert.back(), "");  // no matching clause without update-or-insert
  // Just the three stream columns become parameters, in column order; the other values are written
  // into the statement as literals.
  ASSERT_EQ(params.Count(), 3u);
  EXPECT_EQ(params[0].Name(), "EMAIL_PARA");
  EXPECT_EQ(params[1].Name(), "EMAIL_SOLICITADO");
  EXPECT_EQ(params[2].Name(), "EMAIL_MENSAGEM");

  EXPECT_EQ(dml.InsertSQL(v, true).back(), "matching(CODIGO)");
  const auto update = dml.UpdateSQL(v);
  EXPECT_EQ(update[0], "update ORCAMENTO set");
  // The first assignment has no comma and later ones begin with theirs, so column k is at index k
  // here as well.
  EXPECT_EQ(update[1], "CODIGO = 5");
  EXPECT_EQ(update[50], ",EMAIL_MENSAGEM = :EMAIL_MENSAGEM");
  EXPECT_EQ(update.back(), "where CODIGO = 5");

  TOrvDMLOrcCorpValues item;
  item.SetCODIGO("P5-CAM'01");
  const auto select = TOrvDMLOrcCorp().SelectSQL(item);
  EXPECT_EQ(select[0], "select");
  EXPECT_EQ(select[24], ",GD01");
  EXPECT_EQ(select[53], ",GD30");
  // The quote inside the key is doubled, so it does not end the literal.
  EXPECT_EQ(select.back(), "where CODIGO = 'P5-CAM''01'");
}

TEST_F(QuoteDmlTest, JoinedWritesWaitForTheCallersCommit) {
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  TOrvDMLOrcCorp dml;
  // Joining ties the writer to this connection but starts nothing. The caller has to open the
  // transaction, and a write without one throws instead of returning false.
  dml.JoinTransaction(*conn);
  TOrvDMLOrcCorpValues row;
  row.SetCODIGO("P9-A");
  row.SetSAIDA(2);
  EXPECT_THROW(dml.Insert(row, false), std::logic_error);  // no transaction open

  conn->StartTransaction();
  ASSERT_TRUE(dml.Insert(row, false)) << dml.MessageResult();
  EXPECT_EQ(count("select count(*) from ORC_CORP"), 0);  // not seen outside
  TOrvDMLOrcCorpValues back;
  back.SetCODIGO("P9-A");
  ASSERT_TRUE(dml.Select(back));  // seen inside
  EXPECT_EQ(back.SAIDA(), 2);

  // a refused statement leaves the transaction to the caller
  TOrvDMLOrcCorpValues refused;
  refused.SetCODIGO("P9-B");
  refused.SetPRODUTO("RECUSADO");
  EXPECT_FALSE(dml.Insert(refused, false));
  EXPECT_FALSE(dml.MessageResult().empty());
  EXPECT_TRUE(conn->InTransaction());
  // This also takes back P9-A. The joined writer throws again because no transaction is open,
  // while an unjoined one simply finds no row.
  conn->Rollback();
  EXPECT_THROW(dml.Select(back), std::logic_error);
  EXPECT_FALSE(TOrvDMLOrcCorp().Select(back));
  EXPECT_EQ(count("select count(*) from ORC_CORP"), 0);
}

// A statement that changes no row is not a refusal: the quote's procedure
// calls tell the two apart.
TEST_F(QuoteDmlTest, ACommandTellsARefusalFromNoRowChanged) {
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  TOrvDBCommandBase cmd(*conn);
  // ExecuteCmd returns false both when no row changed and when the statement was refused, so
  // Refused is needed to separate them. The cases run in order: the procedure call names P1-X
  // before the third case inserts it.
  const struct {
    const char* sql;
    bool result, refused;
  } cases[] = {
      {"execute procedure P_PRODUTOS_GRADE_TABELA('ORC', 'P1-X')", false, false},
      {"delete from ORC_CORP where NOTA = 1", false, false},
      {"insert into ORC_CORP (CODIGO) values ('P1-X')", true, false},
      {"insert into ORC_CORP (CODIGO, PRODUTO) values ('P1-Y', 'RECUSADO')", false, true},
      {"execute procedure NAO_EXISTE", false, true},
  };
  for (const auto& c : cases) {
    cmd.SQL() = {c.sql};
    EXPECT_EQ(cmd.ExecuteCmd(), c.result) << c.sql;
    EXPECT_EQ(cmd.Refused(), c.refused) << c.sql;
  }
}

}  // namespace
}  // namespace orv
