// The customer, classification, commission and goal tables: what their
// definitions give beyond the shape every table class shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "tables/orders/orc_corp.h"
#include "tables/orders/orcamento.h"
#include "tables/register_tables.h"
#include "tables/sales/campanha.h"
#include "tables/sales/class_diversos.h"
#include "tables/sales/class_diversos_enventos.h"
#include "tables/sales/class_diversos_imagens.h"
#include "tables/sales/classificacao.h"
#include "tables/sales/clientes.h"
#include "tables/sales/clientes_con.h"
#include "tables/sales/clientes_fotos.h"
#include "tables/sales/clientes_inf.h"
#include "tables/sales/clientes_spc.h"
#include "tables/sales/clientes_val.h"
#include "tables/sales/clientes_vendedor_filial.h"
#include "tables/sales/colecoes_metas_vendedores.h"
#include "tables/sales/comissoes.h"
#include "tables/sales/comissoes_baixa.h"
#include "tables/sales/comissoes_estornos.h"
#include "tables/sales/comissoes_movimento.h"
#include "tables/test_schema.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using SalesTablesProbe = test::TableProbe;


// The helper is given name and form number as pairs, so a class registered under another class's
// number fails even when both names exist. The numbers follow no order in the list, so a new entry
// needs its own value rather than the next one.
TEST(SalesTableClassesTest, EveryClassIsRegisteredWithItsFormNumber) {
  test::ExpectRegisteredWithForms({
      {"TOrvSrvDbaCampanha", 492},
      {"TOrvSrvDbaClassificacao", 163},
      {"TOrvSrvDbaClientes", 164},
      {"TOrvSrvDbaClientesCon", 165},
      {"TOrvSrvDbaClientesFotos", 343},
      {"TOrvSrvDbaClientesVendedorFilial", 455},
      {"TOrvSrvDbaClientesInf", 166},
      {"TOrvSrvDbaClientesSpc", 167},
      {"TOrvSrvDbaClientesVal", 170},
      {"TOrvSrvDbaClassDiversos", 162},
      {"TOrvSrvDbaClassDiversosEnventos", 646},
      {"TOrvSrvDbaClassDiversosImagens", 645},
      {"TOrvSrvDbaComissoes", 189},
      {"TOrvSrvDbaComissoesMovimento", 132},
      {"TOrvSrvDbaComissoesBaixa", 481},
      {"TOrvSrvDbaComissoesEstornos", 413},
      {"TOrvSrvDbaColecoesMetasVendedores", 235},
  });
  // The cast proves that the factory builds the concrete customer class and not merely some table
  // object under that name. The created object is a temporary that lives until the end of the
  // statement, so the raw pointer from get() is valid only inside this check.
  EXPECT_NE(dynamic_cast<TOrvSrvDbaClientes*>(TableClasses().Create("TOrvSrvDbaClientes").get()), nullptr);
}

