/*
 * Checks the table classes for CLIENTES and FISCO_DESTINATARIO in two ways: by comparing the SQL
 * they build, and by running it on a test database and querying the rows directly. A holder
 * carries the column values, keeps its texts cut and trimmed, and is turned into literals by the
 * statement methods; Select fills it from the row whose key it already has. The statement tests
 * need no database, while the others run on the fixture's environment. Inside a database test each
 * step builds on the rows left by the one before, so the steps can't be reordered freely.
 */
#include "dml_clientes.h"

#include <gtest/gtest.h>

#include "customer_fixtures.h"
#include "dml_fisco_destinatario.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "tables/test_schema.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

const std::string kDmlClientesScript = ddl::Script({ddl::kMessages, ddl::kMessagesTranslation}) +
                            std::string(test::FindTableSchema("CLIENTES")->ddl) + test::FiscoDestinatarioScript();

// A customer with every kind of column set, an apostrophe, over-long and
// padded texts and two null dates.
TOrvDMLClientesValues customer(std::int32_t code) {
  TOrvDMLClientesValues v;
  v.SetCODIGO(code);
  // NOME keeps 100 characters, so the last 20 are dropped before a statement is built.
  v.SetNOME(std::string(120, 'N'));
  v.SetFANTASIA("  D'AVILA & FILHOS  ");
  v.SetCPF("123.456.789-09");
  v.SetCEP("01.310-100");
  v.SetCEP_COB("20.040-002");
  v.SetUF("SPX");
  v.SetPESSOA("F");
  v.SetOBSERVACOES("linha 1\r\nlinha 2");
  v.SetVEND_COD_01(7);
  v.SetVALOR(1234.5);
  // 0.125 is exact in binary and fits into six decimals, so it comes back from the literal
  // 0.125000 without loss.
  v.SetMEDIA_COMPRA(0.125);
  v.SetCADASTRO(EncodeDateTime(2024, 3, 5, 14, 7, 9));
  v.SetCOD_IBGE(3550308);
  v.SetSIMPLES_NACIONAL("N");
  return v;
}

class DmlClientesTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kDmlClientesScript};
  // Declared after env, so it is created once the environment stands and is destroyed before it.
  TOrvDMLClientes dml;

  std::string text(const std::string& sql) { return DomainTestEnv::queryText(env.main(), sql); }
  // Takes only the condition and looks only at CLIENTES; the tests pass "1 = 1" to count the whole
  // table.
  long long count(const std::string& where) {
    return DomainTestEnv::queryInt(env.main(), "select count(*) from CLIENTES where " + where);
  }
};

// The order shows in the third case: 5 blanks and 100 B's are cut to 100 characters, which leaves
// 95 B's after trimming. Trimming first would have kept all 100.
TEST(DmlClientesValues, TextsAreCutThenTrimmed) {
  TOrvDMLClientesValues v;
  const struct {
    std::string given, kept;
  } names[] = {
      {std::string(120, 'A'), std::string(100, 'A')},
      {"  MARIA  ", "MARIA"},
      {std::string(5, ' ') + std::string(100, 'B'), std::string(95, 'B')},  // leading blanks count
      {"", ""},
  };
  for (const auto& c : names) {
    v.SetNOME(c.given);
    EXPECT_EQ(v.NOME(), c.kept) << c.given;
  }
  // In UTF-8 the second letter takes two bytes, so the two characters kept are three bytes long. A
  // cut after two bytes would split the letter.
  v.SetUF("São Paulo");
  EXPECT_EQ(v.UF(), "Sã");  // characters, not bytes
}

