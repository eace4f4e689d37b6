// The engineering and planning tables: what their definitions give beyond the
// shape every table class shares.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tables/engineering/celula.h"
#include "tables/engineering/celula_ques.h"
#include "tables/engineering/espec_cam.h"
#include "tables/engineering/espectecn.h"
#include "tables/engineering/precos_pcp_concluidos_processos.h"
#include "tables/engineering/pro_gerar_estque.h"
#include "tables/engineering/processo.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using Probe = test::TableProbe;
using test::SchemaOf;


// Ties the real definition to the texts that the engine test expects from a hand-made shape:
// CODIGO must be the only key and the columns must keep this order, or one of the four strings
// changes.
TEST(EngineeringTableClassesTest, CelulaStatementsWordForWord) {
  const auto& def = TOrvSrvDbaCelula::Definition();
  EXPECT_EQ(InsertText(def), "insert into CELULA( CODIGO,DESCRICAO,TIPO,CUSTOTOTAL) values( ?,?,?,?);");
  EXPECT_EQ(UpdateText(def), "update CELULA set   DESCRICAO = ?  ,TIPO = ?  ,CUSTOTOTAL = ? where   CODIGO = ?");
  EXPECT_EQ(DeleteText(def), "delete from CELULA where    CODIGO = ?");
  EXPECT_EQ(SelectText(def), "select   CODIGO  ,DESCRICAO  ,TIPO  ,CUSTOTOTAL from CELULA where    CODIGO = ?");
}

// The expected text is built by a loop because the thirty GD columns differ only in their number.
// QTDE stands outside it, being the first item of the set list and so the one without a comma.
TEST(EngineeringTableClassesTest, ProGerarEstqueUpdatesAllButItsThreeKeys) {
  std::string expected = "update PRO_GERAR_ESTQUE set   QTDE = ?";
  // Numbers below ten get a leading zero: 9 gives GD09 and 10 gives GD10.
  for (int i = 1; i <= 30; ++i) expected += std::string("  ,GD") + (i < 10 ? "0" : "") + std::to_string(i) + " = ?";
  expected += "  ,PRO_CORP = ? where   SEQUENCIA = ?   and PRODUCAO = ?   and PRODUTO = ?";
  EXPECT_EQ(UpdateText(TOrvSrvDbaProGerarEstque::Definition()), expected);
  TOrvSrvDbaProGerarEstque g;
  // SEQUENCIA is part of the key yet starts at 1, so an object whose SEQUENCIA is never set still
  // addresses a row.
  EXPECT_EQ(g.GetSequencia(), 1);
}

// Each case sends a text through a setter and back through the getter. "1.250,75" has a point for
// thousands and a comma for decimals and returns as "1250,750000", without the point and with six
// decimals. 32768 is one more than a signed 16-bit number holds and is refused, while -5 passes.
// The stream column COND_VERD keeps the outer blanks that the text columns drop.
TEST(EngineeringTableClassesTest, ValuesAsTheirKindsHoldThem) {
  const std::string answer(5000, 'r');
  const struct {
    const char* column;
    // Every lambda makes its own object, so no value carries over from one case to the next.
    std::function<std::string(const std::string&)> roundTrip;
    std::string given;
    std::string kept;
  } cases[] = {
      {"CELULA.CUSTOTOTAL", [](auto& v) { TOrvSrvDbaCelula t; t.SetCustototalStr(v); return t.GetCustototalStr(); },
       "1.250,75", "1250,750000"},
      {"CELULA_QUES.RESPOSTA", [](auto& v) { TOrvSrvDbaCelulaQues t; t.SetResposta(v); return t.GetResposta(); },
       "  " + answer + "  ", answer},
      {"CELULA_QUES.CODIGO", [](auto& v) { TOrvSrvDbaCelulaQues t; t.SetCodigo(v); return t.GetCodigo(); },
       std::string(120, 'c'), std::string(100, 'c')},
      {"PROCESSO.SELECAO_TIPO out of range",
       [](auto& v) { TOrvSrvDbaProcesso t; t.SetSelecaoTipoStr(v); return t.GetSelecaoTipoStr(); }, "32768", test::kRefused},
      {"PROCESSO.SELECAO_TIPO negative",
       [](auto& v) { TOrvSrvDbaProcesso t; t.SetSelecaoTipoStr(v); return t.GetSelecaoTipoStr(); }, "-5", "-5"},
      {"ESPEC_CAM.CAMPO", [](auto& v) { TOrvSrvDbaEspecCam t; t.SetCampo(v); return t.GetCampo(); },
       "  " + std::string(25, 'k') + "  ", std::string(20, 'k')},
      {"ESPEC_CAM.COND_VERD", [](auto& v) { TOrvSrvDbaEspecCam t; t.SetCondVerdStr(v); return t.GetCondVerdStr(); },
       " a > b ", " a > b "},
  };
  // The value compared is what KeptWhole makes of given and kept together, so a kept shorter than
  // given does not by itself say that the setter cuts the text.
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), test::KeptWhole(c.given, c.kept)) << c.column;
}