// Three columns are first given values that differ from their defaults, so Default has to
// overwrite them: 9 becomes 1, one "S" becomes "N" and the other "S" becomes empty. Columns that
// were never set are then checked on the same object.
TEST(SalesTableClassesTest, DefaultsOtherThanZeroOrEmpty) {
  TOrvSrvDbaClientes c;
  c.SetSeqIe(9);
  c.SetConsumidorFinal("S");
  c.SetIpiIsento("S");
  c.Default();
  EXPECT_EQ(c.GetSeqIe(), 1);
  EXPECT_EQ(c.GetConsumidorFinal(), "N");
  EXPECT_EQ(c.GetRetencaoIssqn(), "N");
  EXPECT_EQ(c.GetStIsento(), "N");
  // These flags start empty and not "N", unlike the three checked just above. IpiIsento held "S"
  // before Default, so its empty value here comes from the reset and not from a fresh object.
  for (const auto& empty :
       {c.GetIpiIsento(), c.GetContribuinteUf(), c.GetSexo(), c.GetBloqueioDescontos(), c.GetSimplesNacional()})
    EXPECT_EQ(empty, "");
  EXPECT_EQ(c.GetCodigo(), 0);
  EXPECT_EQ(c.GetFreteConta(), 0);

  // From here on no Default call is made: the constructor alone must already leave the default
  // values in place. The stream columns are compared with a TStream built from an empty text, as
  // their getters do not give plain strings.
  EXPECT_EQ(TOrvSrvDbaClientesSpc().GetRestricao(), "N");
  EXPECT_EQ(TOrvSrvDbaClientesVal().GetTipo(), "R");
  TOrvSrvDbaClassDiversos d;
  EXPECT_EQ(d.GetMovimento(), "N");
  EXPECT_EQ(d.GetFechamentoComissao(), "N");
  EXPECT_EQ(d.GetConcluirPedido(), "");
  EXPECT_EQ(d.GetDadosAdicionaisFatura(), TStream(""));
  EXPECT_EQ(TOrvSrvDbaClassDiversosImagens().GetImagem(), TStream(""));
  EXPECT_EQ(TOrvSrvDbaClientesInf().GetObservacoes(), TStream(""));
  EXPECT_EQ(TOrvSrvDbaComissoesMovimento().GetHistorico(), TStream(""));
}

TEST(SalesTableClassesTest, CustomerRemoteMethods) {
  const auto& methods = TOrvSrvDbaClientes::Definition().remoteMethods;
  // The exact size guards the whole list, while the checks below only sample it. Adding or
  // removing a customer column changes the number of accessors offered, so this figure has to move
  // with the definition.
  ASSERT_EQ(methods.size(), 325u);
  auto find = [&](std::string_view name) {
    return std::find_if(methods.begin(), methods.end(), [&](const RemoteMethod& m) { return m.name == name; });
  };
  // Each name is counted over the whole list and must be found once, namely as itself. A second
  // entry with the same name would make a lookup by name, such as find above, reach only the first
  // one.
  for (const auto& m : methods)
    EXPECT_EQ(std::count_if(methods.begin(), methods.end(), [&](const RemoteMethod& o) { return o.name == m.name; }), 1)
        << m.name;
  using R = RemoteType;
  // Each row gives a name, then the argument type, then the result type. The sample covers the
  // shared methods and one or more accessors of several types; a setter has a result of None and a
  // getter an argument of None.
  const RemoteMethod offered[] = {
      {"Default", R::None, R::None},
      {"Insert", R::None, R::Boolean},
      {"Select", R::Boolean, R::Boolean},
      {"Sequence", R::Int64, R::Int64},
      {"SequenceStr", R::Int64, R::String},
      {"GetMensagem", R::None, R::String},
      {"Close", R::None, R::None},
      {"SetCodigo", R::Integer, R::None},
      {"GetNome", R::None, R::String},
      {"SetObservacoes", R::String, R::None},
      {"SetValor", R::Single, R::None},
      {"GetValorStr", R::None, R::String},
      {"GetNascimento", R::None, R::DateTime},
      {"SetMediaCompraStr", R::String, R::None},
      {"GetMediaCompraStr", R::None, R::String},
      {"GetComissao02Str", R::None, R::String},
  };
  for (const auto& want : offered) {
    const auto it = find(want.name);
    // A fatal check is needed here because the next two lines dereference the iterator, which must
    // not happen when the name was not found.
    ASSERT_NE(it, methods.end()) << want.name;
    EXPECT_EQ(it->argument, want.argument) << want.name;
    EXPECT_EQ(it->result, want.result) << want.name;
  }
  // These five columns have no plain getter or setter in the list. Their values travel as text
  // instead, as the entries for SetMediaCompraStr, GetMediaCompraStr and GetComissao02Str above
  // show.
  for (const auto* prop : {"MediaLiquidez", "MediaCompra", "MediaRecebime", "Comissao01", "Comissao02"}) {
    EXPECT_EQ(find(std::string("Get") + prop), methods.end()) << prop;
    EXPECT_EQ(find(std::string("Set") + prop), methods.end()) << prop;
  }
  // These names must stay out of the list of methods offered to remote callers: ending the object,
  // clearing audit details, handling errors and changing the owner are not for them.
  for (const auto* hidden : {"Destroy", "ClearDetalhesAuditoria", "HandleError", "SetAOwner", "GetAOwner"})
    EXPECT_EQ(find(hidden), methods.end()) << hidden;
}

