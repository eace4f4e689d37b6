/*
 * Checks, against rows in a test database, the rules that decide whether a sales order may be
 * shipped, and the query that looks for a product on an order. SetUp adds orders on top of the
 * fixture script, most of them built to meet one particular rule. SaleOrderValidate returns the
 * verdict and leaves its reason in MessageResult, so the message has to be read before the next
 * call. The rules are tried in a fixed order and the first that applies gives the message.
 */
#include "qry_order_validate.h"

#include <gtest/gtest.h>

#include "dao_adm_sales_order.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "order_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

// Branch 1 groups into classification AGRUP; branch 2 has no grouping
// classification.
const std::string kValidateRows = R"(
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('289FAT', 1, 'AGRUP');
insert into CLASS_DIVERSOS (CODIGO, DESCRICAO, TIPO) values ('PEDVEN', 'PEDIDO DE VENDA', 'PED');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO) values (1, 1, 'PEDVEN');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO, EXPEDICAO, DT_CANCELAR, US_CANCELAR)
  values (701, 1, 'PEDVEN', '05.03.2025 14:00:00', '06.03.2025', 'MARIA');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO, DT_CANCELAR) values (702, 1, 'AGRUP', '06.03.2025 09:00:00');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO, DT_CANCELAR, US_CANCELAR)
  values (703, 1, 'PEDVEN', '07.03.2025 09:00:00', ' MARIA ');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO) values (704, 1, 'PEDVEN');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO) values (705, 1, 'PEDVEN');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO) values (706, 1, 'PEDVEN');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO) values (707, 2, null);
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO) values (708, 1, '');
insert into PEDIDO (CODIGO, FILIAL, CLASSIFICACAO, DT_CANCELAR, US_CANCELAR)
  values (709, 2, '', '08.03.2025 09:00:00', 'ANA');
insert into FX_PEDIDO_EXPEDICAO_STATUS values (704, 3, 'AUTORIZADO', 1);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (705, 2, 'CONCLUIDO', 1);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (707, 3, 'AUTORIZADO', 1);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (708, 3, 'AUTORIZADO', 1);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, PD, QTDE) values ('704-1', 704, 'CAM-01', 'P', 2);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, PD, QTDE) values ('704-2', 704, 'CAL-02', 'P', 0);
)";

class OrderValidateTest : public ::testing::Test {
 protected:
  void SetUp() override { env.main().run(kValidateRows); }

  // Declared before the dao, so the database environment is ready when the dao is built and is
  // torn down after it.
  DomainTestEnv env{test::OrderFixtureScript()};
  TOrvDAOAdmSalesOrder dao;
};

TEST_F(OrderValidateTest, TheFirstRuleThatAppliesDecides) {
  // Order 702 is cancelled, but its classification is the grouping one of branch 1, so it is
  // reported as grouped. The user of 703 is stored with blanks around it and is printed trimmed.
  // 706 has no status row, hence the empty quotes. 709 has an empty classification in a branch
  // that has no grouping one; the two must not count as equal, so it is reported as cancelled.
  const struct {
    std::int64_t id;
    bool result;
    const char* message;
  } cases[] = {
      {0, false, "Nº do Pedido Não Informado!"},
      {-3, false, "Nº do Pedido Não Informado!"},
      {999, false, "Pedido 999 Não Registrado e/ou Cadastrado!"},
      // the low 32 bits name order 1, which is not this order
      {4294967297, false, "Pedido 4294967297 Não Registrado e/ou Cadastrado!"},
      // shipped comes before cancelled
      {701, false, "Pedido 701 com Expedição Concluída em 05/03/2025"},
      {702, false, "Pedido 702 Agrupado em 06/03/2025"},
      {703, false, "Pedido 703 Cancelado em 07/03/2025 por MARIA"},
      {704, true, "Pedido 704 Pendente."},
      {705, false, "Pedido 705 com Status \"CONCLUIDO\" Não Autorizado para Expedição"},
      {706, false, "Pedido 706 com Status \"\" Não Autorizado para Expedição"},
      // a branch without a grouping classification has no grouped orders
      {707, true, "Pedido 707 Pendente."},
      {708, true, "Pedido 708 Pendente."},
      {709, false, "Pedido 709 Cancelado em 08/03/2025 por ANA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dao.SaleOrderValidate(c.id), c.result) << c.id;
    EXPECT_EQ(dao.MessageResult(), c.message) << c.id;
  }
}

TEST_F(OrderValidateTest, AFailedReadThrows) {
  // Without this view the status cannot be read, and that has to reach the caller as an exception,
  // not as a verdict.
  env.main().run("drop view VWS_PEDIDO_EXPEDICAO_STATUS;");
  EXPECT_THROW(dao.SaleOrderValidate(704), EOrvSelectError);
}

TEST_F(OrderValidateTest, AProductIsFoundOnlyOnALineWithAQuantity) {
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  auto find = TOrvDBQueryBase::Create<TOrvQrySaleOrderItemFind>(*conn);
  // CAL-02 is on order 704 with quantity 0, so it counts as not found. The quotes in the last
  // product must be read as part of the code; if they ended the literal, the condition after them
  // would match existing lines.
  const struct {
    std::int32_t order;
    const char* product;
    const char* found;
  } cases[] = {{704, "CAM-01", "CAM-01"}, {704, "CAL-02", ""}, {705, "CAM-01", ""}, {704, "  ", ""},
               {704, "X' or '1'='1", ""}};
  for (const auto& c : cases) {
    find->SetCODIGO_PEDIDO(c.order);
    find->SetCODIGO_PRODUTO(c.product);
    // A miss is not an error, so the message stays empty. The query object is reused, and PRODUTO
    // must not still hold CAM-01 from the case before.
    EXPECT_EQ(find->Open(), *c.found != '\0') << c.product;
    EXPECT_EQ(find->MessageResult(), "") << c.product;
    EXPECT_EQ(find->GetPRODUTO(), c.found) << c.product;
  }
}

}  // namespace
}  // namespace orv
