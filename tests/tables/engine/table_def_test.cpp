/*
 * Pins down, character by character, the SQL texts and the error messages that a TableDef yields,
 * without opening a database. A Shape turns bare column names and key positions into a definition,
 * and the first test hands that same definition to InsertText, UpdateText, DeleteText and
 * SelectText in turn. The results are compared as whole strings, so a changed blank fails as
 * surely as a changed name. The second test gives ConstraintMessage single constraint tests, with
 * and without a label.
 */
#include "table_def.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

// A definition made of column names only: the statements do not look at kinds.
struct Shape {
  // The names arrive as views, so pass string literals or other text that outlives the Shape. Key
  // positions are zero-based indexes into names, listed in the order the conditions take them: {2,
  // 1} asks for the third name first, then the second.
  Shape(std::string_view table, std::vector<std::string_view> names, std::vector<std::uint16_t> keyPositions,
        std::vector<std::string_view> members = {}) {
    for (const auto n : names) columns.push_back({.name = n, .prop = n});
    // An empty name marks a member that no column stores. These follow the real columns, so the
    // key positions still index into names.
    for (const auto m : members) columns.push_back({.name = "", .prop = m});
    keys = std::move(keyPositions);
    def.table = table;
    // Assigned once both vectors are complete, so def has every column and key position.
    def.columns = columns;
    def.keys = keys;
  }
  std::vector<ColumnDef> columns;
  std::vector<std::uint16_t> keys;
  TableDef def;
};

struct Case {
  Shape shape;
  const char* insert;
  const char* update;
  const char* del;
  const char* select;
};

