// The settings, update-control and audit tables: what their definitions give
// beyond the shape every table class shares.
#include <gtest/gtest.h>

#include <algorithm>

#include "tables/register_tables.h"
#include "tables/system/atualiza.h"
#include "tables/system/atualiza_scripts.h"
#include "tables/system/auditoria.h"
#include "tables/system/auditoria_forms.h"
#include "tables/system/config_impressoras.h"
#include "tables/system/configgeral.h"
#include "tables/system/livre.h"
#include "tables/test_schema.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using test::TableProbe;

using test::SchemaOf;


// These tests reach a database holding just the four tables below; the ones that need none use
// SystemTableClassesTest, a separate name because GoogleTest does not allow TEST and TEST_F in one
// suite.
class SystemTablesTest : public ::testing::Test {
 protected:
  test::TestDatabase db{SchemaOf({"LIVRE", "CONFIGGERAL", "AUDITORIA", "AUDITORIA_FORMS"})};
  test::DefaultParamsScope defaults{db.params()};
};

TEST(SystemTableClassesTest, EveryClassIsRegisteredByItsName) {
  RegisterTableClasses();
  for (const auto* name : {"TOrvSrvDbaLivre", "TOrvSrvDbaConfiggeral", "TOrvSrvDbaConfigImpressoras",
                           "TOrvSrvDbaAtualiza", "TOrvSrvDbaAtualizaScripts", "TOrvSrvDbaAuditoria",
                           "TOrvSrvDbaAuditoriaForms"}) {
    const auto* info = TableClasses().Find(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->definition->className, name);
  }
  EXPECT_NE(dynamic_cast<TOrvSrvDbaLivre*>(TableClasses().Create("TOrvSrvDbaLivre").get()), nullptr);
  EXPECT_EQ(TableClasses().Create("TOrvSrvDbaNenhuma"), nullptr);
}

// The texts are compared character by character, uneven runs of blanks included: three after the
// update's where, four after those of delete and select. The key is CDCONFIGGERAL and CDEMPRESA,
// the first and the last column. Insert takes ten values in column order, while update takes the
// eight others first and the two key values last, so the two need their parameters in a different
// order.
TEST(SystemTableClassesTest, ConfiggeralStatementsAreTheWorkedExample) {
  const TableDef& def = TOrvSrvDbaConfiggeral::Definition();
  EXPECT_EQ(InsertText(def),
            "insert into CONFIGGERAL( CDCONFIGGERAL,CDFORMULARIO,DSCONFIGGERAL,VLINTEGER,VLDOUBLE,VLMONETARIO,VLTIPO,"
            "VLBLOB,TPCONFIGGERAL,CDEMPRESA) values( ?,?,?,?,?,?,?,?,?,?);");
  EXPECT_EQ(UpdateText(def),
            "update CONFIGGERAL set   CDFORMULARIO = ?  ,DSCONFIGGERAL = ?  ,VLINTEGER = ?  ,VLDOUBLE = ?"
            "  ,VLMONETARIO = ?  ,VLTIPO = ?  ,VLBLOB = ?  ,TPCONFIGGERAL = ? where   CDCONFIGGERAL = ?   and CDEMPRESA = ?");
  EXPECT_EQ(DeleteText(def), "delete from CONFIGGERAL where    CDCONFIGGERAL = ?   and CDEMPRESA = ?");
  EXPECT_EQ(SelectText(def),
            "select   CDCONFIGGERAL  ,CDFORMULARIO  ,DSCONFIGGERAL  ,VLINTEGER  ,VLDOUBLE  ,VLMONETARIO  ,VLTIPO"
            "  ,VLBLOB  ,TPCONFIGGERAL  ,CDEMPRESA from CONFIGGERAL where    CDCONFIGGERAL = ?   and CDEMPRESA = ?");
}

// One probe takes the four texts in turn, and each replaces the message before it. The texts show
// no key value, so the tested foreign key leaves its quotes empty, while the validation error
// quotes the column it names. FK_EMPRESA_OUTRA meets no constraint test and falls back to the
// linked-record message with the table's name.
TEST(SystemTableClassesTest, ConfiggeralConstraintMessages) {
  TableProbe p(TOrvSrvDbaConfiggeral::Definition());
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"validation error for column \"CONFIGGERAL\".\"VLTIPO\", value \"*** null ***\" (INTEG_408)",
       "\"VLTIPO\" inválido(a)!"},
      {"violation of PRIMARY or UNIQUE KEY constraint \"PK_CONFIGGERAL\" on table \"CONFIGGERAL\"",
       "Registro já cadastrado(a)!"},
      {"violation of FOREIGN KEY constraint \"FK_FORMULARIO_CONFIGGERAL\" on table \"CONFIGGERAL\"",
       "\"\" não cadastrado(a) e/ou informado(a)!"},
      {"violation of FOREIGN KEY constraint \"FK_EMPRESA_OUTRA\" on table \"CONFIGGERAL\"",
       "CONFIGGERAL. Registro Vinculado(a)."},
  };
  for (const auto& c : cases) {
    p.HandleError(c.text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.text;
  }
}