// With 130 columns the insert has 263 lines: the head at 0, names at 1 to 130, "values(" at 131,
// values at 132 to 261 and the matching line at 262. Column k, counted from 0, has its value at
// 132 + k.
TEST(DmlClientesStatements, InsertAndUpdateListEveryColumnInTableOrder) {
  TOrvDMLClientes dml;
  const auto v = customer(42);
  const auto insert = dml.InsertSQL(v, false);
  // Must stop the test on failure, since the fixed indices below would run past the end of a
  // shorter list.
  ASSERT_EQ(insert.size(), 1u + 130 + 1 + 130 + 1);
  EXPECT_EQ(insert[0], "insert into CLIENTES(");
  EXPECT_EQ(insert[1], "CODIGO,");
  EXPECT_EQ(insert[2], "NOME,");
  EXPECT_EQ(insert[130], "SIMPLES_NACIONAL)");
  EXPECT_EQ(insert[131], "values(");
  EXPECT_EQ(insert[132], "42,");
  EXPECT_EQ(insert[132 + 2], "'D''AVILA & FILHOS',");
  EXPECT_EQ(insert[132 + 19], "'01.310-100',");             // CEP
  EXPECT_EQ(insert[132 + 26], "null,");                     // NASCIMENTO of 0
  EXPECT_EQ(insert[132 + 30], "1234.500000,");              // VALOR
  EXPECT_EQ(insert[132 + 48], "'05.03.2024 14:07:09',");    // CADASTRO
  EXPECT_EQ(insert[132 + 105], "0.125000,");                // MEDIA_COMPRA
  EXPECT_EQ(insert[261], "'N')");
  EXPECT_EQ(insert[262], "");  // no matching clause for a plain insert

  const auto upsert = dml.InsertSQL(v, true);
  EXPECT_EQ(upsert.front(), "update or insert into CLIENTES(");
  EXPECT_EQ(upsert.back(), "matching(CODIGO)");

  const auto update = dml.UpdateSQL(v);
  ASSERT_EQ(update.size(), 1u + 130 + 1);
  EXPECT_EQ(update[0], "update CLIENTES set");
  EXPECT_EQ(update[1], "CODIGO = 42");
  EXPECT_EQ(update[2], ",NOME = '" + std::string(100, 'N') + "'");
  EXPECT_EQ(update[3], ",FANTASIA = 'D''AVILA & FILHOS'");
  EXPECT_EQ(update[5], ",RG = null");
  EXPECT_EQ(update[130], ",SIMPLES_NACIONAL = 'N'");
  EXPECT_EQ(update[131], "where CODIGO = 42");

  EXPECT_EQ(dml.DeleteSQL(v), (std::vector<std::string>{"delete from CLIENTES", "where CODIGO = 42"}));
  const auto select = dml.SelectSQL(v);
  // A select has one line more than an update, because "from CLIENTES" and the where clause each
  // take a line after the columns.
  ASSERT_EQ(select.size(), 1u + 130 + 2);
  EXPECT_EQ(select[1], "CODIGO");
  EXPECT_EQ(select[2], ",NOME");
  EXPECT_EQ(select[131], "from CLIENTES");
  EXPECT_EQ(select[132], "where CODIGO = 42");
}

