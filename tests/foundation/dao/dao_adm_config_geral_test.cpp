/*
 * Checks how settings are read from table LIVRE and how its rows are stored. A row is found by
 * CODIGO and FILIAL, and a position from 1 to 4 picks one of its four description columns. The
 * same rows are read through TOrvDAOAdmConfigGeral, through the Cfg functions and through the
 * named settings of TORVCfgAdm, which must agree except on the default for a missing number.
 * TOrvDMLLivre writes, and its result is also read back through CfgValue. Expected values come
 * from the inserts in the script.
 */
#include "dao_adm_config_geral.h"

#include <gtest/gtest.h>

#include "database_manager.h"
#include "dml_livre.h"
#include "domain_test_env.h"
#include "fixture_tables.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

// The blanks in values such as ' 12 ' and ' S ' matter, because the readers are expected to trim
// them. The values 's' and 'SIM' are near misses for yes, and code 508FAT mixes a duplicate, an
// empty text and a null for the list test. Changing a row here changes expected values in several
// tests.
const std::string kScript = ddl::Script({ddl::kLivre, ddl::kCfgEmailsFilial, ddl::kDocumentosBase}) + R"(
insert into LIVRE (CODIGO, FILIAL, DESCRICAO, DESCRICAO1, DESCRICAO2, DESCRICAO3) values ('57FAT', 1, ' 12 ', 'dois', ' S ', 'Q');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('57FAT', 2, 'doze');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('001SRP', 1, ' S ');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('002SRP', 1, 's');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('003SRP', 1, 'SIM');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('194FAT', 1, 'CANCELADO');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO2) values ('2EMA', 1, '<p>Olá</p>');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('508FAT', 1, 'A');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('508FAT', 2, ' A');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('508FAT', 3, 'B');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('508FAT', 4, '');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('508FAT', 5, null);
insert into DOCUMENTOS_BASE (DOCBAS_ID, DOCBAS_CONTEUDO) values (50, x'EFBBBF3C703E4F6CC3A13C2F703E');
insert into DOCUMENTOS_BASE (DOCBAS_ID, DOCBAS_CONTEUDO) values (51, 'de um usuario');
insert into DOCUMENTOS_BASE (DOCBAS_ID, DOCBAS_CONTEUDO) values (52, x'4F6CE1');
insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL, DOCBAS_ID) values (1, 2, -1, 10, 50);
insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL, DOCBAS_ID) values (1, 3, 7, 10, 51);
insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL, DOCBAS_ID) values (2, 2, -1, 10, 52);
)";

// The environment is a member, so each test gets one built from the script.
class CfgTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kScript, false};
};

TEST_F(CfgTest, ValuesByCodePositionAndBranch) {
  TOrvDAOAdmConfigGeral dao;
  struct Case {
    const char* code;
    int position;
    std::int64_t branch;
    const char* value;
  };
  // Positions outside 1 to 4, unknown codes and branches without a row all give empty text, and
  // blanks around the code are ignored. The last branch is 2^32 + 1, whose low 32 bits are 1, so
  // narrowing it would wrongly find "12".
  const Case cases[] = {
      {"57FAT", 1, 1, "12"},   {"57FAT", 2, 1, "dois"}, {"57FAT", 3, 1, "S"}, {"57FAT", 4, 1, "Q"},
      {"57FAT", 0, 1, ""},     {"57FAT", 5, 1, ""},     {" 57FAT ", 1, 1, "12"},
      {"57FAT", 1, 2, "doze"}, {"57FAT", 1, 3, ""},     {"99XYZ", 1, 1, ""},
      {"57FAT", 1, 0x100000001LL, ""},  // a branch beyond 32 bits is not branch 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.position) + " " + std::to_string(c.branch));
    EXPECT_EQ(dao.Select(c.code, c.position, c.branch), c.value);
    EXPECT_EQ(CfgValue(c.code, c.position, c.branch), c.value);
  }
}

TEST_F(CfgTest, NumbersAndYesNoHaveTheirDefaults) {
  TOrvDAOAdmConfigGeral dao;
  EXPECT_EQ(dao.SelectInt("57FAT", 1, 1), 12);
  EXPECT_EQ(CfgValueInt("57FAT", 1, 1), 12);
  EXPECT_EQ(TORVCfgAdm::DiasPrazoEntregaPedido(1), 12);
  // Branch 2 holds "doze" and branch 3 has no row. SelectInt gives 0 for both, which a caller
  // cannot tell from a stored 0, while CfgValueInt and the named setting give -1.
  for (std::int64_t branch : {2, 3}) {  // not a number, no row
    EXPECT_EQ(dao.SelectInt("57FAT", 1, branch), 0);
    EXPECT_EQ(CfgValueInt("57FAT", 1, branch), -1);
    EXPECT_EQ(TORVCfgAdm::DiasPrazoEntregaPedido(branch), -1);
  }

  EXPECT_TRUE(dao.SelectBol("001SRP", 1, 1));
  EXPECT_TRUE(CfgFlag("001SRP", 1));
  EXPECT_TRUE(TORVCfgAdm::EnvioPedidoEmail(1));          // " S "
  // Position 1 is DESCRICAO without a digit, so position 3 is DESCRICAO2, where branch 1 of 57FAT
  // holds ' S '.
  EXPECT_TRUE(TORVCfgAdm::GerenciarDataEntrega(1));      // position 3
  EXPECT_FALSE(TORVCfgAdm::RomaneioPedidoFoto(1));       // "s"
  EXPECT_FALSE(TORVCfgAdm::ValidaProdutoFilialUsuario(1));  // "SIM"
  EXPECT_FALSE(TORVCfgAdm::ProdutoEnviarSaldoEstoque(1));   // no row
  EXPECT_FALSE(TORVCfgAdm::PedidoAlteraValorUnitario(1));
  EXPECT_FALSE(TORVCfgAdm::EnvioPedidoEmail(2));
  // The row exists, but its DESCRICAO1 was never filled, and a null counts as no.
  EXPECT_FALSE(CfgValueBol("001SRP", 2, 1));

  EXPECT_EQ(TORVCfgAdm::ClassificaOrcamCancel(1), "CANCELADO");
  EXPECT_EQ(TORVCfgAdm::EmailPadraoORC(1), "<p>Olá</p>");
  EXPECT_EQ(TORVCfgAdm::PrefixoCodProduto(3), "B");
  EXPECT_EQ(TORVCfgAdm::ClassificaOrcamCancel(2), "");
}

