// The user and rights tables and the mail account and mail-log tables: what
// their definitions give beyond the shape every table class shares.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "tables/register_tables.h"
#include "tables/system/cfgemailsfilial.h"
#include "tables/system/emails.h"
#include "tables/system/usuario_filial.h"
#include "tables/system/usuarios.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;


TEST(UserMailTableClassesTest, NewObjectsHoldTheirDefaults) {
  TOrvSrvDbaUsuarios u;
  EXPECT_EQ(u.GetTrocaUsuario(), "N");
  EXPECT_EQ(u.GetEmail(), "");
  EXPECT_EQ(u.GetTabelas(), TStream(""));
  EXPECT_EQ(u.GetCodigo(), 0);

  TOrvSrvDbaUsuarioFilial f;
  EXPECT_EQ(f.GetEmitirEcf(), "S");
  EXPECT_EQ(f.GetEmitirNf(), "S");

  TOrvSrvDbaCfgemailsfilial c;
  // The user is set to 7 first so that the -1 expected below can only come from Default() writing
  // the field again. That -1 is a real key value, not a blank: links stored with IDUSUARIO -1 are
  // the ones found when no user is given, while the other three ids go back to 0.
  c.SetIdusuario(7);
  c.Default();
  EXPECT_EQ(c.GetIdusuario(), -1);
  EXPECT_EQ(c.GetIdfilial(), 0);
  EXPECT_EQ(c.GetIdorigem(), 0);
  EXPECT_EQ(c.GetIdemail(), 0);
}

// The ERP keeps the user's password, the SMTP password, the branch's NFC-e
// security code and the Magento API key in clear; the Magento units' own
// tables have no switch in the server container.
TEST(UserMailTableClassesTest, OnlyTheClassesHoldingSecretsOrWithoutASwitchAreKeptFromRemoteClients) {
  // The loop below goes over the registered classes, so registration has to come first; over an
  // empty registry it would pass without checking anything.
  RegisterTableClasses();
  const std::set<std::string_view> kept = {
      "TOrvSrvDbaUsuarios",          "TOrvSrvDbaCfgemails",
      "TOrvSrvDbaFilialCsc",         "TOrvSrvDbaMagentoService",
      "TOrvSrvDbaMagentoLogs",       "TOrvSrvDbaProdutoEcommerce",
      "TOrvSrvDbaMagentoAtributos",  "TOrvSrvDbaProdutoIntegracaoGrade",
      "TOrvSrvDbaProdutoEcommerceImagens", "TOrvSrvDbaMagentoImagens",
      "TOrvSrvDbaMagentoProdutos",   "TOrvSrvDbaIntegracaoCategories",
      "TOrvSrvDbaIntegracaoProdutoCategory"};
  // The equality works both ways: a listed class must have remote false and an unlisted one must
  // have it true. A new table class that is kept from remote clients therefore has to be added to
  // the set as well.
  for (const auto& info : TableClasses().All())
    EXPECT_EQ(info.definition->remote, !kept.contains(info.definition->className)) << info.definition->className;
}

TEST(UserMailTableClassesTest, AnErrorNamingTheRecipientsKeyMatchesTheMailLogsKey) {
  // No database is needed, as the error text is handed straight to the handler. It names
  // PK_EMAILS_PARA on EMAILS_PARA, yet the EMAILS definition answers with its duplicate-record
  // message.
  test::TableProbe p(TOrvSrvDbaEmails::Definition());
  p.HandleError("violation of PRIMARY or UNIQUE KEY constraint \"PK_EMAILS_PARA\" on table \"EMAILS_PARA\"\n"
                "-Problematic key value is (\"EMAIL_PARA\" = 1)");
  EXPECT_EQ(p.GetMensagem(), "Registro já cadastrado(a)!");
}

// The tables with the foreign keys their constraint tests name.
constexpr std::string_view kUserMailTablesForeignKeys =
    "ALTER TABLE USUARIO_FILIAL ADD CONSTRAINT FK_USUARIOS_USUARIO_FILIAL"
    " FOREIGN KEY (CODIGO_USUARIO) REFERENCES USUARIOS (CODIGO);"
    "ALTER TABLE USUARIO_FILIAL ADD CONSTRAINT FK_FILIAL_USUARIO_FILIAL"
    " FOREIGN KEY (CODIGO_FILIAL) REFERENCES FILIAL (CODIGO);"
    "ALTER TABLE EMAILS ADD CONSTRAINT FK_EMAILS_CFGEMAILS"
    " FOREIGN KEY (ENVIADO_DE) REFERENCES CFGEMAILS (IDEMAIL);";

