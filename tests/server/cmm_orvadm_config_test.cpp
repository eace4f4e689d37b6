/*
 * Checks how coded LIVRE rows become typed settings. Each test builds its own database of rows
 * that sit at the edge of a rule, and the reader under test runs with that database's parameters
 * as the defaults. One test goes through the named getters, which read branch 1; the other passes
 * code, position and branch itself.
 */
#include "cmm_orvadm_config.h"

#include <gtest/gtest.h>

#include "default_params.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv {
namespace {

class CodedSettings : public ::testing::Test {
 protected:
  CodedSettings()
      : db(std::string(test::FindTableSchema("LIVRE")->ddl) +
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('001SRP', 1, '  S  ');\n"
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('185FAT', 1, 's');\n"
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('110FAT', 1, 'SIM');\n"
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO, DESCRICAO2, DESCRICAO3) values ('57FAT', 1, '10 dias', 'S', 'X');\n"
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO, DESCRICAO1, DESCRICAO2) "
           "values ('71REC', 1, 'S', '1234567890', '1,2,5');\n"
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('20CLI', 1, '7');\n"
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('20CLI', 2, '9');\n"
           "insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('005SRP', 2, 'S');\n"),
        scope(db.params()) {}

  // Declaration order matters: scope takes its parameters from db, and both must be in place
  // before cfg is built.
  test::TestDatabase db;
  test::DefaultParamsScope scope;
  TOrvLibCmmOrvAdmConfig cfg;
};

TEST_F(CodedSettings, NamedGettersReadBranchOneWithTheirConventions) {
  EXPECT_TRUE(cfg.IsEnviarPedidoEmail());                   // "S" trimmed on load
  EXPECT_FALSE(cfg.IsOrcamentoAdicionaProdutoIndividual());  // lower-case s
  EXPECT_FALSE(cfg.IsPedidoBaixaEstoqueConclusao());         // SIM
  EXPECT_EQ(cfg.GetPedidoDiasEntrega(), 0);                  // a number and a word
  EXPECT_TRUE(cfg.GetPedidoBloqueiaEntrega());               // position 3 of 57FAT
  EXPECT_EQ(cfg.GetReceberEnvioEmailDias(), 1234567890LL);
  EXPECT_TRUE(cfg.IsReceberEnvioEmail());
  EXPECT_EQ(cfg.GetReceberEnvioEmailTipoCobranca(), "1,2,5");
  // 20CLI holds 7 for branch 1 and 9 for branch 2, so 7 shows which row was read.
  EXPECT_EQ(cfg.GetSegmentoCliente(), 7);
  EXPECT_FALSE(cfg.GetPedidoAlteraValorUnitario());  // only branch 2 has a row
  EXPECT_EQ(cfg.GetMaskValorUnitarioPedido(), "");   // no row at all
  EXPECT_FALSE(cfg.GetPedidoAcrescimoUnitarioGradeTabela());
}

// Positions count from 1 at DESCRICAO, so 2 is DESCRICAO1 and 4 is DESCRICAO3; 0 and 5 fall
// outside and give an empty text.
TEST_F(CodedSettings, GetConfigStrReadsAnyBranchAndPosition) {
  EXPECT_EQ(cfg.GetConfigStr("20CLI", 1, 2), "9");
  EXPECT_EQ(cfg.GetConfigStr("71REC", 2, 1), "1234567890");
  EXPECT_EQ(cfg.GetConfigStr("57FAT", 4, 1), "X");
  EXPECT_EQ(cfg.GetConfigStr("57FAT", 5, 1), "");
  EXPECT_EQ(cfg.GetConfigStr("57FAT", 0, 1), "");
  // Still empty after the two out-of-range reads.
  EXPECT_EQ(cfg.GetMensagem(), "");
}

}  // namespace
}  // namespace orv
