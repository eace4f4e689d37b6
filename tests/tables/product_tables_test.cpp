// The product master, its code lists, grades, labels and satellites: what
// their definitions give beyond the shape every table class shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tables/register_tables.h"
#include "tables/stock/codigobarras.h"
#include "tables/stock/conversoes_medidas.h"
#include "tables/stock/detalhes_medidas_grades.h"
#include "tables/stock/detalhes_produtos.h"
#include "tables/stock/etiquetas_prod.h"
#include "tables/stock/formato.h"
#include "tables/stock/grade.h"
#include "tables/stock/padrao_inter_grade.h"
#include "tables/stock/produto.h"
#include "tables/stock/produto_filial.h"
#include "tables/stock/produto_grade.h"
#include "tables/stock/unidades_medidas.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_test_support.h"

namespace orv {
namespace {

using namespace test::msg;

using ProductTablesProbe = test::TableProbe;
using test::SchemaOf;


TEST(ProductTableClassesTest, EveryClassIsRegistered) {
  RegisterTableClasses();
  for (const char* name :
       {"TOrvSrvDbaProduto", "TOrvSrvDbaUnidadesMedidas", "TOrvSrvDbaConversoesMedidas",
        "TOrvSrvDbaConversoesProdutos", "TOrvSrvDbaGrade", "TOrvSrvDbaGradeTabela", "TOrvSrvDbaProdutoGrade",
        "TOrvSrvDbaEtiquetasProd", "TOrvSrvDbaEtiquetasSele", "TOrvSrvDbaConfigEtiquetas",
        "TOrvSrvDbaModelosEtiquetasBarras", "TOrvSrvDbaPadraoInterGrade", "TOrvSrvDbaPaisesPadraointergrade",
        "TOrvSrvDbaCodigobarras", "TOrvSrvDbaProdutosImagens", "TOrvSrvDbaProdutosPontos",
        "TOrvSrvDbaProdutoAvisos", "TOrvSrvDbaProdutoComposto", "TOrvSrvDbaProdutoDetalhes",
        "TOrvSrvDbaProdutoFilial", "TOrvSrvDbaProdutoHistoricoCusto", "TOrvSrvDbaProdutoLocaliza",
        "TOrvSrvDbaLocaliza", "TOrvSrvDbaProdutoSituacao", "TOrvSrvDbaProdFibras", "TOrvSrvDbaDetalhes",
        "TOrvSrvDbaDetalhesItens", "TOrvSrvDbaDetalhesProdutos", "TOrvSrvDbaDetalhesMedidasGrades",
        "TOrvSrvDbaIdiomas", "TOrvSrvDbaIdiomasProduto", "TOrvSrvDbaColecoes", "TOrvSrvDbaCores",
        "TOrvSrvDbaGrupo", "TOrvSrvDbaGrupoSub", "TOrvSrvDbaFormato"})
    EXPECT_NE(TableClasses().Find(name), nullptr) << name;
  EXPECT_NE(dynamic_cast<TOrvSrvDbaProduto*>(TableClasses().Create("TOrvSrvDbaProduto").get()), nullptr);
}

TEST(ProductTableClassesTest, StatementTextsOfTheUnitTables) {
  const TableDef& units = TOrvSrvDbaUnidadesMedidas::Definition();
  const TableDef& conversions = TOrvSrvDbaConversoesMedidas::Definition();
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {InsertText(units), "insert into UNIDADES_MEDIDAS( CODIGO_UNI_MED,DESCRICAO_UNI_MED) values( ?,?);"},
      {UpdateText(units), "update UNIDADES_MEDIDAS set   DESCRICAO_UNI_MED = ? where   CODIGO_UNI_MED = ?"},
      {DeleteText(units), "delete from UNIDADES_MEDIDAS where    CODIGO_UNI_MED = ?"},
      {SelectText(units), "select   CODIGO_UNI_MED  ,DESCRICAO_UNI_MED from UNIDADES_MEDIDAS where    CODIGO_UNI_MED = ?"},
      {InsertText(conversions),
       "insert into CONVERSOES_MEDIDAS( UNIDADE_DE,UNIDADE_PARA,INDICE,UNIDADE_SOBRA) values( ?,?,?,?);"},
      {UpdateText(conversions),
       "update CONVERSOES_MEDIDAS set   INDICE = ?  ,UNIDADE_SOBRA = ? where   UNIDADE_DE = ?   and UNIDADE_PARA = ?"},
      {DeleteText(conversions), "delete from CONVERSOES_MEDIDAS where    UNIDADE_DE = ?   and UNIDADE_PARA = ?"},
      {SelectText(conversions),
       "select   UNIDADE_DE  ,UNIDADE_PARA  ,INDICE  ,UNIDADE_SOBRA from CONVERSOES_MEDIDAS where    UNIDADE_DE = ?"
       "   and UNIDADE_PARA = ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ProductTableClassesTest, DefaultsOtherThanZeroOrEmpty) {
  TOrvSrvDbaProduto p;
  p.SetCores("9");
  p.SetFatorComposicao(3);
  p.SetFotoStr("x");
  p.Default();
  const struct {
    const char* column;
    std::string value;
    std::string expected;
  } cases[] = {
      {"PRODUTO.CORES", p.GetCores(), "0"},
      {"PRODUTO.CODIGO_UNI_MED", p.GetCodigoUniMed(), "UN"},
      {"PRODUTO.LOCACAO", p.GetLocacao(), "S"},
      {"PRODUTO.COMPLEMENTONF", p.GetComplementonf(), "N"},
      {"PRODUTO.PRIMEIRA_LOCACAO", p.GetPrimeiraLocacao(), "N"},
      {"PRODUTO.IMPORTADO", p.GetImportado(), "N"},
      {"PRODUTO.USADO", p.GetUsado(), "N"},
      {"PRODUTO.ICMS_ISENTO_CF", p.GetIcmsIsentoCf(), "N"},
      {"PRODUTO.ATIVO", p.GetAtivo(), ""},
      {"PRODUTO.FATOR_COMPOSICAO", p.GetFatorComposicaoStr(), "1,000000"},
      {"PRODUTO.PRODUTO_SITUACAO", p.GetProdutoSituacaoStr(), "1"},
      {"PRODUTO.FOTO", p.GetFotoStr(), ""},
      {"GRADE.POSIS01", TOrvSrvDbaGrade().GetPosis01Str(), "1"},
      {"GRADE.POSIS30", TOrvSrvDbaGrade().GetPosis30Str(), "30"},
      {"GRADE.ATIVO", TOrvSrvDbaGrade().GetAtivo(), ""},
      {"PRODUTO_GRADE.GRADE17", TOrvSrvDbaProdutoGrade().GetGrade17(), "N"},
      {"CODIGOBARRAS.TIPO", TOrvSrvDbaCodigobarras().GetTipo(), "0"},
      {"FORMATO.MULT", TOrvSrvDbaFormato().GetMultStr(), "1,000000"},
      {"FORMATO.COMP", TOrvSrvDbaFormato().GetCompStr(), "0,000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.column;
  // every one of the eleven streams is empty, not missing
  for (const TStream* s : {&p.GetFoto(), &p.GetFiguraComposUm(), &p.GetFiguraComposCinco(), &p.GetFiguraComposSeis(),
                           &p.GetFiguraComposDez()})
    EXPECT_EQ(*s, TStream(""));
}

// Each case: an error text naming some of a table's constraints and the
// message the last matching test leaves.
TEST(ProductTableClassesTest, ConstraintTestsResolveInTheirOrder) {
  const struct {
    const TableDef& def;
    std::string text;
    std::string message;
  } cases[] = {
      // the names are searched for, so INTEG_86 is found in INTEG_860
      {TOrvSrvDbaPadraoInterGrade::Definition(), "validation error for column \"GRADE07\", value \"*** null ***\" "
                                                 "(constraint INTEG_860)", kCheck},
      {TOrvSrvDbaPadraoInterGrade::Definition(), "constraint \"INTEG_86\"", kCheck},
      {TOrvSrvDbaPadraoInterGrade::Definition(), "\"PK_PADRAO_INTER_GRADE\" \"FK_PADRAO_INTER_GRADE_GRADE\"", kPrimary},
      {TOrvSrvDbaPadraoInterGrade::Definition(), "\"FK_PADRAO_INTER_GRADE_CLASSIFIC\"", kForeign},
      {TOrvSrvDbaPadraoInterGrade::Definition(), "\"PK_PADRAO_INTER_GRADE\" (INTEG_86)", kCheck},
      {TOrvSrvDbaProduto::Definition(), "\"PRODUTOPRIMARYKEY1\" \"FK_COLECOES_PRODUTO\"", kForeign},
      {TOrvSrvDbaDetalhesProdutos::Definition(), "\"FK_DETALHES_PRODUTOS_PRODUTO\" \"PK_DETALHES_PRODUTOS\"",
       "\"Produto\" não cadastrado(a) e/ou informado(a)!"},
      {TOrvSrvDbaDetalhesProdutos::Definition(), "\"FK_DETALHES_PRODUTOS_ITEM\" \"PK_DETALHES_PRODUTOS\"", kPrimary},
      {TOrvSrvDbaCodigobarras::Definition(), "\"UK_CODIGOBARRAS_CODIGOBARRAS\"", "\"\" já cadastrado(a)!"},
      // a name the class does not test keeps the framework's text
      {TOrvSrvDbaGrade::Definition(), "\"PK_GRADE\" ", "VIOLATION OF CONSTRAINT \"PK_GRADE\""},
  };
  for (const auto& c : cases) {
    ProductTablesProbe p(c.def);
    p.HandleError("violation of constraint " + c.text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.def.table << ": " << c.text;
  }
}

// Sets a column by its name through its text form.
void setColumn(TOrvSrvDbaTable& t, std::string_view column, std::string_view text) {
  const auto& columns = t.definition().columns;
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.name == column; });
  ASSERT_NE(it, columns.end()) << column;
  t.setStrAt(static_cast<std::size_t>(it - columns.begin()), text);
}

class ProductTablesTest : public ::testing::Test {
 protected:
  explicit ProductTablesTest(std::string script = SchemaOf({"PRODUTO"})) : db(script) {}
  test::TestDatabase db;
  test::DefaultParamsScope defaults{db.params()};
};

// Bytes no text conversion may touch: NUL, CR LF, bytes above 127.
std::string picture(int n) {
  std::string bytes("\x89PNG\r\n\x1a\n\0", 9);
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>((i * 7 + n) & 0xff);
  return bytes;
}

TEST_F(ProductTablesTest, APhotoAndTenCompositionPicturesComeBackByteExact) {
  using Setter = void (TOrvSrvDbaProduto::*)(TStream);
  using Getter = const TStream& (TOrvSrvDbaProduto::*)() const;
  const struct {
    const char* column;
    Setter set;
    Getter get;
  } streams[] = {
      {"FOTO", &TOrvSrvDbaProduto::SetFoto, &TOrvSrvDbaProduto::GetFoto},
      {"FIGURA_COMPOS_UM", &TOrvSrvDbaProduto::SetFiguraComposUm, &TOrvSrvDbaProduto::GetFiguraComposUm},
      {"FIGURA_COMPOS_DOIS", &TOrvSrvDbaProduto::SetFiguraComposDois, &TOrvSrvDbaProduto::GetFiguraComposDois},
      {"FIGURA_COMPOS_TRES", &TOrvSrvDbaProduto::SetFiguraComposTres, &TOrvSrvDbaProduto::GetFiguraComposTres},
      {"FIGURA_COMPOS_QUATRO", &TOrvSrvDbaProduto::SetFiguraComposQuatro, &TOrvSrvDbaProduto::GetFiguraComposQuatro},
      {"FIGURA_COMPOS_CINCO", &TOrvSrvDbaProduto::SetFiguraComposCinco, &TOrvSrvDbaProduto::GetFiguraComposCinco},
      {"FIGURA_COMPOS_SEIS", &TOrvSrvDbaProduto::SetFiguraComposSeis, &TOrvSrvDbaProduto::GetFiguraComposSeis},
      {"FIGURA_COMPOS_SETE", &TOrvSrvDbaProduto::SetFiguraComposSete, &TOrvSrvDbaProduto::GetFiguraComposSete},
      {"FIGURA_COMPOS_OITO", &TOrvSrvDbaProduto::SetFiguraComposOito, &TOrvSrvDbaProduto::GetFiguraComposOito},
      {"FIGURA_COMPOS_NOVE", &TOrvSrvDbaProduto::SetFiguraComposNove, &TOrvSrvDbaProduto::GetFiguraComposNove},
      {"FIGURA_COMPOS_DEZ", &TOrvSrvDbaProduto::SetFiguraComposDez, &TOrvSrvDbaProduto::GetFiguraComposDez},
  };
  auto stored = [&](const char* column) {
    test::RawQuery raw(db, std::string("select ") + column + " from PRODUTO where CODIGO = 'P-1'");
    EXPECT_TRUE(raw.next());
    return raw.row().isNull(0) ? TStream() : TStream(raw.row().getBytes(0));
  };

  TOrvSrvDbaProduto p;
  p.SetCodigo("P-1");
  for (int i = 0; i < 11; ++i) (p.*streams[i].set)(picture(i));
  ASSERT_TRUE(p.Insert()) << p.GetMensagem();
  for (int i = 0; i < 11; ++i) EXPECT_EQ(stored(streams[i].column), picture(i)) << streams[i].column;

  TOrvSrvDbaProduto q;
  q.SetCodigo("P-1");
  ASSERT_TRUE(q.Select(true)) << q.GetMensagem();
  for (int i = 0; i < 11; ++i) EXPECT_EQ((q.*streams[i].get)(), picture(i)) << streams[i].column;

  // a new seventh picture, no photo: the other nine stay as they were
  q.SetFiguraComposSete(picture(70));
  q.SetFotoStr("  ");
  ASSERT_TRUE(q.Update()) << q.GetMensagem();
  EXPECT_EQ(stored("FOTO"), std::nullopt);
  EXPECT_EQ(stored("FIGURA_COMPOS_SETE"), picture(70));
  for (int i = 1; i < 11; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(stored(streams[i].column), picture(i)) << streams[i].column;
  }
}

// As the JSON order import looks an ordered item up.
TEST_F(ProductTablesTest, AProductIsLookedUpByItsCode) {
  const std::string code50(50, 'C');
  db.run("insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('CAM-01', 'Camiseta básica', 'PC');"
         "insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE) values ('" + code50 + "', 'Código longo', 'UN');");
  const struct {
    std::string given;
    bool found;
    std::string code, description, unit;
  } cases[] = {
      {"  CAM-01 ", true, "CAM-01", "Camiseta básica", "PC"},
      {code50 + "XYZ", false, code50 + "XYZ", "antes", ""},  // longer than the column: no row, never code50's
      {"CAM-02", false, "CAM-02", "antes", ""},
  };
  for (const auto& c : cases) {
    TOrvSrvDbaProduto p;
    p.SetCodigo(c.given);
    p.SetDescricao("antes");
    EXPECT_EQ(p.Select(true), c.found) << c.given;
    EXPECT_EQ(p.GetMensagem().empty(), c.found) << c.given;
    EXPECT_EQ(p.GetCodigo(), c.code);
    EXPECT_EQ(p.GetDescricao(), c.description);
    EXPECT_EQ(p.GetUnidade(), c.unit);
  }
}

class GradeTablesTest : public ProductTablesTest {
 protected:
  GradeTablesTest() : ProductTablesTest(SchemaOf({"GRADE"})) {}
};

TEST_F(GradeTablesTest, AGradeInsertedStraightAfterDefaultNumbersItsPositions) {
  TOrvSrvDbaGrade g;
  g.SetPosis05(99);
  g.Default();
  g.SetCodigo(7);
  ASSERT_TRUE(g.Insert()) << g.GetMensagem();
  std::string columns;
  for (int n = 1; n <= 30; ++n) columns += (n > 1 ? ", POSIS" : "POSIS") + std::string(n < 10 ? "0" : "") + std::to_string(n);
  test::RawQuery raw(db, "select " + columns + " from GRADE where CODIGO = 7");
  ASSERT_TRUE(raw.next());
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(raw.row().getInt32(static_cast<std::size_t>(n - 1)), n) << "POSIS" << n;
}

class LabelTablesTest : public ProductTablesTest {
 protected:
  LabelTablesTest() : ProductTablesTest(SchemaOf({"ETIQUETAS_PROD"})) {}
  bool fibrasIsNull() { return test::QueryInt(db, "select count(*) from ETIQUETAS_PROD where FIBRAS is null") == 1; }
};

// FIBRAS is read as text: blanks around it survive, a blank text is no stream.
TEST_F(LabelTablesTest, FibresKeepTheirBlanksAndABlankTextBecomesNull) {
  TOrvSrvDbaEtiquetasProd e;
  e.SetCodigo(1);
  e.SetFibrasStr("  100% algodão  ");
  ASSERT_TRUE(e.Insert()) << e.GetMensagem();

  TOrvSrvDbaEtiquetasProd r;
  r.SetCodigo(1);
  ASSERT_TRUE(r.Select(true)) << r.GetMensagem();
  EXPECT_EQ(r.GetFibrasStr(), "  100% algodão  ");
  EXPECT_EQ(r.GetFibrasStr(), "  100% algodão  ");

  db.run("update ETIQUETAS_PROD set FIBRAS = '   '");
  ASSERT_TRUE(r.Select(true));
  EXPECT_EQ(r.GetFibras(), std::nullopt);
  EXPECT_EQ(r.GetFibrasStr(), "");
  r.SetFibrasStr("   ");
  ASSERT_TRUE(r.Update()) << r.GetMensagem();
  EXPECT_TRUE(fibrasIsNull());
}

// Details, their items, the texts per product and the measures per size, with
// the foreign keys their messages name.
class DetailTablesTest : public ProductTablesTest {
 protected:
  DetailTablesTest()
      : ProductTablesTest(
            SchemaOf({"PRODUTO", "DETALHES", "DETALHES_ITENS", "DETALHES_PRODUTOS", "DETALHES_MEDIDAS_GRADES"}) +
            "ALTER TABLE DETALHES_ITENS ADD CONSTRAINT FK_DETALHES_ITENS_DETALHE"
            " FOREIGN KEY (DETALHE) REFERENCES DETALHES (DETALHE);"
            "ALTER TABLE DETALHES_PRODUTOS ADD CONSTRAINT FK_DETALHES_PRODUTOS_ITEM"
            " FOREIGN KEY (DETALHE, ITEM) REFERENCES DETALHES_ITENS (DETALHE, ITEM);"
            "ALTER TABLE DETALHES_PRODUTOS ADD CONSTRAINT FK_DETALHES_PRODUTOS_PRODUTO"
            " FOREIGN KEY (PRODUTO) REFERENCES PRODUTO (CODIGO);"
            "ALTER TABLE DETALHES_MEDIDAS_GRADES ADD CONSTRAINT FK_DETALHES_MEDIDAS_GRADES_ITEM"
            " FOREIGN KEY (DETALHE, ITEM) REFERENCES DETALHES_ITENS (DETALHE, ITEM);"
            "ALTER TABLE DETALHES_MEDIDAS_GRADES ADD CONSTRAINT FK_DETAL_MEDID_GRADES_PRODUTO"
            " FOREIGN KEY (PRODUTO) REFERENCES PRODUTO (CODIGO);"
            "INSERT INTO DETALHES (DETALHE, DESCRICAO) VALUES (1, 'Tecido');"
            "INSERT INTO DETALHES_ITENS (DETALHE, ITEM, DESCRICAO) VALUES (1, 2, 'Malha');"
            "INSERT INTO PRODUTO (CODIGO) VALUES ('P1');") {}
};

TEST_F(DetailTablesTest, AMissingParentIsNamedByTheLabelOfItsKey) {
  const struct {
    const char* className;
    std::vector<std::pair<const char*, const char*>> values;
    const char* label;
  } cases[] = {
      {"TOrvSrvDbaDetalhesItens", {{"DETALHE", "9"}, {"ITEM", "1"}}, "Detalhe"},
      {"TOrvSrvDbaDetalhesProdutos", {{"DETALHE", "1"}, {"ITEM", "3"}, {"PRODUTO", "P1"}}, "Item"},
      {"TOrvSrvDbaDetalhesProdutos", {{"DETALHE", "1"}, {"ITEM", "2"}, {"PRODUTO", "P9"}}, "Produto"},
      {"TOrvSrvDbaDetalhesMedidasGrades", {{"DETALHE", "2"}, {"ITEM", "2"}, {"PRODUTO", "P1"}}, "Item"},
      {"TOrvSrvDbaDetalhesMedidasGrades", {{"DETALHE", "1"}, {"ITEM", "2"}, {"PRODUTO", "P9"}}, "Produto"},
  };
  RegisterTableClasses();
  for (const auto& c : cases) {
    auto t = TableClasses().Create(c.className);
    ASSERT_NE(t, nullptr) << c.className;
    for (const auto& [column, value] : c.values) setColumn(*t, column, value);
    EXPECT_FALSE(t->Insert()) << c.className << " " << c.label;
    EXPECT_EQ(t->GetMensagem(), "\"" + std::string(c.label) + "\" não cadastrado(a) e/ou informado(a)!") << c.className;
  }
}

TEST_F(DetailTablesTest, AThousandCharacterDescriptionComesBackWhole) {
  std::string description = "Descrição ";
  for (int i = 0; i < 990; ++i) description += "ç";  // 1,000 characters, two bytes each in UTF-8
  TOrvSrvDbaDetalhesProdutos d;
  d.SetDetalhe(1);
  d.SetItem(2);
  d.SetProduto("P1");
  d.SetDescricao("  " + description + " \r\n");
  EXPECT_EQ(d.GetDescricao(), description);
  ASSERT_TRUE(d.Insert()) << d.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select char_length(DESCRICAO) from DETALHES_PRODUTOS"), 1000);

  TOrvSrvDbaDetalhesProdutos r;
  r.SetDetalhe(1);
  r.SetItem(2);
  r.SetProduto("P1");
  ASSERT_TRUE(r.Select(true)) << r.GetMensagem();
  EXPECT_EQ(r.GetDescricao(), description);
}

TEST_F(DetailTablesTest, AMeasureIsFoundByItsWholeKeyWithTheSmallIntegerSize) {
  TOrvSrvDbaDetalhesMedidasGrades m;
  m.SetDetalhe(1);
  m.SetItem(2);
  m.SetProduto("P1");
  m.SetTamanhoStr("3");
  m.SetMedidaMinima(10.5);
  m.SetMedidaMaxima(20.25);
  ASSERT_TRUE(m.Insert()) << m.GetMensagem();

  TOrvSrvDbaDetalhesMedidasGrades r;
  r.SetDetalhe(1);
  r.SetItem(2);
  r.SetProduto("P1");
  r.SetTamanho(4);
  EXPECT_FALSE(r.Select(true));
  EXPECT_EQ(r.GetMensagem(), kNotFound);
  r.SetTamanho(3);
  ASSERT_TRUE(r.Select(true)) << r.GetMensagem();
  EXPECT_EQ(r.GetMedidaMinimaStr(), "10,500000");
  EXPECT_EQ(r.GetMedidaMaximaStr(), "20,250000");
}

class ProductBranchTablesTest : public ProductTablesTest {
 protected:
  ProductBranchTablesTest() : ProductTablesTest(SchemaOf({"PRODUTO_FILIAL"})) {}
};

TEST_F(ProductBranchTablesTest, ProductBranchesRefuseUpdateOnlyAsEveryColumnIsAKey) {
  TOrvSrvDbaProdutoFilial f;
  f.SetProduto("P1");
  f.SetFilial(3);
  ASSERT_TRUE(f.Insert()) << f.GetMensagem();
  EXPECT_FALSE(f.Update());
  EXPECT_EQ(f.GetMensagem(),
            "Operação não permitida: todas as colunas da tabela PRODUTO_FILIAL fazem parte da chave primária.");
  EXPECT_EQ(test::QueryInt(db, "select count(*) from PRODUTO_FILIAL where PRODUTO = 'P1' and FILIAL = 3"), 1);

  TOrvSrvDbaProdutoFilial r;
  r.SetProduto("P1");
  r.SetFilialStr("3");
  EXPECT_TRUE(r.Select(true)) << r.GetMensagem();
  EXPECT_TRUE(r.Delete()) << r.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from PRODUTO_FILIAL"), 0);
  EXPECT_FALSE(r.Select(false));
  EXPECT_EQ(r.GetMensagem(), kNotFound);
}

}  // namespace
}  // namespace orv