TEST_F(DmlClientesTest, EveryOperationAgainstTheDatabase) {
  auto v = customer(42);
  ASSERT_TRUE(dml.Insert(v, false));
  EXPECT_EQ(dml.MessageResult(), "Registro Inserido com Sucesso!");
  EXPECT_EQ(text("select NOME from CLIENTES where CODIGO = 42"), std::string(100, 'N'));
  EXPECT_EQ(text("select FANTASIA from CLIENTES where CODIGO = 42"), "D'AVILA & FILHOS");
  EXPECT_EQ(count("CODIGO = 42 and CEP = '01.310-100' and CEP_COB = '20.040-002'"), 1);
  EXPECT_EQ(count("CODIGO = 42 and NASCIMENTO is null and ULT_COMPRA is null and RG is null"), 1);
  EXPECT_EQ(count("CODIGO = 42 and VALOR = 1234.5 and CADASTRO = '05.03.2024 14:07:09'"), 1);

  // a plain insert of a taken code fails and changes nothing
  auto twin = customer(42);
  twin.SetNOME("OUTRO");
  EXPECT_FALSE(dml.Insert(twin, false));
  // Checks the table as well as the result: the stored row must still have its old name.
  EXPECT_EQ(count("NOME = 'OUTRO'"), 0);
  // update-or-insert replaces it in place
  ASSERT_TRUE(dml.Insert(twin, true));
  EXPECT_EQ(count("1 = 1"), 1);
  EXPECT_EQ(count("CODIGO = 42 and NOME = 'OUTRO'"), 1);

  twin.SetNOME("TERCEIRO");
  // An empty text clears the column: Update stores null, and the later Select gives it back as "".
  twin.SetCEP("");
  ASSERT_TRUE(dml.Update(twin));
  EXPECT_EQ(dml.MessageResult(), "Registro Atualizado com Sucesso!");
  EXPECT_EQ(count("CODIGO = 42 and NOME = 'TERCEIRO' and CEP is null"), 1);

  TOrvDMLClientesValues read;
  read.SetCODIGO(42);
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(read.CODIGO(), 42);
  EXPECT_EQ(read.NOME(), "TERCEIRO");
  EXPECT_EQ(read.FANTASIA(), "D'AVILA & FILHOS");
  EXPECT_EQ(read.CEP(), "");
  EXPECT_EQ(read.CEP_COB(), "20.040-002");
  EXPECT_EQ(read.OBSERVACOES(), "linha 1\r\nlinha 2");
  EXPECT_EQ(read.VEND_COD_01(), 7);
  EXPECT_DOUBLE_EQ(read.VALOR(), 1234.5);
  EXPECT_DOUBLE_EQ(read.MEDIA_COMPRA(), 0.125);
  EXPECT_DOUBLE_EQ(read.CADASTRO(), EncodeDateTime(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(read.NASCIMENTO(), 0);
  EXPECT_EQ(read.COD_IBGE(), 3550308);

  // A fully filled holder with an unused code, so that a Select that finds nothing would show if
  // it emptied a field.
  TOrvDMLClientesValues missing = customer(99);
  EXPECT_FALSE(dml.Select(missing));
  EXPECT_EQ(dml.MessageResult(), "Registro Não Encontrado!");
  EXPECT_EQ(missing.CEP(), "01.310-100");  // untouched
  EXPECT_FALSE(dml.Update(missing));
  EXPECT_FALSE(dml.Delete(missing));

  // The holder's key 42 is all that counts here, so the row goes even if other columns no longer
  // agree.
  ASSERT_TRUE(dml.Delete(twin));
  EXPECT_EQ(dml.MessageResult(), "Registro Excluido com Sucesso!");
  EXPECT_EQ(count("1 = 1"), 0);
}

// The number differs from the rest: an unset VALOR is stored as 0, while unset texts and dates
// become null. Queries for missing values have to allow for that.
TEST_F(DmlClientesTest, AnEmptyHolderWritesNulls) {
  TOrvDMLClientesValues v;
  v.SetCODIGO(5);
  ASSERT_TRUE(dml.Insert(v, false));
  EXPECT_EQ(count("CODIGO = 5 and NOME is null and OBSERVACOES is null and CADASTRO is null and VALOR = 0"), 1);
}

TEST(DmlFiscoDestinatarioStatements, StatementTexts) {
  TOrvDMLFiscoDestinatario dml;
  TOrvDMLFiscoDestinatarioValues v;
  v.SetTIPO_PESSOA("CLI");
  v.SetCODIGO_PESSOA(42);
  v.SetPESSOA("J");
  v.SetCRT(3);
  v.SetINDICADOR_IE(9);
  v.SetCONSUMIDOR_FINAL("S");
  // Blanks alone are trimmed to nothing, so CNAE appears as null in the upsert and the update.
  v.SetCNAE("   ");
  EXPECT_EQ(dml.InsertSQL(v, true),
            (std::vector<std::string>{"update or insert into FISCO_DESTINATARIO(", "TIPO_PESSOA,", "CODIGO_PESSOA,",
                                      "PESSOA,", "CRT,", "INDICADOR_IE,", "CONSUMIDOR_FINAL,", "CNAE)", "values(",
                                      "'CLI',", "42,", "'J',", "3,", "9,", "'S',", "null)",
                                      "matching(TIPO_PESSOA, CODIGO_PESSOA)"}));
  EXPECT_EQ(dml.UpdateSQL(v),
            (std::vector<std::string>{"update FISCO_DESTINATARIO set", "TIPO_PESSOA = 'CLI'", ",CODIGO_PESSOA = 42",
                                      ",PESSOA = 'J'", ",CRT = 3", ",INDICADOR_IE = 9", ",CONSUMIDOR_FINAL = 'S'",
                                      ",CNAE = null", "where TIPO_PESSOA = 'CLI'", "and CODIGO_PESSOA = 42"}));
  EXPECT_EQ(dml.DeleteSQL(v), (std::vector<std::string>{"delete from FISCO_DESTINATARIO", "where TIPO_PESSOA = 'CLI'",
                                                        "and CODIGO_PESSOA = 42"}));
  EXPECT_EQ(dml.SelectSQL(v),
            (std::vector<std::string>{"select", "TIPO_PESSOA", ",CODIGO_PESSOA", ",PESSOA", ",CRT", ",INDICADOR_IE",
                                      ",CONSUMIDOR_FINAL", ",CNAE", "from FISCO_DESTINATARIO",
                                      "where TIPO_PESSOA = 'CLI'", "and CODIGO_PESSOA = 42"}));
}

// Two rows share TIPO_PESSOA and differ only in CODIGO_PESSOA. An upsert that matched on the first
// column alone would also reach the row of customer 42.
TEST_F(DmlClientesTest, FiscoDestinatarioUpdateOrInsertReplacesTheRowOfBothKeys) {
  TOrvDMLFiscoDestinatario fisco;
  TOrvDMLFiscoDestinatarioValues v;
  v.SetTIPO_PESSOA("CLI");
  v.SetCODIGO_PESSOA(42);
  v.SetPESSOA("F");
  v.SetCRT(3);
  v.SetCONSUMIDOR_FINAL("S");
  ASSERT_TRUE(fisco.Insert(v, false));
  v.SetCODIGO_PESSOA(43);
  ASSERT_TRUE(fisco.Insert(v, false));  // another customer, another row

  v.SetPESSOA("J");
  v.SetCNAE("4711-3/02");
  // The holder now has code 43, whose row exists, so the plain insert fails and the upsert after
  // it replaces that row.
  EXPECT_FALSE(fisco.Insert(v, false));
  ASSERT_TRUE(fisco.Insert(v, true));
  // The fixture's count reads CLIENTES, so this test needs its own helper for the other table.
  const auto rows = [&](const std::string& where) {
    return DomainTestEnv::queryInt(env.main(), "select count(*) from FISCO_DESTINATARIO where " + where);
  };
  EXPECT_EQ(rows("1 = 1"), 2);
  EXPECT_EQ(rows("CODIGO_PESSOA = 43 and PESSOA = 'J' and CNAE = '4711-3/02'"), 1);
  // Guards the neighbouring row: customer 42 must keep PESSOA F and a null CNAE.
  EXPECT_EQ(rows("CODIGO_PESSOA = 42 and PESSOA = 'F' and CNAE is null"), 1);

  TOrvDMLFiscoDestinatarioValues read;
  read.SetTIPO_PESSOA("CLI");
  read.SetCODIGO_PESSOA(43);
  ASSERT_TRUE(fisco.Select(read));
  EXPECT_EQ(read.PESSOA(), "J");
  EXPECT_EQ(read.CRT(), 3);
  EXPECT_EQ(read.CONSUMIDOR_FINAL(), "S");
  EXPECT_EQ(read.CNAE(), "4711-3/02");

  ASSERT_TRUE(fisco.Delete(read));
  EXPECT_EQ(rows("1 = 1"), 1);
}

}  // namespace
}  // namespace orv