TEST(SystemTableClassesTest, ConfiggeralOffersItsExtendedColumnsRemotelyAsTextOnly) {
  const auto& methods = TOrvSrvDbaConfiggeral::Definition().remoteMethods;
  EXPECT_EQ(methods.size(), 39u);
  auto has = [&](std::string_view name) {
    return std::any_of(methods.begin(), methods.end(), [&](const RemoteMethod& m) { return m.name == name; });
  };
  EXPECT_TRUE(has("GetVldoubleStr"));
  EXPECT_TRUE(has("SetVlmonetarioStr"));
  // The typed accessors exist in C++, as TypedAccessorsReachTheirColumns uses them; they are just
  // not in the list of remote methods.
  EXPECT_FALSE(has("GetVldouble"));
  EXPECT_FALSE(has("SetVlmonetario"));
  EXPECT_TRUE(has("GetVlblob"));
  EXPECT_TRUE(has("SequenceStr"));
}

TEST(SystemTableClassesTest, TypedAccessorsReachTheirColumns) {
  TOrvSrvDbaConfiggeral c;
  // In text a dot groups thousands and a comma marks the decimals, so this is 1234.5.
  c.SetVldoubleStr("1.234,5");
  EXPECT_EQ(c.GetVldouble(), 1234.5L);
  c.SetVlmonetario(2.25L);
  EXPECT_EQ(c.GetVlmonetarioStr(), "2,250000");
  c.SetDsconfiggeral("  Impressão de etiquetas  ");
  EXPECT_EQ(c.GetDsconfiggeral(), "Impressão de etiquetas");
  c.SetVltipo("ABCD");
  EXPECT_EQ(c.GetVltipo(), "ABCD");  // kept whole: a statement refuses it
  c.SetCdempresaStr("7");
  EXPECT_EQ(c.GetCdempresa(), 7);
  EXPECT_EQ(c.GetCdconfiggeral(), 0);
}

// A new object has company 1 and an empty stream, not a missing one. After an insert with just the
// code set, the column must therefore hold an empty blob, which is why null is ruled out before
// the bytes are compared.
TEST_F(SystemTablesTest, ConfiggeralStartsWithCompanyOneAndAnEmptyStreamThatIsWrittenAsSuch) {
  TOrvSrvDbaConfiggeral c;
  EXPECT_EQ(c.GetCdempresa(), 1);
  EXPECT_EQ(c.GetVlblob(), TStream(""));
  c.SetCdconfiggeral(10);
  ASSERT_TRUE(c.Insert()) << c.GetMensagem();
  test::RawQuery raw(db, "select VLBLOB, CDEMPRESA from CONFIGGERAL where CDCONFIGGERAL = 10");
  ASSERT_TRUE(raw.next());
  EXPECT_FALSE(raw.row().isNull(0));
  EXPECT_EQ(raw.row().getBytes(0), "");
  EXPECT_EQ(raw.row().getInt32(1), 1);
}

TEST_F(SystemTablesTest, SequenceDrawsFromTheTablesGenerator) {
  db.run("SET GENERATOR GEN_CONFIGGERAL TO 41;");
  TOrvSrvDbaConfiggeral c;
  // Zero gives the next number without taking it: 41 + 1 is 42, and the generator stays at 41.
  // Five then moves it by five to 46, and one more makes 47.
  EXPECT_EQ(c.Sequence(0), 42);
  EXPECT_EQ(c.Sequence(5), 46);
  EXPECT_EQ(c.SequenceStr(1), "47");
  EXPECT_EQ(test::QueryInt(db, "select gen_id(GEN_CONFIGGERAL, 0) from rdb$database"), 47);
}

// The same code exists for branches 1 and 2. Setting just the code is enough to find the first,
// because a new object has FILIAL 1 and Select searches with it.
TEST_F(SystemTablesTest, LivreReadsTheSettingOfBranchOneByDefault) {
  db.run("INSERT INTO LIVRE (CODIGO, FILIAL, DESCRICAO, DESCRICAO2) VALUES ('57FAT', 1, 'um', 'texto um');"
         "INSERT INTO LIVRE (CODIGO, FILIAL, DESCRICAO) VALUES ('57FAT', 2, 'dois');");
  TOrvSrvDbaLivre l;
  EXPECT_EQ(l.GetFilial(), 1);
  l.SetCodigo("57FAT");
  ASSERT_TRUE(l.Select(true)) << l.GetMensagem();
  EXPECT_EQ(l.GetDescricao(), "um");
  EXPECT_EQ(l.GetDescricao2(), "texto um");
  EXPECT_EQ(l.GetFilial(), 1);
}

