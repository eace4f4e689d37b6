// The HR and occupational-health tables: what their definitions give beyond
// the shape every table class shares.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tables/hr/departamento.h"
#include "tables/hr/funcionario.h"
#include "tables/hr/itens_atend_med_trab.h"
#include "tables/hr/obras.h"
#include "tables/hr/obras_financeiro.h"
#include "tables/hr/obras_funcionarios.h"
#include "tables/hr/obras_produtos.h"
#include "tables/hr/rhfp_prov_desc.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using HrTablesProbe = test::TableProbe;
using test::SchemaOf;


// Checks the personnel and works-site table classes in two ways. The plain tests need no database:
// they read a class's static definition for its statement texts and constraint messages, or set a
// field and get it back on a fresh object. The fixture tests run against a database built from the
// schemas of three tables, where an object's key fields are set first and Insert, Select or Delete
// then acts on the row they name. After a failed call, the object holds the reason in its message.
const char* const kFuncionarioColumns[] = {
    "CODIGO",   "NOME",         "CODIGO_CLIENTE", "CODIGO_FILIAL",  "DATA_ADMISSAO", "DATA_DEMISSAO", "FUNCAO",
    "NASCIMENTO", "ESTADO_CIVIL", "NUMERO_FILHOS", "DDD_FONE",      "TELEFONE",      "DDD_CELU",      "CELULAR",
    "ENDERECO", "NUMERO",       "BAIRRO",         "CIDADE",         "UF",            "CEP",           "SETOR",
    "CPF",      "RG",           "TITULO_ELEITOR", "MATRICULA",      "CTPS",          "PIS_PASEP",     "ULTIMO_EXAME",
    "PROXIMO_EXAME", "PERSONAL", "SALARIO"};

// The array above is the reference order: the expected statements are built from it, so moving a
// column in the definition or in the array alone makes the texts differ.
TEST(HrTableClassesTest, FuncionarioBindsItsThirtyOneColumnsInOrder) {
  ASSERT_EQ(std::size(kFuncionarioColumns), 31u);
  std::string insert = "insert into FUNCIONARIO(", values = " values(";
  std::string update = "update FUNCIONARIO set";
  for (std::size_t i = 0; i < 31; ++i) {
    insert += std::string(i ? "," : " ") + kFuncionarioColumns[i];
    values += i ? ",?" : " ?";
    // Index 0, CODIGO, is skipped because it is the key and appears only in the where clause. The
    // text therefore starts "set   NOME = ?  ,CODIGO_CLIENTE = ?", with three spaces before the
    // first column and two spaces and a comma before the later ones.
    if (i) update += std::string(i > 1 ? "  ," : "   ") + kFuncionarioColumns[i] + " = ?";
  }
  EXPECT_EQ(InsertText(TOrvSrvDbaFuncionario::Definition()), insert + ")" + values + ");");
  EXPECT_EQ(UpdateText(TOrvSrvDbaFuncionario::Definition()), update + " where   CODIGO = ?");
}

TEST(HrTableClassesTest, ValuesAsTheirKindsHoldThem) {
  // Each lambda builds its own object, so no case sees a value left by another.
  const struct {
    const char* column;
    std::function<std::string(const std::string&)> roundTrip;
    std::string given;
    std::string kept;
  } cases[] = {
      {"DEPARTAMENTO.CODIGO", [](auto& v) { TOrvSrvDbaDepartamento t; t.SetCodigo(v); return t.GetCodigo(); },
       "  ABC  ", "AB"},
      {"FUNCIONARIO.UF", [](auto& v) { TOrvSrvDbaFuncionario t; t.SetUf(v); return t.GetUf(); }, " SP ", "SP"},
      {"FUNCIONARIO.UF long", [](auto& v) { TOrvSrvDbaFuncionario t; t.SetUf(v); return t.GetUf(); }, "SPX", "SP"},
      {"OBRAS_PRODUTOS.TIPO", [](auto& v) { TOrvSrvDbaObrasProdutos t; t.SetTipoStr(v); return t.GetTipoStr(); },
       "-5", "-5"},
      {"OBRAS_PRODUTOS.TIPO out of range",
       [](auto& v) { TOrvSrvDbaObrasProdutos t; t.SetTipoStr(v); return t.GetTipoStr(); }, "32768", test::kRefused},
      {"OBRAS.TIPOPESSOA", [](auto& v) { TOrvSrvDbaObras t; t.SetTipopessoa(v); return t.GetTipopessoa(); },
       " FISX ", "FIS"},
  };
  // The kept text is not compared directly: KeptWhole derives the expected value from both the
  // given and the kept text. In the out-of-range case, 32768 is one more than a signed 16-bit
  // integer can hold.
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), test::KeptWhole(c.given, c.kept)) << c.column;
}