class UserMailTablesTest : public ::testing::Test {
 protected:
  // The foreign keys are appended after the schema because ALTER TABLE needs both tables to exist.
  test::TestDatabase db{
      test::SchemaOf({"FILIAL", "USUARIOS", "USUARIO_FILIAL", "CFGEMAILS", "CFGEMAILSFILIAL", "EMAILS"}) +
      std::string(kUserMailTablesForeignKeys)};
  // Declared after db because it is built from db.params(); members are destroyed in reverse
  // order, so it also goes away before the database does.
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(UserMailTablesTest, UsuariosReadsThePriceTablesAsStoredBytes) {
  db.run("INSERT INTO USUARIOS (CODIGO, NOME, TABELAS, VENDEDOR) VALUES (3, 'Ana', '1;2;Promoção', 12);");
  TOrvSrvDbaUsuarios u;
  u.SetCodigo(3);
  ASSERT_TRUE(u.Select(true)) << u.GetMensagem();
  // One byte per letter, as in Latin-1: ç is E7 and ã is E3. The string getter below gives the
  // same value back as readable text.
  EXPECT_EQ(u.GetTabelas(), TStream("1;2;Promo\xe7\xe3o"));
  EXPECT_EQ(u.GetTabelasStr(), "1;2;Promoção");
  EXPECT_EQ(u.GetVendedor(), 12);
}

TEST_F(UserMailTablesTest, ABranchThatDoesNotExistIsNamedByTheForeignKeyMessage) {
  // The user exists, so the missing branch 9 is the only key that can fail.
  db.run("INSERT INTO USUARIOS (CODIGO) VALUES (1);");
  TOrvSrvDbaUsuarioFilial f;
  f.SetCodigoUsuario(1);
  f.SetCodigoFilial(9);
  EXPECT_FALSE(f.Insert());
  EXPECT_EQ(f.GetMensagem(), test::ForeignOf("CODIGO_FILIAL"));

  db.run("INSERT INTO FILIAL (CODIGO) VALUES (9);");
  // The same object is inserted again, its keys still set after the refusal. EMITIR_ECF and
  // EMITIR_NF were never assigned, so the 'S' values counted below come from the object's
  // defaults.
  EXPECT_TRUE(f.Insert()) << f.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from USUARIO_FILIAL where EMITIR_ECF = 'S' and EMITIR_NF = 'S'"), 1);
}

TEST_F(UserMailTablesTest, AMailLoggedForAnUnknownAccountIsRefused) {
  TOrvSrvDbaEmails e;
  e.SetEmail(1);
  // CFGEMAILS is empty here, so account 4 has no row to refer to.
  e.SetEnviadoDe(4);
  e.SetTextoStr("Prezado cliente");
  EXPECT_FALSE(e.Insert());
  EXPECT_EQ(e.GetMensagem(), test::ForeignOf("ENVIADO_DE"));
  EXPECT_EQ(test::QueryInt(db, "select count(*) from EMAILS"), 0);
}

TEST_F(UserMailTablesTest, ABranchAndOriginAloneFindTheLinkForEveryUser) {
  // Both links share branch 1 and origin 2 and differ only by user. The link of user 5 goes in
  // first, so a lookup that ignored the user could return 11 instead of 10.
  db.run("INSERT INTO CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL) VALUES (1, 2, 5, 11);"
         "INSERT INTO CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL) VALUES (1, 2, -1, 10);");
  TOrvSrvDbaCfgemailsfilial c;
  c.SetIdfilial(1);
  c.SetIdorigem(2);
  // IDUSUARIO was not set, so the key is (1, 2, -1) and finds account 10; with user 5 set below,
  // the same object finds account 11.
  ASSERT_TRUE(c.Select(true)) << c.GetMensagem();
  EXPECT_EQ(c.GetIdemail(), 10);
  c.SetIdusuario(5);
  ASSERT_TRUE(c.Select(true)) << c.GetMensagem();
  EXPECT_EQ(c.GetIdemail(), 11);
}

}  // namespace
}  // namespace orv