TEST_F(SystemTablesTest, LivreOfAMissingCodeLeavesTheDescriptions) {
  TOrvSrvDbaLivre l;
  l.SetCodigo("71REC");
  EXPECT_FALSE(l.Select(true));
  EXPECT_EQ(l.GetMensagem(), "Registro não encontrado!");
  EXPECT_EQ(l.GetDescricao(), "");
  EXPECT_EQ(l.GetDescricao1(), "");
  EXPECT_EQ(l.GetDescricao2(), "");
  EXPECT_EQ(l.GetDescricao3(), "");
}

// Unlike CONFIGGERAL's blob, the details start with no stream at all, which is stored as null and
// reads as empty text. The object is used twice, and the second insert changes just the code and
// the details. Codes -1 and -2 in descending order put the row without details first.
TEST_F(SystemTablesTest, AuditoriaWithoutDetailsStoresNull) {
  TOrvSrvDbaAuditoria a;
  EXPECT_EQ(a.GetDetalhes(), std::nullopt);
  EXPECT_EQ(a.GetDetalhesStr(), "");
  a.SetCodigo(-1);
  a.SetAcao("Login");
  a.SetFormulario("Orvane Server");
  ASSERT_TRUE(a.Insert()) << a.GetMensagem();
  a.SetCodigo(-2);
  a.SetDetalhesStr("Login efetuado com sucesso!");
  ASSERT_TRUE(a.Insert()) << a.GetMensagem();
  test::RawQuery raw(db, "select DETALHES, FORMULARIO from AUDITORIA order by CODIGO desc");
  ASSERT_TRUE(raw.next());
  EXPECT_TRUE(raw.row().isNull(0));
  EXPECT_EQ(raw.row().getString(1), "Orvane Server");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getString(0), "Login efetuado com sucesso!");
}

// The definition has no primary key, so there is nothing to pick a row by: update, delete and
// select are refused, and the row put in by plain SQL is still there at the end.
TEST_F(SystemTablesTest, AuditoriaIsWrittenByInsertAlone) {
  db.run("INSERT INTO AUDITORIA (CODIGO, ACAO) VALUES (1, 'Login');");
  TOrvSrvDbaAuditoria a;
  a.SetCodigo(1);
  const std::string refused = "Operação não permitida: a tabela AUDITORIA não possui chave primária.";
  EXPECT_FALSE(a.Update());
  EXPECT_EQ(a.GetMensagem(), refused);
  EXPECT_FALSE(a.Delete());
  EXPECT_FALSE(a.Select(true));
  EXPECT_EQ(a.GetMensagem(), refused);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from AUDITORIA where ACAO = 'Login'"), 1);
}

TEST_F(SystemTablesTest, AuditoriaFormsKeepsEachFormOnce) {
  TOrvSrvDbaAuditoriaForms f;
  f.SetFormulario("Cadastro de Clientes");
  ASSERT_TRUE(f.Insert());
  EXPECT_FALSE(f.Insert());
  EXPECT_EQ(f.GetMensagem(), "Registro já cadastrado(a)!");
  // Default resets the object, so the form name, the whole key of this table, is set again. The
  // update is refused because no column is left to set; the row itself stays, as the select and
  // the delete after it show.
  f.Default();
  f.SetFormulario("Cadastro de Clientes");
  EXPECT_FALSE(f.Update());
  EXPECT_EQ(f.GetMensagem(),
            "Operação não permitida: todas as colunas da tabela AUDITORIA_FORMS fazem parte da chave primária.");
  EXPECT_TRUE(f.Select(false));
  EXPECT_TRUE(f.Delete());
  EXPECT_FALSE(f.Select(false));
}

TEST(SystemTableClassesTest, FormNumbers) {
  const struct {
    const TableDef& def;
    std::int32_t form;
  } cases[] = {{TOrvSrvDbaLivre::Definition(), 317},         {TOrvSrvDbaConfiggeral::Definition(), 213},
               {TOrvSrvDbaConfigImpressoras::Definition(), 209}, {TOrvSrvDbaAtualiza::Definition(), 136},
               {TOrvSrvDbaAtualizaScripts::Definition(), 223},   {TOrvSrvDbaAuditoria::Definition(), 137},
               {TOrvSrvDbaAuditoriaForms::Definition(), 277}};
  // The form number is read through a probe built on the definition, so these checks need neither
  // the registry nor a database.
  for (const auto& c : cases) EXPECT_EQ(TableProbe(c.def).form(), c.form) << c.def.table;
}

}  // namespace
}  // namespace orv