TEST(HrTableClassesTest, DefaultsOtherThanZeroOrEmpty) {
  TOrvSrvDbaObras o;
  EXPECT_EQ(o.GetTabela(), 1);
  // An empty stream is a value of its own, distinct from having no stream at all.
  EXPECT_EQ(o.GetObs(), TStream(""));
  TOrvSrvDbaItensAtendMedTrab i;
  EXPECT_EQ(i.GetQuantidadeStr(), "1");
  EXPECT_EQ(i.GetExame(), "N");
  EXPECT_EQ(i.GetConsiderado(), "A");
  EXPECT_EQ(i.GetTrabalhoemStr(), "0");
}

// Each case: an error text naming some of a table's constraints and the
// message the last matching test leaves.
TEST(HrTableClassesTest, ConstraintTestsResolveInTheirOrder) {
  // The order of the names in a case does not decide the result. CK_OBRAS_TIPOPESSOA is listed
  // first and still wins over the foreign key, while for OBRAS_FINANCEIRO one foreign key
  // overrides the primary key and the other does not. Reordering the tests in a definition can
  // thus change the message shown to the user.
  test::ExpectConstraintMessages({
      {TOrvSrvDbaFuncionario::Definition(), {"FUNCIONARIO_CODIGO", "FK_FUNCIONARIO_FUNCAO"}, kForeign},
      {TOrvSrvDbaFuncionario::Definition(), {"FUNCIONARIO_CODIGO"}, kPrimary},
      {TOrvSrvDbaObras::Definition(), {"CK_OBRAS_TIPOPESSOA", "FK_OBRAS_TABELA"}, kCheck},
      {TOrvSrvDbaObras::Definition(), {"FK_OBRAS_CONDPGTO"}, kForeign},
      {TOrvSrvDbaObrasFinanceiro::Definition(), {"PK_OBRAS_FINANCEIRO", "FK_OBRAS_FINANCEIRO_FINANCEIRO"}, kForeign},
      {TOrvSrvDbaObrasFinanceiro::Definition(), {"PK_OBRAS_FINANCEIRO", "FK_OBRAS_FINANCEIRO_OBRAS"}, kPrimary},
      {TOrvSrvDbaObrasFuncionarios::Definition(), {"FK_OBRAS_FUNCIONARIOS_FUNCIONAR", "PK_OBRAS_FUNCIONARIOS"},
       kPrimary},
      {TOrvSrvDbaRhfpProvDesc::Definition(), {"CK_RHFP_PROV_DESC"}, kCheck},
  });
}

class HrTablesTest : public ::testing::Test {
 protected:
  // Must stay declared before the defaults, which are built from its parameters and are destroyed
  // before it.
  test::TestDatabase db{SchemaOf({"DEPARTAMENTO", "FUNCIONARIO", "OBRAS_FUNCIONARIOS"})};
  test::DefaultParamsScope defaults{db.params()};
};

// A text key is trimmed; one longer than its column names no row, never the
// row of its start.
TEST_F(HrTablesTest, DepartamentoIsAddressedByItsTrimmedTextKey) {
  db.run("INSERT INTO DEPARTAMENTO (CODIGO, DESCRICAO) VALUES ('AB', 'Compras');"
         "INSERT INTO DEPARTAMENTO (CODIGO, DESCRICAO) VALUES ('BC', 'Vendas');");
  TOrvSrvDbaDepartamento d;
  // Trimming leaves "ABC". If it were then cut to "AB", the Select would find Compras and the
  // Delete would remove that row.
  d.SetCodigo("  ABC  ");
  EXPECT_FALSE(d.Select(true));
  EXPECT_FALSE(d.Delete());
  d.SetCodigo("  AB  ");
  ASSERT_TRUE(d.Select(true)) << d.GetMensagem();
  EXPECT_EQ(d.GetDescricao(), "Compras");
  ASSERT_TRUE(d.Delete()) << d.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from DEPARTAMENTO"), 1);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from DEPARTAMENTO where CODIGO = 'BC'"), 1);
}