TEST(EngineeringTableClassesTest, EspecCamDefaultGivesEightStreamsOfTheirOwn) {
  TOrvSrvDbaEspecCam e;
  // Two of the streams are filled first, so the checks below show that Default resets a used
  // object and not just that a new one starts empty.
  e.SetOperacaoStr("x");
  e.SetComboboxStr("y");
  e.Default();
  EXPECT_EQ(e.GetLetTamaStr(), "8");
  EXPECT_EQ(e.GetPleftStr(), "0");
  // The getters are wrapped in functions so that each check reads the object afresh. The explicit
  // return type is needed: without it a lambda would return a copy, and the reference handed out
  // by std::function would refer to a temporary already gone.
  const std::vector<std::function<const TStream&()>> streams = {
      [&]() -> const TStream& { return e.GetOperacao(); }, [&]() -> const TStream& { return e.GetCondSe01(); },
      [&]() -> const TStream& { return e.GetCondSe02(); }, [&]() -> const TStream& { return e.GetCondVerd(); },
      [&]() -> const TStream& { return e.GetCondFals(); }, [&]() -> const TStream& { return e.GetSqlform(); },
      [&]() -> const TStream& { return e.GetProform(); },  [&]() -> const TStream& { return e.GetCombobox(); },
  };
  for (const auto& s : streams) EXPECT_EQ(s(), TStream("")) << "after Default";
  // Writing one stream and reading its neighbour shows that Default did not give the members one
  // shared stream.
  e.SetCondSe01(TStream("written"));
  EXPECT_EQ(e.GetOperacao(), TStream(""));
  EXPECT_EQ(e.GetCondSe01(), TStream("written"));
  // Blanks alone become a missing stream, which differs from the empty stream left by Default,
  // although the text form is "" for a missing one too.
  e.SetCondVerdStr("   ");
  EXPECT_EQ(e.GetCondVerd(), std::nullopt);
  EXPECT_EQ(e.GetCondVerdStr(), "");
}

// Each case: an error text naming some of a table's constraints and the
// message the last matching test leaves.
TEST(EngineeringTableClassesTest, ConstraintTestsResolveInTheirOrder) {
  // The order of the tests in the definition decides, not the order of the names in the text. With
  // PK_PRECOS_PCP_CONCLUIDOS_PROCES named first, FK_PRECOS_PCP_CONCLUIDOS_PRECOS still loses to it
  // because it is tested earlier, while FK_PROCESSO_PRECOS_PCP_CONCLUID is tested later and wins.
  test::ExpectConstraintMessages({
      {TOrvSrvDbaPrecosPcpConcluidosProcessos::Definition(), {"FK_PRECOS_PCP_CONCLUIDOS_PRECOS"}, kForeign},
      {TOrvSrvDbaPrecosPcpConcluidosProcessos::Definition(), {"FK_PROCESSO_PRECOS_PCP_CONCLUID"}, kForeign},
      {TOrvSrvDbaPrecosPcpConcluidosProcessos::Definition(), {"PK_PRECOS_PCP_CONCLUIDOS_PROCES"}, kPrimary},
      {TOrvSrvDbaPrecosPcpConcluidosProcessos::Definition(),
       {"PK_PRECOS_PCP_CONCLUIDOS_PROCES", "FK_PRECOS_PCP_CONCLUIDOS_PRECOS"}, kPrimary},
      {TOrvSrvDbaPrecosPcpConcluidosProcessos::Definition(),
       {"PK_PRECOS_PCP_CONCLUIDOS_PROCES", "FK_PROCESSO_PRECOS_PCP_CONCLUID"}, kForeign},
      {TOrvSrvDbaProGerarEstque::Definition(), {"FK_PRO_GERAR_ESTQUE_PRODUCAO", "PK_PRO_GERAR_ESTQUE"}, kPrimary},
      {TOrvSrvDbaProGerarEstque::Definition(), {"FK_PRO_GERAR_ESTQUE_PRODUTO"}, kForeign},
  });
}

