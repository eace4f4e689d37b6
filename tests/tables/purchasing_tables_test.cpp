// The purchase, supplier and requisition tables: what their definitions give
// beyond the shape every table class shares.
#include <gtest/gtest.h>

#include <functional>

#include "tables/purchasing/com_corp.h"
#include "tables/purchasing/compras.h"
#include "tables/purchasing/fornecedor.h"
#include "tables/purchasing/fornecedor_processos.h"
#include "tables/purchasing/pro_terceiros.h"
#include "tables/purchasing/produto_fornecedor.h"
#include "tables/purchasing/req_corp.h"
#include "tables/purchasing/requisicao.h"
#include "tables/register_tables.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using PurchasingTablesProbe = test::TableProbe;


TEST(PurchasingTableClassesTest, EveryClassIsRegisteredWithItsFormNumber) {
  test::ExpectRegisteredWithForms({
      {"TOrvSrvDbaCompras", 194},           {"TOrvSrvDbaComprasCreditoPresumido", 361},
      {"TOrvSrvDbaComCorp", 185},           {"TOrvSrvDbaComCorpSerial", 186},
      {"TOrvSrvDbaCotacao", 225},           {"TOrvSrvDbaFornecedor", 298},
      {"TOrvSrvDbaFornecedorCredito", 248}, {"TOrvSrvDbaFornecedorProcessos", 662},
      {"TOrvSrvDbaProdutoFornecedor", 402}, {"TOrvSrvDbaProTerceiros", 605},
      {"TOrvSrvDbaRequisicao", 424},        {"TOrvSrvDbaRequisicaoParcial", 488},
      {"TOrvSrvDbaReqCorp", 423},
  });
}

TEST(PurchasingTableClassesTest, SupplierProcessStatementsWordForWord) {
  const TableDef& def = TOrvSrvDbaFornecedorProcessos::Definition();
  EXPECT_EQ(InsertText(def), "insert into FORNECEDOR_PROCESSOS( FORNECEDOR,PROCESSO,CUSTO_UNITARIO) values( ?,?,?);");
  EXPECT_EQ(UpdateText(def),
            "update FORNECEDOR_PROCESSOS set   CUSTO_UNITARIO = ? where   FORNECEDOR = ?   and PROCESSO = ?");
  EXPECT_EQ(DeleteText(def), "delete from FORNECEDOR_PROCESSOS where    FORNECEDOR = ?   and PROCESSO = ?");
  EXPECT_EQ(SelectText(def),
            "select   FORNECEDOR  ,PROCESSO  ,CUSTO_UNITARIO from FORNECEDOR_PROCESSOS where    FORNECEDOR = ?"
            "   and PROCESSO = ?");
}

TEST(PurchasingTableClassesTest, DefaultsOtherThanZeroOrEmpty) {
  TOrvSrvDbaCompras c;
  for (const auto& [column, value] :
       {std::pair{c.GetHabFrete(), "S"}, {c.GetMovimentarEstoque(), "S"}, {c.GetCreditoIcms(), "S"},
        {c.GetAtualizaCusto(), "N"}, {c.GetGerarCredito(), "N"}, {c.GetIpiBcicms(), "N"}, {c.GetImportado(), "N"},
        {c.GetNfComplementar(), "N"}, {c.GetCreditoPisCofins(), "N"}, {c.GetIpiOutrasDespesas(), ""},
        {c.GetFaturaDevolucao(), ""}})
    EXPECT_EQ(column, value);
  TOrvSrvDbaComCorp i;
  EXPECT_EQ(i.GetStProduto(), "N");
  EXPECT_EQ(i.GetCreditoPisCofinsTctc(), "000");
  TOrvSrvDbaRequisicao r;
  EXPECT_EQ(r.GetAtualizaCusto(), "N");
  EXPECT_EQ(r.GetEstoque(), "N");
  EXPECT_EQ(r.GetGerarCredito(), "N");
  EXPECT_EQ(r.GetTipoPessoa(), "FOR");
  EXPECT_EQ(r.GetFreteNoLiquido(), "");
  EXPECT_EQ(TOrvSrvDbaReqCorp().GetStProduto(), "N");
}

