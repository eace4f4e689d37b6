// The branch table and the registry tables: what their definitions give beyond
// the shape every table class shares.
#include <gtest/gtest.h>

#include "tables/register_tables.h"
#include "tables/system/filial.h"
#include "tables/system/mensagem.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

// No database is involved: the object is read as constructed. The last stream starts out empty,
// which is a value and differs from std::nullopt, the result for a NULL blob.
TEST(BranchTableClassTest, NewBranchIssuesNoInvoicesAndIsOfRegimeThree) {
  TOrvSrvDbaFilial f;
  EXPECT_EQ(f.GetNfe(), "N");
  EXPECT_EQ(f.GetCrt(), 3);
  EXPECT_EQ(f.GetCrtStr(), "3");
  EXPECT_EQ(f.GetNfsePathXml(), "");
  EXPECT_EQ(f.GetReservfiscoSt(), TStream(""));
}

// Last means last in the definition's list of constraint tests, not last in the text: the CHECK
// message wins both in "check; pk" and in "fk; check". A text naming none of them comes back
// upper-cased.
TEST(BranchTableClassTest, TheLastConstraintNamedWins) {
  test::TableProbe p(TOrvSrvDbaFilial::Definition());
  const std::string pk = "violation of PRIMARY or UNIQUE KEY constraint \"FILIALPRIMARYKEY1\" on table \"FILIAL\"";
  const std::string fk = "violation of FOREIGN KEY constraint \"FK_PLANCMODEL_FILIAL\" on table \"FILIAL\"";
  const std::string check = "Operation violates CHECK constraint INTEG_754 on view or table FILIAL";
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {pk, "Registro já cadastrado(a)!"},
      {fk, "\"\" não cadastrado(a) e/ou informado(a)!"},
      {pk + "; " + fk, "\"\" não cadastrado(a) e/ou informado(a)!"},
      {check, "\"\" inválido(a)!"},
      {check + "; " + pk, "\"\" inválido(a)!"},
      {fk + "; " + check, "\"\" inválido(a)!"},
      {"lock conflict on no wait transaction", "LOCK CONFLICT ON NO WAIT TRANSACTION"},
  };
  for (const auto& c : cases) {
    p.HandleError(c.text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.text;
  }
}

// The setter trims but does not check the length: " SPX " is kept as "SPX" although the column
// takes 2 characters, and it is Insert that refuses it.
TEST(BranchTableClassTest, TextsAreTrimmedAndKeptWhole) {
  TOrvSrvDbaFilial f;
  f.SetUf(" SPX ");
  EXPECT_EQ(f.GetUf(), "SPX");
  EXPECT_FALSE(f.Insert());  // refused before any statement
  EXPECT_EQ(f.GetMensagem(), "UF: o texto tem 3 caracteres, a coluna guarda no máximo 2");
  // UF has to fit again, or the next refusal could name it instead of the longer text.
  f.SetUf("SP");
  f.SetNfseWebservProducao(std::string(250, 'w'));
  EXPECT_EQ(f.GetNfseWebservProducao(), std::string(250, 'w'));
  EXPECT_FALSE(f.Insert());
  EXPECT_EQ(f.GetMensagem().rfind("NFSE_WEBSERV_PRODUCAO: ", 0), 0u) << f.GetMensagem();
}