TEST_F(HrTablesTest, FuncionarioRoundTripsEveryKind) {
  TOrvSrvDbaFuncionario f;
  f.SetCodigo(12);
  f.SetNome("  Maria  ");
  // Three date forms meet in this test: date with time, date alone, and DATA_DEMISSAO, which is
  // left unset.
  f.SetDataAdmissaoStr("01/02/2020 08:00:00");
  f.SetPisPasep("123");
  f.SetProximoExameStr("15/03/2025");
  f.SetPersonal(4);
  // Brazilian notation: the point groups thousands and the comma marks decimals, so this is
  // 2500.5.
  f.SetSalarioStr("2.500,50");
  ASSERT_TRUE(f.Insert()) << f.GetMensagem();
  // Reading with plain SQL shows what was really stored, so a mistake made alike in writing and
  // reading by the class cannot hide.
  test::RawQuery raw(db, "select NOME, PIS_PASEP, PERSONAL, SALARIO, DATA_DEMISSAO from FUNCIONARIO where CODIGO = 12");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getString(0), "Maria");
  EXPECT_EQ(raw.row().getString(1), "123");
  EXPECT_EQ(raw.row().getInt32(2), 4);
  EXPECT_EQ(raw.row().getDouble(3), 2500.5);
  // The unset dismissal date is stored as a value, not as null. It reads back below as 30/12/1899,
  // the zero of Delphi's date type.
  EXPECT_FALSE(raw.row().isNull(4));

  TOrvSrvDbaFuncionario back;
  back.SetCodigo(12);
  ASSERT_TRUE(back.Select(true)) << back.GetMensagem();
  EXPECT_EQ(back.GetNome(), "Maria");
  EXPECT_EQ(back.GetDataAdmissaoStr(), "01/02/2020 08:00:00");
  EXPECT_EQ(back.GetProximoExameStr(), "15/03/2025 00:00:00");
  EXPECT_EQ(back.GetDataDemissaoStr(), "30/12/1899 00:00:00");
  // The text form has six decimals and no thousands separator, so it differs from the text that
  // was set although the number is the same.
  EXPECT_EQ(back.GetSalarioStr(), "2500,500000");
}

TEST_F(HrTablesTest, ObrasFuncionariosIsFoundByItsExactDateAndTime) {
  TOrvSrvDbaObrasFuncionarios o;
  o.SetObras(1);
  o.SetFuncionario(2);
  o.SetEmissaoStr("10/05/2024 07:30:15");
  o.SetQuantidadeStr("8");
  ASSERT_TRUE(o.Insert()) << o.GetMensagem();
  // Without a time the value means midnight, which makes a different key. The second Insert, with
  // the same work and employee on the same day, is therefore no duplicate.
  o.SetEmissaoStr("10/05/2024");
  o.SetQuantidadeStr("4");
  ASSERT_TRUE(o.Insert()) << o.GetMensagem();

  const struct {
    const char* emissao;
    const char* quantidade;
  } cases[] = {{"10/05/2024 07:30:15", "8,000000"}, {"10/05/2024", "4,000000"}};
  TOrvSrvDbaObrasFuncionarios r;
  r.SetObras(1);
  r.SetFuncionario(2);
  // The same object serves both lookups, so the second quantity is right only if Select replaces
  // what the first one loaded.
  for (const auto& c : cases) {
    r.SetEmissaoStr(c.emissao);
    ASSERT_TRUE(r.Select(true)) << c.emissao << ": " << r.GetMensagem();
    EXPECT_EQ(r.GetQuantidadeStr(), c.quantidade) << c.emissao;
  }
  // One second away from a stored row must find nothing, since the match is on the full time and
  // not on the day.
  r.SetEmissaoStr("10/05/2024 07:30:16");
  EXPECT_FALSE(r.Select(true));
  EXPECT_EQ(r.GetMensagem(), "Registro não encontrado!");
  r.SetEmissaoStr("10/05/2024 07:30:15");
  ASSERT_TRUE(r.Delete()) << r.GetMensagem();
  // The midnight row must survive the Delete, which shows that the time is part of its where
  // clause too.
  EXPECT_EQ(test::QueryInt(db, "select count(*) from OBRAS_FUNCIONARIOS"), 1);
}

}  // namespace
}  // namespace orv