TEST(PurchasingTableClassesTest, SingleAndExtendedTextForms) {
  const struct {
    const char* column;
    std::function<std::string(std::string_view)> roundTrip;
    const char* given;
    const char* text;
  } cases[] = {
      {"REQUISICAO.VALOR_TOTAL",
       [](auto v) { TOrvSrvDbaRequisicao t; t.SetValorTotalStr(v); return t.GetValorTotalStr(); }, "10,5", "10,50"},
      {"REQUISICAO.ICMS", [](auto v) { TOrvSrvDbaRequisicao t; t.SetIcmsStr(v); return t.GetIcmsStr(); }, "10,5",
       "10,500000"},
      {"REQ_CORP.GD30", [](auto v) { TOrvSrvDbaReqCorp t; t.SetGd30Str(v); return t.GetGd30Str(); }, "2,5",
       "2,500000"},
      // points between thousands only beside a decimal comma; "." alone is the decimal point
      {"PRODUTO_FORNECEDOR.CODIGO_BARRAS",
       [](auto v) { TOrvSrvDbaProdutoFornecedor t; t.SetCodigoBarrasStr(v); return t.GetCodigoBarrasStr(); },
       "7.891.234", test::kRefused},
      {"PRODUTO_FORNECEDOR.CODIGO_BARRAS decimal",
       [](auto v) { TOrvSrvDbaProdutoFornecedor t; t.SetCodigoBarrasStr(v); return t.GetCodigoBarrasStr(); },
       "7.891.234,0", "7891234,000000"},
      // an Integer column: a decimal text is no number
      {"PRO_TERCEIROS.CUSTO_UNITARIO",
       [](auto v) { TOrvSrvDbaProTerceiros t; t.SetCustoUnitarioStr(v); return t.GetCustoUnitarioStr(); }, "12,50",
       test::kRefused},
      {"COMPRAS.IMPORTACAO_TIPO",
       [](auto v) { TOrvSrvDbaCompras t; t.SetImportacaoTipoStr(v); return t.GetImportacaoTipoStr(); }, "40000", test::kRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), c.text) << c.column;
}

TEST(PurchasingTableClassesTest, TextColumnsAreTrimmedAndKeptWhole) {
  const std::string longText(300, 'x');
  const struct {
    const char* column;
    std::function<std::string(const std::string&)> roundTrip;
    std::string given;
    std::string kept;
  } cases[] = {
      {"COMPRAS.MT_CANCELAR", [](auto& v) { TOrvSrvDbaCompras t; t.SetMtCancelar(v); return t.GetMtCancelar(); },
       longText, longText.substr(0, 150)},
      {"COM_CORP.CODIGO", [](auto& v) { TOrvSrvDbaComCorp t; t.SetCodigo(v); return t.GetCodigo(); },
       "  " + longText, longText.substr(0, 100)},
      {"COM_CORP.ALIQ_ICMS", [](auto& v) { TOrvSrvDbaComCorp t; t.SetAliqIcms(v); return t.GetAliqIcms(); },
       "1234567890123456789", "123456789012345"},
      {"FORNECEDOR.EMAIL", [](auto& v) { TOrvSrvDbaFornecedor t; t.SetEmail(v); return t.GetEmail(); }, longText,
       longText.substr(0, 120)},
      {"FORNECEDOR.FANTASIA", [](auto& v) { TOrvSrvDbaFornecedor t; t.SetFantasia(v); return t.GetFantasia(); },
       "   ", ""},
      {"REQUISICAO.TIPO_REQ", [](auto& v) { TOrvSrvDbaRequisicao t; t.SetTipoReq(v); return t.GetTipoReq(); },
       " AB ", "A"},
      {"REQ_CORP.TIPO_REQ", [](auto& v) { TOrvSrvDbaReqCorp t; t.SetTipoReq(v); return t.GetTipoReq(); }, "ABC",
       "AB"},
      {"REQ_CORP.COMPLEMENTO", [](auto& v) { TOrvSrvDbaReqCorp t; t.SetComplemento(v); return t.GetComplemento(); },
       " " + longText + " ", longText},
  };
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), test::KeptWhole(c.given, c.kept)) << c.column;
}