class BranchRegistryTablesTest : public ::testing::Test {
 protected:
  // Declared before the scope, which needs its params() when constructed; destruction runs the
  // other way round, so the scope ends before the database is dropped.
  test::TestDatabase db{test::SchemaOf({"FILIAL", "MENSAGEM", "TERMINAL", "RELATORIOS", "TIPOS", "USU_CORP"})};
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(BranchRegistryTablesTest, BranchTextBlobsComeBackAsTextOrNoStream) {
  // Plain SQL puts the blanks in, past the class's own setters, so what is tested is the reading:
  // three spaces and a NULL both give no stream.
  db.run("INSERT INTO FILIAL (CODIGO, ADICIONAIS_ISSQN, RESERVFISCO_ST, LOGO_NFE)"
         " VALUES (4, '   ', 'Substituição tributária', 'logo');");
  TOrvSrvDbaFilial f;
  f.SetCodigo(4);
  ASSERT_TRUE(f.Select(true)) << f.GetMensagem();
  EXPECT_EQ(f.GetAdicionaisIssqn(), std::nullopt);
  EXPECT_EQ(f.GetReservfiscoStStr(), "Substituição tributária");
  EXPECT_EQ(f.GetAdicionaisSimples(), std::nullopt);  // NULL
  EXPECT_EQ(f.GetLogoNfe(), TStream("logo"));
}

TEST_F(BranchRegistryTablesTest, AMessageTextComesBackWhole) {
  // The repeated text is 18 bytes in UTF-8, so the loop stops after 5556 rounds at 100008 bytes.
  // The space put in front and the last one are trimmed, which leaves 100007 to compare below.
  std::string comment;
  while (comment.size() < 100000) comment += "Reunião às 14h; ";
  TOrvSrvDbaMensagem m;
  m.SetCodigo(1);
  m.SetAssunto(std::string(120, 'a'));
  m.SetComentario(" " + comment);
  EXPECT_FALSE(m.Insert());  // a subject longer than its column is never cut
  m.SetAssunto(std::string(100, 'a'));
  ASSERT_TRUE(m.Insert()) << m.GetMensagem();

  TOrvSrvDbaMensagem r;
  r.SetCodigo(1);
  ASSERT_TRUE(r.Select(true)) << r.GetMensagem();
  EXPECT_EQ(r.GetAssunto(), std::string(100, 'a'));
  EXPECT_EQ(r.GetComentario(), comment.substr(0, comment.size() - 1));
}

// A text key is trimmed before it is bound: a padded code reaches the row of
// the bare code; a longer code with the same start is refused, never taken
// for it.
TEST_F(BranchRegistryTablesTest, TextKeysAreTrimmedAndNeverCut) {
  const struct {
    const char* className;
    const char* table;
    std::size_t width;
  } cases[] = {{"TOrvSrvDbaTerminal", "TERMINAL", 100},
               {"TOrvSrvDbaRelatorios", "RELATORIOS", 21},
               {"TOrvSrvDbaTipos", "TIPOS", 10},
               {"TOrvSrvDbaUsuCorp", "USU_CORP", 50}};
  RegisterTableClasses();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // Exactly the column's width: for TIPOS 1 + 8 + 1 = 10 characters, and 14 with the padding, so
    // Insert can succeed only if the trim comes before the length check. The closing Z would show
    // a cut.
    const std::string code = "C" + std::string(c.width - 2, 'x') + "Z";
    auto t = TableClasses().Create(c.className);
    ASSERT_EQ(t->definition().keys.size(), 1u);
    const std::size_t key = t->definition().keys[0];
    t->setTextAt(key, "  " + code + "  ");
    ASSERT_TRUE(t->Insert()) << t->GetMensagem();
    test::RawQuery raw(db, std::string("select CODIGO from ") + c.table);
    ASSERT_TRUE(raw.next());
    EXPECT_EQ(raw.row().getString(0), code);

    auto other = TableClasses().Create(c.className);
    // Cut to the column's width this would be the stored code, and Delete would remove that row.
    // The Select further down finds it still there.
    other->setTextAt(key, code + "-longer");
    EXPECT_FALSE(other->Select(false));
    EXPECT_FALSE(other->Delete());
    EXPECT_EQ(other->GetMensagem().rfind("CODIGO: o texto tem ", 0), 0u) << other->GetMensagem();
    other->setTextAt(key, "  " + code);
    EXPECT_TRUE(other->Select(false)) << other->GetMensagem();
    EXPECT_FALSE(other->Insert());
    EXPECT_EQ(other->GetMensagem(), "Registro já cadastrado(a)!");
  }
}

}  // namespace
}  // namespace orv
