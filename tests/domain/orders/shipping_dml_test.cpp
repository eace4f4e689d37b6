// The shipping pledge and manual stock movement table-write classes: texts
// cut and trimmed, empty texts and zero dates as null, the key matched by
// update-or-insert, the row read back.
#include <gtest/gtest.h>

#include <string>

#include "dml_estoque_manual.h"
#include "dml_expedicao_empenho.h"
#include "domain_test_env.h"
#include "shipping_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

// Only the fixture script is run, without the sample rows, so the tables under test hold just what
// each test writes and the counts need no key.
class ShippingDmlTest : public ::testing::Test {
 protected:
  long long count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }
  std::string text(const std::string& sql) { return DomainTestEnv::queryText(env.main(), sql); }

  DomainTestEnv env{test::ShippingFixtureScript()};
};

TEST_F(ShippingDmlTest, StockMovementCutsTextsAndWritesEmptyValuesAsNull) {
  TOrvDMLEstoqueManualValues values;
  values.SetCODIGO(1);
  values.SetPRODUTO("  CAMISA  ");
  // Ten spaces, 488 x and two spaces make exactly 500 characters, so the cut drops every y and the
  // trim leaves 488. Trimming first would leave 590 characters, and the cut would then keep ten y.
  values.SetOBS(std::string(10, ' ') + std::string(488, 'x') + "  " + std::string(100, 'y'));
  values.SetQTDE(1.25);
  values.SetGD(3, 2.5);
  values.SetEMISSAO(EncodeDate(2025, 3, 14));
  TOrvDMLEstoqueManual dml;
  ASSERT_TRUE(dml.Insert(values, false)) << dml.MessageResult();

  // the first 500 characters, then trimmed at both ends
  EXPECT_EQ(text("select OBS from ESTOQUE_MANUAL"), std::string(488, 'x'));
  EXPECT_EQ(text("select PRODUTO from ESTOQUE_MANUAL"), "CAMISA");
  // MOVIMENTO and HORA were never set and are stored as null, while a size quantity left unset,
  // such as GD01, is stored as 0.
  EXPECT_EQ(count("select count(*) from ESTOQUE_MANUAL where MOVIMENTO is null and HORA is null and "
                  "EMISSAO = '14.03.2025' and GD03 = 2.5 and GD01 = 0 and QTDE = 1.25"),
            1);

  TOrvDMLEstoqueManualValues read;
  // Only the key is given; Select fills the other fields from the row.
  read.SetCODIGO(1);
  ASSERT_TRUE(dml.Select(read));
  EXPECT_EQ(read.PRODUTO(), "CAMISA");
  EXPECT_DOUBLE_EQ(read.GD(3), 2.5);
  EXPECT_EQ(read.OBS(), std::string(488, 'x'));
}

TEST_F(ShippingDmlTest, PledgeUpdateOrInsertMatchesTheKey) {
  TOrvDMLExpedicaoEmpenhoValues values;
  values.SetEXPEDICAO_EMPEN_ID(5);
  values.SetEXPEDICAO("P100-1");
  values.SetCODIGO_PEDIDO(100);
  values.SetCODIGO_BARRAS("7890000000017");
  values.SetQUANTIDADE(1);
  TOrvDMLExpedicaoEmpenho dml;
  ASSERT_TRUE(dml.Insert(values, false)) << dml.MessageResult();
  // With false as its second argument Insert only inserts, and a taken key comes back as a false
  // result, not as an exception.
  EXPECT_FALSE(dml.Insert(values, false));  // the key is taken

  values.SetREGISTRADO(1);
  values.SetQUANTIDADE(2);
  // With true the same key updates the row: the quantity goes from 1 to 2 and the count stays at
  // one.
  ASSERT_TRUE(dml.Insert(values, true)) << dml.MessageResult();
  EXPECT_EQ(count("select count(*) from EXPEDICAO_EMPENHO"), 1);
  EXPECT_EQ(count("select count(*) from EXPEDICAO_EMPENHO where REGISTRADO = 1 and QUANTIDADE = 2 and "
                  "DATA_REGISTRO is null and CODIGO_PRODUTO is null"),
            1);

  ASSERT_TRUE(dml.Delete(values));
  EXPECT_EQ(count("select count(*) from EXPEDICAO_EMPENHO"), 0);
}

}  // namespace
}  // namespace orv