class EngineeringTablesTest : public ::testing::Test {
 protected:
  // Must be declared before defaults, which is built from its params. Members are destroyed in
  // reverse, so the scope ends while the database still exists.
  test::TestDatabase db{
      SchemaOf({"CELULA", "CELULA_QUES", "ESPECTECN", "PRECOS_PCP_CONCLUIDOS_PROCESSOS", "PRO_GERAR_ESTQUE"})};
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(EngineeringTablesTest, CelulaIsWrittenAsItsSettersKeepIt) {
  TOrvSrvDbaCelula c;
  c.SetCodigo(7);
  c.SetDescricao("  Corte  ");
  c.SetTipo("A");
  c.SetCustototalStr("1.250,75");
  ASSERT_TRUE(c.Insert()) << c.GetMensagem();
  EXPECT_EQ(c.GetCustototalStr(), "1250,750000");
  // Reads the row with plain SQL, so an error made alike by the setters and the getters cannot
  // hide. The description arrives trimmed and the amount as the number 1250.75.
  test::RawQuery raw(db, "select CODIGO, DESCRICAO, TIPO, CUSTOTOTAL from CELULA");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getInt32(0), 7);
  EXPECT_EQ(raw.row().getString(1), "Corte");
  EXPECT_EQ(raw.row().getString(2), "A");
  EXPECT_EQ(raw.row().getDouble(3), 1250.75);
  // The same object still holds CODIGO 7, so the second insert meets the primary key; it returns
  // false and leaves the message instead of throwing.
  EXPECT_FALSE(c.Insert());
  EXPECT_EQ(c.GetMensagem(), kPrimary);
}

TEST_F(EngineeringTablesTest, ALongAnswerIsKeptWhole) {
  const std::string answer(5000, 'r');
  TOrvSrvDbaCelulaQues q;
  q.SetCodigo("Q1");
  q.SetResposta("  " + answer + "  ");
  ASSERT_TRUE(q.Insert()) << q.GetMensagem();
  // A second object takes part so that the answer must come from the database and not from the one
  // that wrote it.
  TOrvSrvDbaCelulaQues back;
  back.SetCodigo("Q1");
  ASSERT_TRUE(back.Select(true)) << back.GetMensagem();
  EXPECT_EQ(back.GetResposta(), answer);
}

TEST_F(EngineeringTablesTest, FormularioKeepsItsBytes) {
  // The length is given because the data starts with a zero byte: built from the literal alone,
  // the string would be empty and the test would prove nothing.
  const std::string bytes("\x00\xff\x81\x90\r\n\x00z", 8);
  TOrvSrvDbaEspectecn e;
  e.SetCodigo(3);
  e.SetFormulario(TStream(bytes));
  ASSERT_TRUE(e.Insert()) << e.GetMensagem();
  TOrvSrvDbaEspectecn back;
  back.SetCodigo(3);
  ASSERT_TRUE(back.Select(true)) << back.GetMensagem();
  EXPECT_EQ(back.GetFormulario(), TStream(bytes));
}

TEST_F(EngineeringTablesTest, ProGerarEstqueUpdateLeavesItsKeys) {
  TOrvSrvDbaProGerarEstque g;
  g.SetProducao(10);
  g.SetProduto("P1");
  g.SetQtde(2);
  ASSERT_TRUE(g.Insert()) << g.GetMensagem();
  // The changes cover the first and last columns of the set list and GD30 just before the end, so
  // a value bound one place off would show. SEQUENCIA is never set here and keeps its default of
  // 1.
  g.SetQtdeStr("5,5");
  g.SetGd30(1);
  g.SetProCorp("C");
  ASSERT_TRUE(g.Update()) << g.GetMensagem();
  test::RawQuery raw(db, "select SEQUENCIA, PRODUCAO, PRODUTO, QTDE, GD30, PRO_CORP from PRO_GERAR_ESTQUE");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getInt32(0), 1);
  EXPECT_EQ(raw.row().getInt32(1), 10);
  EXPECT_EQ(raw.row().getString(2), "P1");
  EXPECT_EQ(raw.row().getDouble(3), 5.5);
  EXPECT_EQ(raw.row().getDouble(4), 1.0);
  EXPECT_EQ(raw.row().getString(5), "C");
  // No second row: the update changed the inserted one and added nothing.
  EXPECT_FALSE(raw.next());
}

// The generator's name is longer than the database takes, so it cannot exist:
// Sequence fails as an error and leaves no transaction behind.
TEST_F(EngineeringTablesTest, PrecosPcpConcluidosProcessosSequenceFailsCleanly) {
  Probe p(TOrvSrvDbaPrecosPcpConcluidosProcessos::Definition());
  EXPECT_THROW(p.Sequence(0), fb::FbError);
  EXPECT_FALSE(p.pending());
  // Ordinary work has to succeed after the failed Sequence. The row (1, 2) is stored, and asking
  // for (1, 3) gives the plain not-found message.
  TOrvSrvDbaPrecosPcpConcluidosProcessos t;
  t.SetCodigoTabProc(1);
  t.SetCodigoProcesso(2);
  t.SetPrecoStr("3,5");
  ASSERT_TRUE(t.Insert()) << t.GetMensagem();
  t.SetCodigoProcesso(3);
  EXPECT_FALSE(t.Select(true));
  EXPECT_EQ(t.GetMensagem(), "Registro não encontrado!");
}

}  // namespace
}  // namespace orv