// Values are trimmed before duplicates are dropped, so 'A' and ' A' count once, and the empty and
// null ones are left out. The order of A and B is not fixed, hence the two accepted results. Only
// the first position is listed: "dois" does not appear for 57FAT.
TEST_F(CfgTest, ListAllGivesTheDistinctValuesOverTheBranches) {
  TOrvDAOAdmConfigGeral dao;
  const std::string list = dao.CfgListAll("508FAT");
  EXPECT_TRUE(list == "A,B" || list == "B,A") << list;
  EXPECT_EQ(CfgList("508FAT"), list);
  EXPECT_EQ(CfgList("57FAT"), "12,doze");
  EXPECT_EQ(CfgList("99XYZ"), "");
  EXPECT_EQ(CfgList("X' or '1' = '1"), "");
}

// The arguments after the connection are branch and mail origin. They find the CFGEMAILSFILIAL row
// whose IDUSUARIO is -1, and its DOCBAS_ID leads to the text in DOCUMENTOS_BASE: branch 1 with
// origin 2 gives document 50. A byte that is not valid UTF-8 comes out as U+FFFD instead of
// failing the read.
TEST_F(CfgTest, TheBaseDocumentOfABranchsEmailsNotBoundToAUser) {
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  EXPECT_EQ(TORVCfgAdm::DocBasMail(*conn, 1, 2), "<p>Olá</p>");  // the byte-order mark is dropped
  EXPECT_EQ(TORVCfgAdm::DocBasMail(*conn, 1, 3), "");            // bound to user 7 only
  EXPECT_EQ(TORVCfgAdm::DocBasMail(*conn, 1, 1), "");
  EXPECT_EQ(TORVCfgAdm::DocBasMail(*conn, 2, 2), "Ol\uFFFD");     // not UTF-8
}

TEST_F(CfgTest, TheWriteClassStoresReadsAndRemovesOneRow) {
  TOrvDMLLivre dml;
  TOrvDMLLivreValues v;
  v.SetCODIGO(" 123456789012345678901234 ");
  // The cut comes before the trim: the leading blank takes one of the 20 places, so 19 digits are
  // left. Trimming first would keep 20.
  EXPECT_EQ(v.CODIGO(), "1234567890123456789");  // 20 characters, then trimmed
  v.SetCODIGO("10TST");
  v.SetFILIAL(7);
  v.SetFORM("FRMX");
  v.SetEMP(3);
  v.SetDESCRICAO("it's");
  // Longer than the 1400 characters read back below. Like the four-letter FORM, which returns as
  // three letters, it is shortened and the insert still succeeds.
  v.SetDESCRICAO2(std::string(1500, 'x'));
  v.SetDESCRICAO3("SIM");
  ASSERT_TRUE(dml.Insert(v, false));
  // With false the call is a plain insert, and a duplicate key is reported by the result, not by
  // an exception.
  EXPECT_FALSE(dml.Insert(v, false));  // the key exists
  v.SetDESCRICAO1("um");
  ASSERT_TRUE(dml.Insert(v, true));    // update or insert, matching the key

  // Select takes its key from the holder, so CODIGO and FILIAL are set first and the other fields
  // are filled from the row.
  TOrvDMLLivreValues read;
  read.SetCODIGO("10TST");
  read.SetFILIAL(7);
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(read.FORM(), "FRM");
  EXPECT_EQ(read.EMP(), 3);
  EXPECT_EQ(read.DESCRICAO(), "it's");
  EXPECT_EQ(read.DESCRICAO1(), "um");
  EXPECT_EQ(read.DESCRICAO2(), std::string(1400, 'x'));
  EXPECT_EQ(read.DESCRICAO3(), "SIM");

  v.SetDESCRICAO("novo");
  ASSERT_TRUE(dml.Update(v));
  // This reads through another class, so the update must be visible outside the object that made
  // it.
  EXPECT_EQ(CfgValue("10TST", 1, 7), "novo");
  ASSERT_TRUE(dml.Delete(v));
  // The result must be checked before the holder is used: after a failed Select it still carries
  // the values of the deleted row.
  EXPECT_FALSE(dml.Select(read));
  EXPECT_EQ(dml.MessageResult(), "Registro Não Encontrado!");
  EXPECT_EQ(read.DESCRICAO(), "it's");  // the holder keeps what it had
}

}  // namespace
}  // namespace orv