// The texts are compared character by character, so spacing counts. In an update three spaces
// follow "where", in a select or delete four, and each further column brings its own leading
// spaces with the comma or the "and".
TEST(SalesTableClassesTest, StatementTexts) {
  const struct {
    std::function<std::string()> text;
    const char* expected;
  } cases[] = {
      {[] { return UpdateText(TOrvSrvDbaClientesFotos::Definition()); },
       "update CLIENTES_FOTOS set   IMAGEM = ? where   CLIENTE = ?"},
      {[] { return UpdateText(TOrvSrvDbaClientesVendedorFilial::Definition()); },
       "update CLIENTES_VENDEDOR_FILIAL set   VENDEDOR = ? where   CLIENTE = ?   and FILIAL = ?   and TIPO = ?"},
      {[] { return DeleteText(TOrvSrvDbaComissoesMovimento::Definition()); },
       "delete from COMISSOES_MOVIMENTO where    ORIGEM = ?   and TIPO_COMISSAO = ?   and MOVIMENTO = ?"
       "   and LANCAMENTO = ?   and VENDEDOR = ?"},
      {[] { return SelectText(TOrvSrvDbaComissoesBaixa::Definition()); },
       "select   MOVIMENTO  ,LANCAMENTO  ,MOVIMENTO_ORIGEM  ,LANCAMENTO_ORIGEM  ,VENDEDOR from COMISSOES_BAIXA where"
       "    MOVIMENTO = ?   and LANCAMENTO = ?   and MOVIMENTO_ORIGEM = ?   and LANCAMENTO_ORIGEM = ?"
       "   and VENDEDOR = ?"},
      {[] { return UpdateText(TOrvSrvDbaClientesCon::Definition()); },
       "update CLIENTES_CON set   CLIENTE = ?  ,CONTATO = ?  ,FUNCAO = ?  ,NASCIMENTO = ?  ,DIA = ?  ,MES = ?"
       "  ,DDD_CEL = ?  ,CELULAR = ? where   CODIGO = ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text(), c.expected);
}

// The text is cut at the first " where", so the set part and the key part can be checked apart.
// With 129 columns set and one key column the statement takes 130 parameters, the key being bound
// last.
TEST(SalesTableClassesTest, CustomerUpdateSetsTheOtherColumnsAndThenTheKey) {
  const std::string text = UpdateText(TOrvSrvDbaClientes::Definition());
  const auto where = text.find(" where");
  ASSERT_NE(where, std::string::npos);
  const std::string set = text.substr(0, where);
  std::size_t params = 0;
  // Each search starts one character after the last hit. That is enough to count every marker
  // once, since " = ?" cannot overlap with itself.
  for (auto at = set.find(" = ?"); at != std::string::npos; at = set.find(" = ?", at + 1)) ++params;
  EXPECT_EQ(params, 129u);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with these words.
  EXPECT_EQ(set.rfind("update CLIENTES set   NOME = ?  ,FANTASIA = ?", 0), 0u);
  EXPECT_TRUE(set.ends_with("  ,BLOQUEIO_DESCONTOS = ?  ,SIMPLES_NACIONAL = ?"));
  // The key must not be among the columns set. The search would also hit any column whose name
  // ends in CODIGO, so none of those may be set either; CODIGO_PAIS does not match, because its
  // name goes on after CODIGO.
  EXPECT_EQ(set.find("CODIGO = ?"), std::string::npos);
  EXPECT_EQ(text.substr(where), " where   CODIGO = ?");
}

// Each case: an error text naming some of a table's constraints and the
// message the last matching test leaves.
TEST(SalesTableClassesTest, ConstraintTestsResolveInTheirOrder) {
  // Several names in one text show the order of the tests, because a later match replaces an
  // earlier one. For CLIENTES_VENDEDOR_FILIAL the primary key wins over the CLI and FIL keys but
  // loses to VEN, so its last test stands after those two and before VEN. CLASS_DIVERSOS_ENVENTOS
  // and CLASS_DIVERSOS_IMAGENS name the same pair of kinds and end differently, so the order
  // cannot be carried over from one table to a similar one.
  test::ExpectConstraintMessages({
      {TOrvSrvDbaComissoesMovimento::Definition(), {"PK_COMISSOES_MOVIMENTO"}, kPrimary},
      {TOrvSrvDbaComissoesMovimento::Definition(), {"FK_COMISSOES_MOVIMENTO_VENDEDOR"}, kForeign},
      {TOrvSrvDbaComissoesMovimento::Definition(), {"CHK_COMISSOES_MOVIMENTO_MOVIMEN"}, kCheck},
      {TOrvSrvDbaComissoesMovimento::Definition(),
       {"PK_COMISSOES_MOVIMENTO", "FK_COMISSOES_MOVIMENTO_VENDEDOR"},
       kForeign},
      {TOrvSrvDbaComissoesMovimento::Definition(),
       {"FK_COMISSOES_MOVIMENTO_VENDEDOR", "CHK_COMISSOES_MOVIMENTO_MOVIMEN"},
       kCheck},
      {TOrvSrvDbaComissoesMovimento::Definition(),
       {"PK_COMISSOES_MOVIMENTO", "CHK_COMISSOES_MOVIMENTO_MOVIMEN"},
       kCheck},
      {TOrvSrvDbaClientesVendedorFilial::Definition(),
       {"PK_CLIENTES_VENDEDOR_FILIAL", "FK_CLIENTES_VENDEDOR_FILIAL_CLI"},
       kPrimary},
      {TOrvSrvDbaClientesVendedorFilial::Definition(),
       {"PK_CLIENTES_VENDEDOR_FILIAL", "FK_CLIENTES_VENDEDOR_FILIAL_FIL"},
       kPrimary},
      {TOrvSrvDbaClientesVendedorFilial::Definition(),
       {"PK_CLIENTES_VENDEDOR_FILIAL", "FK_CLIENTES_VENDEDOR_FILIAL_VEN"},
       kForeign},
      {TOrvSrvDbaClientesVendedorFilial::Definition(), {"FK_CLIENTES_VENDEDOR_FILIAL_CLI"}, kForeign},
      {TOrvSrvDbaClassDiversosEnventos::Definition(),
       {"FK_CLASS_DIVERSOS_ENVENTOS_ID", "PK_CLASS_DIVERSOS_ENVENTOS"},
       kPrimary},
      {TOrvSrvDbaClassDiversosImagens::Definition(),
       {"FK_CLASS_DIVERSOS_IMAGENS_ID", "PK_CLASS_DIVERSOS_IMAGENS"},
       kForeign},
      {TOrvSrvDbaColecoesMetasVendedores::Definition(),
       {"FK_COLEC_METAS_VEND_COLECAO", "PK_COLECOES_METAS_VENDEDORES"},
       kForeign},
      {TOrvSrvDbaClientes::Definition(), {"FK_PAISES_CLIENTES"}, kForeign},
      {TOrvSrvDbaClientesFotos::Definition(), {"FK_CLIENTES_FOTOS_IMAGEM"}, kForeign},
      // a key the class does not test keeps the linked-record message
      {TOrvSrvDbaCampanha::Definition(),
       {"FOREIGN KEY constraint \"FK_AGENDA_CAMPANHA\""},
       "CAMPANHA. Registro Vinculado(a)."},
  });
}

// The repeated tests look redundant but their sequence decides the message. The last primary key
// test is at index 8, the foreign key at index 9 and check tests fill 10 to 20, so a text naming
// all three ends as a check message.
TEST(SalesTableClassesTest, CommissionEntriesRunTwentyOneTestsInOrder) {
  const auto& tests = TOrvSrvDbaComissoesMovimento::Definition().tests;
  const ConstraintTest pk{"PK_COMISSOES_MOVIMENTO", ConstraintKind::PrimaryKey};
  const ConstraintTest chk{"CHK_COMISSOES_MOVIMENTO_MOVIMEN", ConstraintKind::Check};
  const ConstraintTest fk{"FK_COMISSOES_MOVIMENTO_VENDEDOR", ConstraintKind::ForeignKey};
  std::vector<ConstraintTest> expected = {pk, chk, pk, chk, pk, chk, pk, chk, pk, fk};
  // Ten tests are listed by hand and eleven equal check tests are appended, which gives the 21
  // asserted next.
  expected.insert(expected.end(), 11, chk);
  // The sizes must agree before the loop, which indexes the class's list by positions of the
  // expected one. A shorter list would otherwise be read past its end.
  ASSERT_EQ(tests.size(), 21u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tests[i].name, expected[i].name) << "test " << i;
    EXPECT_EQ(tests[i].kind, expected[i].kind) << "test " << i;
    EXPECT_EQ(tests[i].label, "") << "test " << i;
  }
}

// The text form depends on the column's type and not on its name: VALOR shows "2,50" in CLIENTES
// but "2,500000" in CLIENTES_VAL, and COMISSOES has columns of both sorts. The value 2.5 is exact
// in binary, so any difference comes from the formatting and not from rounding.
TEST(SalesTableClassesTest, SingleColumnsShowTwoDecimalsAndExtendedColumnsSix) {
  const struct {
    const char* column;
    std::function<std::string(std::string_view)> roundTrip;
    const char* text;
  } cases[] = {
      {"CLIENTES.VALOR",
       [](auto v) {
         TOrvSrvDbaClientes t;
         t.SetValorStr(v);
         return t.GetValorStr();
       },
       "2,50"},
      {"CLIENTES.MEDIA_COMPRA",
       [](auto v) {
         TOrvSrvDbaClientes t;
         t.SetMediaCompraStr(v);
         return t.GetMediaCompraStr();
       },
       "2,500000"},
      {"CLIENTES_INF.MAI_COMPRA",
       [](auto v) {
         TOrvSrvDbaClientesInf t;
         t.SetMaiCompraStr(v);
         return t.GetMaiCompraStr();
       },
       "2,50"},
      {"CLIENTES_VAL.VALOR",
       [](auto v) {
         TOrvSrvDbaClientesVal t;
         t.SetValorStr(v);
         return t.GetValorStr();
       },
       "2,500000"},
      {"COMISSOES.TOTAL_GERAL",
       [](auto v) {
         TOrvSrvDbaComissoes t;
         t.SetTotalGeralStr(v);
         return t.GetTotalGeralStr();
       },
       "2,50"},
      {"COMISSOES.VLR_DESC",
       [](auto v) {
         TOrvSrvDbaComissoes t;
         t.SetVlrDescStr(v);
         return t.GetVlrDescStr();
       },
       "2,500000"},
  };
  // Each value goes in as text with a decimal comma and comes back through the text getter of the
  // same column, so parsing and formatting are checked together. The input has one decimal, so the
  // zeros that follow are added on the way out.
  for (const auto& c : cases) EXPECT_EQ(c.roundTrip("2,5"), c.text) << c.column;
}

TEST(SalesTableClassesTest, TextColumnsAreTrimmedAndKeptWhole) {
  // At 300 characters this is longer than both texts expected from it, 250 for OBS_COMERCIAL and
  // 150 for MT_CANCELAR.
  const std::string longText(300, 'x');
  const struct {
    const char* column;
    // The lambdas return std::string by value. The table object is local to each of them, so its
    // text has to be copied before the object is gone.
    std::function<std::string(const std::string&)> roundTrip;
    std::string given;
    std::string kept;
  } cases[] = {
      {"CLIENTES.UF",
       [](auto& v) {
         TOrvSrvDbaClientes t;
         t.SetUf(v);
         return std::string(t.GetUf());
       },
       "SPX", "SP"},
      {"CLIENTES.NATURAL_UF",
       [](auto& v) {
         TOrvSrvDbaClientes t;
         t.SetNaturalUf(v);
         return std::string(t.GetNaturalUf());
       },
       "MGX", "MG"},
      {"CLIENTES.NOME",
       [](auto& v) {
         TOrvSrvDbaClientes t;
         t.SetNome(v);
         return std::string(t.GetNome());
       },
       std::string(150, 'n'), std::string(100, 'n')},
      {"CLIENTES.ATIVO",
       [](auto& v) {
         // Here only the blanks differ between the two texts: "  SIM " becomes "SIM", with no
         // character lost from the word itself.
         TOrvSrvDbaClientes t;
         t.SetAtivo(v);
         return std::string(t.GetAtivo());
       },
       "  SIM ", "SIM"},
      {"CLIENTES_CON.FUNCAO",
       [](auto& v) {
         TOrvSrvDbaClientesCon t;
         t.SetFuncao(v);
         return std::string(t.GetFuncao());
       },
       " " + std::string(60, 'f'), std::string(50, 'f')},
      {"CLIENTES_CON.DDD_CEL",
       [](auto& v) {
         TOrvSrvDbaClientesCon t;
         t.SetDddCel(v);
         return std::string(t.GetDddCel());
       },
       "0110119", "01101"},
      {"CLIENTES_INF.EMISSAO",
       [](auto& v) {
         TOrvSrvDbaClientesInf t;
         t.SetEmissao(v);
         return std::string(t.GetEmissao());
       },
       "05/03/2024 10:00", "05/03/2024"},
      {"CLIENTES_SPC.HORA",
       [](auto& v) {
         TOrvSrvDbaClientesSpc t;
         t.SetHora(v);
         return std::string(t.GetHora());
       },
       "10:00:00", "10:00"},
      {"CLIENTES_INF.OBS_COMERCIAL",
       [](auto& v) {
         TOrvSrvDbaClientesInf t;
         t.SetObsComercial(v);
         return std::string(t.GetObsComercial());
       },
       longText, longText.substr(0, 250)},
      {"CLASSIFICACAO.MSG_ICMS_SIMPLES",
       [](auto& v) {
         // The leading blank shows that trimming comes before any counting of characters: " SN"
         // first becomes "SN", whose first character is "S". Counted the other way round, one
         // character would be just the blank.
         TOrvSrvDbaClassificacao t;
         t.SetMsgIcmsSimples(v);
         return std::string(t.GetMsgIcmsSimples());
       },
       " SN", "S"},
      {"CLASS_DIVERSOS.CODIGO",
       [](auto& v) {
         TOrvSrvDbaClassDiversos t;
         t.SetCodigo(v);
         return std::string(t.GetCodigo());
       },
       "VENDA-BALCAO", "VENDA-BALC"},
      {"CLASS_DIVERSOS_ENVENTOS.CODIGO_CLASSIFICA",
       [](auto& v) {
         TOrvSrvDbaClassDiversosEnventos t;
         t.SetCodigoClassifica(v);
         return std::string(t.GetCodigoClassifica());
       },
       "12345678901", "1234567890"},
      {"COMISSOES.TIPO",
       [](auto& v) {
         TOrvSrvDbaComissoes t;
         t.SetTipo(v);
         return std::string(t.GetTipo());
       },
       "ABCDE", "ABCD"},
      {"COMISSOES.MT_CANCELAR",
       [](auto& v) {
         TOrvSrvDbaComissoes t;
         t.SetMtCancelar(v);
         return std::string(t.GetMtCancelar());
       },
       "  " + longText, longText.substr(0, 150)},
  };
  // Kept is given the round trip itself and not its result, and KeptWhole gets both the raw text
  // and the shorter one. What counts as a match is therefore settled in those two helpers, for all
  // columns alike.
  for (const auto& c : cases) EXPECT_EQ(test::Kept(c.roundTrip, c.given), test::KeptWhole(c.given, c.kept)) << c.column;
}

using test::SchemaOf;

class SalesTablesTest : public ::testing::Test {
 protected:
  // PAISES is created and filled with country 23 before the foreign key is added, since the key
  // refers to it. The constraint has the name that the CLIENTES class tests for, so a real
  // database error can be matched to its message.
  test::TestDatabase db{SchemaOf({"CLIENTES", "CLIENTES_VENDEDOR_FILIAL"}) +
                        "CREATE TABLE PAISES (CODIGO INTEGER NOT NULL PRIMARY KEY);"
                        "INSERT INTO PAISES VALUES (23);"
                        "ALTER TABLE CLIENTES ADD CONSTRAINT FK_PAISES_CLIENTES"
                        " FOREIGN KEY (CODIGO_PAIS) REFERENCES PAISES (CODIGO);"};
  // This member must stay after db, because it takes its parameters from it. Members are destroyed
  // in reverse order, so the scope ends while the database still exists.
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(SalesTablesTest, ACustomerOfAnUnknownCountryGivesTheForeignKeyMessage) {
  TOrvSrvDbaClientes c;
  c.SetCodigoPais(99);
  EXPECT_FALSE(c.Insert());
  // The expected message is built for the column CODIGO_PAIS, so the user learns which field was
  // refused and not only that some foreign key failed.
  EXPECT_EQ(c.GetMensagem(), test::ForeignOf("CODIGO_PAIS"));
  // The same object is used again after the failure, with nothing but the country changed. A
  // refused insert must therefore leave the object fit for another try.
  c.SetCodigoPais(23);
  ASSERT_TRUE(c.Insert()) << c.GetMensagem();
  // the number held since Default: the class takes none from the generator
  EXPECT_EQ(test::QueryInt(db, "select count(*) from CLIENTES where CODIGO = 0"), 1);
}

// Every column of a row as text, "null" for NULL, in column order.
std::vector<std::string> RowTexts(const test::TestDatabase& db, const TableDef& def, std::string_view where) {
  std::string sql = "select ";
  // These are positions in def.columns, in the order the statements use. Anything compared with
  // the result has to be placed by this order and not by the column's own index.
  const auto columns = def.statementColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + std::string(def.columns[columns[i]].name);
  // The condition is pasted into the statement as it stands, so the caller must write it as valid
  // SQL, quotes included.
  test::RawQuery raw(db, sql + " from " + std::string(def.table) + " where " + std::string(where));
  std::vector<std::string> out;
  // A missing row gives an empty list, which differs from a row of NULLs: that one gives "null"
  // once per column.
  if (!raw.next()) return out;
  for (std::size_t i = 0; i < columns.size(); ++i) out.push_back(raw.row().isNull(i) ? "null" : raw.row().getString(i));
  return out;
}

// A row the ERP wrote with most columns NULL, read and edited through its
// class: only the column set changes, every NULL of every kind stays NULL.
TEST(TableEditTest, AnEditLeavesTheColumnsItDidNotSetAsTheyWere) {
  test::TestDatabase db(SchemaOf({"CLIENTES", "ORCAMENTO", "ORC_CORP"}));
  test::DefaultParamsScope defaults(db.params());
  const struct {
    const TableDef& def;
    const char* insert;
    const char* column;
    const char* text;
  } cases[] = {
      {TOrvSrvDbaClientes::Definition(), "INSERT INTO CLIENTES (CODIGO, NOME, CODIGO_PAIS) VALUES (1, 'Ana', 23)",
       "NOME", "Ana Maria"},
      {TOrvSrvDbaOrcamento::Definition(), "INSERT INTO ORCAMENTO (CODIGO, FATURA) VALUES (1, 'F')", "FATURA", "G"},
      {TOrvSrvDbaOrcCorp::Definition(), "INSERT INTO ORC_CORP (CODIGO, PRODUTO) VALUES (1, 'P')", "PRODUTO", "Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def.table);
    db.run(std::string(c.insert) + ";");
    // The key is compared with a quoted '1' because CODIGO may be a text or a number column,
    // depending on the table. The same split returns below, where the probe's key is set.
    const auto before = RowTexts(db, c.def, "CODIGO = '1'");
    // the fixture holds a NULL of each kind the class has
    std::set<ColumnKind> nullKinds, kinds;
    const auto columns = c.def.statementColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      kinds.insert(c.def.columns[columns[i]].kind);
      if (before[i] == "null") nullKinds.insert(c.def.columns[columns[i]].kind);
    }
    // Were some kind of column filled everywhere in the row, the test would say nothing about
    // NULLs of that kind. This check fails when a kind is added to a table without a NULL column
    // to stand for it.
    EXPECT_EQ(nullKinds, kinds);
    // The first pass reads the row before editing it; the second sets just the key and one column
    // on a new probe. Both must leave the other columns alone, so an update may not write the
    // blanks and zeros of columns that were never set or read.
    for (const bool read : {true, false}) {
      test::TableProbe t(c.def);
      const std::size_t key = t.ColumnIndex("CODIGO");
      if (c.def.columns[key].kind == ColumnKind::String) t.setTextAt(key, "1");
      else t.setIntegerAt(key, 1);
      if (read) ASSERT_TRUE(t.Select(true)) << t.GetMensagem();
      t.setTextAt(t.ColumnIndex(c.column), read ? c.text : "again");
      ASSERT_TRUE(t.Update()) << t.GetMensagem();
      auto expected = before;
      // The index is looked up among the statement columns, because RowTexts lists its values in
      // that order. Starting from the original row works in both passes, since both overwrite the
      // same column: NOME goes from "Ana" to "Ana Maria" and then to "again".
      const auto at = std::find(columns.begin(), columns.end(), t.ColumnIndex(c.column)) - columns.begin();
      expected[static_cast<std::size_t>(at)] = read ? c.text : "again";
      EXPECT_EQ(RowTexts(db, c.def, "CODIGO = '1'"), expected);
    }
  }
}

TEST_F(SalesTablesTest, SalesmenOfACustomerAndBranchDifferByType) {
  // Both rows share customer 5 and branch 1, so only the type keeps their keys apart. Were it
  // missing from the key, the second insert would be refused as a duplicate.
  for (const auto& [tipo, vendedor] : {std::pair{0, 10}, std::pair{1, 20}}) {
    TOrvSrvDbaClientesVendedorFilial v;
    v.SetCliente(5);
    v.SetFilial(1);
    v.SetTipo(static_cast<std::int16_t>(tipo));
    v.SetVendedor(vendedor);
    ASSERT_TRUE(v.Insert()) << v.GetMensagem();
  }
  TOrvSrvDbaClientesVendedorFilial v;
  v.SetCliente(5);
  v.SetFilial(1);
  // The key is set through its text form here and as a number further down; both must lead to the
  // same column value. Type 1 has to bring salesman 20.
  v.SetTipoStr("1");
  ASSERT_TRUE(v.Select(true)) << v.GetMensagem();
  EXPECT_EQ(v.GetVendedor(), 20);
  // The object still holds salesman 20 from the first read. Changing only the type and selecting
  // again must replace it with 10.
  v.SetTipo(0);
  ASSERT_TRUE(v.Select(true)) << v.GetMensagem();
  EXPECT_EQ(v.GetVendedor(), 10);
}

}  // namespace
}  // namespace orv