// The blanks are part of the contract. In the set list and in select the first name follows three
// blanks and later ones two blanks and a comma; further conditions start with three blanks and
// "and". Update puts three blanks after where, delete and select four, so a table without a key
// leaves "where" in the first and "where " in the other two. Insert is the one text that ends in a
// semicolon.
TEST(TableDefTest, StatementTextsAreTheFragmentsJoined) {
  const Case cases[] = {
      {Shape("CONFIGGERAL",
             {"CDCONFIGGERAL", "CDFORMULARIO", "DSCONFIGGERAL", "VLINTEGER", "VLDOUBLE", "VLMONETARIO", "VLTIPO",
              "VLBLOB", "TPCONFIGGERAL", "CDEMPRESA"},
             {0, 9}),
       "insert into CONFIGGERAL( CDCONFIGGERAL,CDFORMULARIO,DSCONFIGGERAL,VLINTEGER,VLDOUBLE,VLMONETARIO,VLTIPO,VLBLOB,"
       "TPCONFIGGERAL,CDEMPRESA) values( ?,?,?,?,?,?,?,?,?,?);",
       "update CONFIGGERAL set   CDFORMULARIO = ?  ,DSCONFIGGERAL = ?  ,VLINTEGER = ?  ,VLDOUBLE = ?  ,VLMONETARIO = ?"
       "  ,VLTIPO = ?  ,VLBLOB = ?  ,TPCONFIGGERAL = ? where   CDCONFIGGERAL = ?   and CDEMPRESA = ?",
       "delete from CONFIGGERAL where    CDCONFIGGERAL = ?   and CDEMPRESA = ?",
       "select   CDCONFIGGERAL  ,CDFORMULARIO  ,DSCONFIGGERAL  ,VLINTEGER  ,VLDOUBLE  ,VLMONETARIO  ,VLTIPO  ,VLBLOB"
       "  ,TPCONFIGGERAL  ,CDEMPRESA from CONFIGGERAL where    CDCONFIGGERAL = ?   and CDEMPRESA = ?"},
      {Shape("GRUPOS_CLIENTES", {"GRUPO_CLIENTE", "GRUPO_NOME"}, {0}),
       "insert into GRUPOS_CLIENTES( GRUPO_CLIENTE,GRUPO_NOME) values( ?,?);",
       "update GRUPOS_CLIENTES set   GRUPO_NOME = ? where   GRUPO_CLIENTE = ?",
       "delete from GRUPOS_CLIENTES where    GRUPO_CLIENTE = ?",
       "select   GRUPO_CLIENTE  ,GRUPO_NOME from GRUPOS_CLIENTES where    GRUPO_CLIENTE = ?"},
      {Shape("CELULA", {"CODIGO", "DESCRICAO", "TIPO", "CUSTOTOTAL"}, {0}),
       "insert into CELULA( CODIGO,DESCRICAO,TIPO,CUSTOTOTAL) values( ?,?,?,?);",
       "update CELULA set   DESCRICAO = ?  ,TIPO = ?  ,CUSTOTOTAL = ? where   CODIGO = ?",
       "delete from CELULA where    CODIGO = ?",
       "select   CODIGO  ,DESCRICAO  ,TIPO  ,CUSTOTOTAL from CELULA where    CODIGO = ?"},
      {Shape("FORNECEDOR_PROCESSOS", {"FORNECEDOR", "PROCESSO", "CUSTO_UNITARIO"}, {0, 1}),
       "insert into FORNECEDOR_PROCESSOS( FORNECEDOR,PROCESSO,CUSTO_UNITARIO) values( ?,?,?);",
       "update FORNECEDOR_PROCESSOS set   CUSTO_UNITARIO = ? where   FORNECEDOR = ?   and PROCESSO = ?",
       "delete from FORNECEDOR_PROCESSOS where    FORNECEDOR = ?   and PROCESSO = ?",
       "select   FORNECEDOR  ,PROCESSO  ,CUSTO_UNITARIO from FORNECEDOR_PROCESSOS where    FORNECEDOR = ?   and PROCESSO = ?"},
      // the key in an order of its own
      {Shape("ORCAMENTO_FECHAMENTO", {"VENCIMENTO", "PARCELA", "MOVIMENTO", "VALOR"}, {2, 1}),
       "insert into ORCAMENTO_FECHAMENTO( VENCIMENTO,PARCELA,MOVIMENTO,VALOR) values( ?,?,?,?);",
       "update ORCAMENTO_FECHAMENTO set   VENCIMENTO = ?  ,VALOR = ? where   MOVIMENTO = ?   and PARCELA = ?",
       "delete from ORCAMENTO_FECHAMENTO where    MOVIMENTO = ?   and PARCELA = ?",
       "select   VENCIMENTO  ,PARCELA  ,MOVIMENTO  ,VALOR from ORCAMENTO_FECHAMENTO where    MOVIMENTO = ?   and PARCELA = ?"},
      // no key: the conditions are missing
      {Shape("AUDITORIA", {"CODIGO", "ACAO"}, {}), "insert into AUDITORIA( CODIGO,ACAO) values( ?,?);",
       "update AUDITORIA set   CODIGO = ?  ,ACAO = ? where", "delete from AUDITORIA where ",
       "select   CODIGO  ,ACAO from AUDITORIA where "},
      // every column a key: nothing to set
      {Shape("PRODUTO_FILIAL", {"PRODUTO", "FILIAL"}, {0, 1}),
       "insert into PRODUTO_FILIAL( PRODUTO,FILIAL) values( ?,?);",
       "update PRODUTO_FILIAL set where   PRODUTO = ?   and FILIAL = ?",
       "delete from PRODUTO_FILIAL where    PRODUTO = ?   and FILIAL = ?",
       "select   PRODUTO  ,FILIAL from PRODUTO_FILIAL where    PRODUTO = ?   and FILIAL = ?"},
      // a member that is no column takes part in no statement
      {Shape("ORCAMENTO", {"CODIGO", "CONFERIDA"}, {0}, {"TipoEntrega"}),
       "insert into ORCAMENTO( CODIGO,CONFERIDA) values( ?,?);", "update ORCAMENTO set   CONFERIDA = ? where   CODIGO = ?",
       "delete from ORCAMENTO where    CODIGO = ?", "select   CODIGO  ,CONFERIDA from ORCAMENTO where    CODIGO = ?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape.def.table);
    // One question mark per real column: ORCAMENTO has three members but gets two marks.
    EXPECT_EQ(InsertText(c.shape.def), c.insert);
    // Columns outside the key come first, in column order, then the keys in key order.
    // ORCAMENTO_FECHAMENTO with keys {2, 1} sets VENCIMENTO and VALOR, then asks for MOVIMENTO
    // before PARCELA; values bound by position must follow the same sequence.
    EXPECT_EQ(UpdateText(c.shape.def), c.update);
    EXPECT_EQ(DeleteText(c.shape.def), c.del);
    EXPECT_EQ(SelectText(c.shape.def), c.select);
  }
}

// The primary-key message has no place for a label. The other three kinds quote theirs, and a test
// without a label leaves a bare pair of quotes in the message.
TEST(TableDefTest, ConstraintMessagesCarryTheirLabel) {
  const struct {
    ConstraintTest test;
    const char* message;
  } cases[] = {
      {{"PK_X", ConstraintKind::PrimaryKey}, "Registro já cadastrado(a)!"},
      {{"FK_X", ConstraintKind::ForeignKey}, "\"\" não cadastrado(a) e/ou informado(a)!"},
      {{"FK_X", ConstraintKind::ForeignKey, "Agenda"}, "\"Agenda\" não cadastrado(a) e/ou informado(a)!"},
      {{"UNQ_X", ConstraintKind::UniqueKey, "Agenda"}, "\"Agenda\" já cadastrado(a)!"},
      {{"CK_X", ConstraintKind::Check}, "\"\" inválido(a)!"},
      // a label is text, never a format
      {{"CK_X", ConstraintKind::Check, "%s%d"}, "\"%s%d\" inválido(a)!"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConstraintMessage(c.test), c.message) << c.test.name;
}

}  // namespace
}  // namespace orv