TEST(PurchasingTableClassesTest, ConstraintMessages) {
  RegisterTableClasses();
  const struct {
    const char* className;
    std::vector<const char*> names;
    std::string message;
  } cases[] = {
      {"TOrvSrvDbaCompras", {"COMPRASPRIMARYKEY1"}, kPrimary},
      {"TOrvSrvDbaComprasCreditoPresumido", {"FK_COMPRAS_CRED_PRES_FATURA"}, kForeign},
      {"TOrvSrvDbaComCorpSerial", {"FK_COM_CORP_SERIAL_CD"}, kForeign},
      // sought exactly as written, ending in mid-word
      {"TOrvSrvDbaFornecedorCredito", {"FK_FORNECEDOR_CREDITO_FORNECED"}, kForeign},
      {"TOrvSrvDbaProdutoFornecedor", {"FK_PRODUTO_FORNECEDOR_FORNECEDO"}, kForeign},
      {"TOrvSrvDbaProTerceiros", {"PK_PRO_TERCEIROS", "FK_PRO_TERCEIROS_PAGAR"}, kForeign},
      {"TOrvSrvDbaRequisicaoParcial", {"PK_REQUISICAO_PARCIAL"}, kPrimary},
      {"TOrvSrvDbaReqCorp", {"REQ_CORPPRIMARYKEY1"}, kPrimary},
  };
  for (const auto& c : cases) {
    std::string text = "violation of constraint";
    for (const auto* name : c.names) text += std::string(" \"") + name + "\"";
    PurchasingTablesProbe p(*TableClasses().Find(c.className)->definition);
    p.HandleError(text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.className << ": " << text;
  }
}

class SuppliersTest : public ::testing::Test {
 protected:
  test::TestDatabase db{test::SchemaOf({"FORNECEDOR", "FORNECEDOR_PROCESSOS"})};
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(SuppliersTest, ASupplierMakesTheRoundTripWithItsNotesAndDefaults) {
  TOrvSrvDbaFornecedor f;
  EXPECT_EQ(f.GetFilial(), 1);
  EXPECT_EQ(f.GetStIsento(), "N");
  EXPECT_EQ(f.GetCodigoPais(), 23);
  EXPECT_EQ(f.GetObs(), TStream(""));
  f.SetCodigo(15);
  f.SetNome("Tecelagem São João");
  f.SetEmail("compras@tecelagem.com.br");
  f.SetObsStr("  Entrega às terças.\r\nPagamento em 28 dias.  ");
  f.SetIcmsStr("12");
  ASSERT_TRUE(f.Insert()) << f.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from FORNECEDOR where FILIAL = 1 and ST_ISENTO = 'N'"
                               " and CODIGO_PAIS = 23"),
            1);

  // as the order e-mail job reads a supplier
  TOrvSrvDbaFornecedor s;
  s.SetCodigo(15);
  ASSERT_TRUE(s.Select(true)) << s.GetMensagem();
  EXPECT_EQ(s.GetFantasia(), "");
  EXPECT_EQ(s.GetNome(), "Tecelagem São João");
  EXPECT_EQ(s.GetEmail(), "compras@tecelagem.com.br");
  // the notes come back whole, their blanks kept
  EXPECT_EQ(s.GetObsStr(), "  Entrega às terças.\r\nPagamento em 28 dias.  ");
  EXPECT_EQ(s.GetIcmsStr(), "12,00");

  s.SetObsStr(" ");
  EXPECT_EQ(s.GetObs(), std::nullopt);
  ASSERT_TRUE(s.Update()) << s.GetMensagem();
  db.run("UPDATE FORNECEDOR SET OBS = '   ' WHERE CODIGO = 15;");
  TOrvSrvDbaFornecedor b;
  b.SetCodigo(15);
  ASSERT_TRUE(b.Select(true));
  EXPECT_EQ(b.GetObs(), std::nullopt);
  EXPECT_EQ(b.GetObsStr(), "");

  // a code with no row leaves the defaults: no name and no address
  TOrvSrvDbaFornecedor m;
  m.SetCodigo(16);
  EXPECT_FALSE(m.Select(true));
  EXPECT_EQ(m.GetMensagem(), "Registro não encontrado!");
  EXPECT_EQ(m.GetNome(), "");
  EXPECT_EQ(m.GetEmail(), "");
}

TEST_F(SuppliersTest, AProcessCostUpdateChangesItsOwnRowAlone) {
  for (const auto& [processo, custo] : {std::pair{1, "1,5"}, std::pair{2, "2,5"}}) {
    TOrvSrvDbaFornecedorProcessos p;
    p.SetFornecedor(15);
    p.SetProcesso(processo);
    p.SetCustoUnitarioStr(custo);
    ASSERT_TRUE(p.Insert()) << p.GetMensagem();
  }
  TOrvSrvDbaFornecedorProcessos p;
  p.SetFornecedor(15);
  p.SetProcesso(2);
  p.SetCustoUnitario(3.25L);
  ASSERT_TRUE(p.Update()) << p.GetMensagem();
  test::RawQuery raw(db, "select PROCESSO, CUSTO_UNITARIO from FORNECEDOR_PROCESSOS order by PROCESSO");
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getDouble(1), 1.5);
  ASSERT_TRUE(raw.next());
  EXPECT_EQ(raw.row().getDouble(1), 3.25);

  p.SetProcesso(3);
  EXPECT_FALSE(p.Select(true));
  EXPECT_EQ(p.GetMensagem(), "Registro não encontrado!");
  p.SetProcesso(1);
  EXPECT_FALSE(p.Insert());
  EXPECT_EQ(p.GetMensagem(), kPrimary);
}

}  // namespace
}  // namespace orv
