// The users of the shipment screens with no branch are named at a start:
// exactly those whose scan of an order of their branch's is refused, ten at
// most a line; a read that fails is a line, not a failed start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "shipment_users.h"
#include "shipping_fixtures.h"
#include "tables/test_schema.h"

namespace orv {
namespace {

using test::DomainTestEnv;

// The shipping fixture with the users' rights and their BLOQUEADO column.
std::string WithRights() {
  return test::ShippingFixtureScript() + std::string(test::FindTableSchema("USU_CORP")->ddl) +
         std::string(test::ddl::kUsuariosLoginColumns);
}

class ShipmentUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // order 100 (branch 1) is salesman 8's; ANA SEPARADORA (7, branch 1, no salesman) has the right
    env.main().run(test::ShippingSampleRows() + "update PEDIDO set VENDEDOR = 8 where CODIGO = 100;" +
                   "insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('7-300904', 7, 'Sim');");
  }

  // Whether the user's scan of order 100 is refused as an order out of his reach.
  bool ScanRefused(std::int64_t user) {
    TOrvDAOAdmSalesOrder dao;
    dao.SetUserCurrentID(user);
    json::Object item;
    item.Add("codigoPedido", json::Value(std::int64_t{100}));
    item.Add("codigoItem", json::Value(std::string("7890000000031")));
    std::string itemID;
    return !dao.ShippingItemRegister(item, itemID) &&
           dao.MessageResult() == "Pedido 100 Não Registrado e/ou Cadastrado!";
  }

  DomainTestEnv env{WithRights()};
};

TEST_F(ShipmentUsersTest, ThePickersWithNoBranchAreNamed) {
  // a set-up that is right: nothing
  EXPECT_EQ(ShipmentUsersStartLines(), std::vector<std::string>{});

  env.main().run(R"(
insert into VENDEDOR (CODIGO, NOME) values (9, 'NOVE');
insert into USUARIOS (CODIGO, NOME, USUARIO) values (30, 'DORA', 'DORA');
insert into USUARIOS (CODIGO, NOME, USUARIO, VISUALIZAR_OUTROS) values (31, 'EVA', 'EVA', 'S');
insert into USUARIOS (CODIGO, NOME, USUARIO, VENDEDOR, VISUALIZAR_OUTROS) values (33, 'GIL', 'GIL', 9, 'S');
insert into USUARIOS (CODIGO, NOME, USUARIO) values (34, 'HUGO', 'HUGO');
insert into USUARIOS (CODIGO, NOME, USUARIO, BLOQUEADO) values (35, 'IVO', 'IVO', 'S');
insert into USUARIOS (CODIGO, NOME, USUARIO) values (36, 'JOAO', 'JOAO');
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (33, 1);
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('30-300904', 30, 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('31-300904', 31, 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('33-300904', 33, 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('34-300904', 34, 'Nao');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('35-300904', 35, 'Sim');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('36-700010', 36, 'Sim');
)");
  const auto lines = ShipmentUsersStartLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("sem filial em USUARIO_FILIAL"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(": DORA (30), EVA (31). Dê a cada um"), std::string::npos) << lines[0];

  // Named exactly when the scan of an order of branch 1 is refused (those
  // without the right, or blocked, the rights check stops before any scan).
  const struct {
    std::int64_t user;
    const char* name;
  } pickers[] = {{7, "ANA SEPARADORA (7)"}, {30, "DORA (30)"}, {31, "EVA (31)"}, {33, "GIL (33)"}};
  for (const auto& p : pickers) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(lines[0].find(p.name) != std::string::npos, ScanRefused(p.user)) << lines[0];
  }
  for (const char* other : {"HUGO", "IVO", "JOAO"}) EXPECT_EQ(lines[0].find(other), std::string::npos) << lines[0];
}

TEST_F(ShipmentUsersTest, ALineNamesTenAtMost) {
  env.main().run(R"(
set term ^;
execute block as
declare variable N integer = 40;
begin
  while (N < 52) do
  begin
    insert into USUARIOS (CODIGO, NOME, USUARIO) values (:N, 'U' || :N, 'U' || :N);
    insert into USU_CORP (CODIGO, USUARIO, HABILITA) values (:N || '-300904', :N, 'Sim');
    N = N + 1;
  end
end^
set term ;^
)");
  const auto lines = ShipmentUsersStartLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(": U40 (40), U41 (41), U42 (42), U43 (43), U44 (44), U45 (45), U46 (46), U47 (47), "
                          "U48 (48), U49 (49) e outros 2. "),
            std::string::npos)
      << lines[0];
}

TEST(ShipmentUsers, AReadThatFailsIsALine) {
  // a database without the rights' table
  DomainTestEnv env{test::ShippingFixtureScript()};
  const auto lines = ShipmentUsersStartLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Os usuários com o direito 300904 (expedição) não puderam ser conferidos: ", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find("USU_CORP"), std::string::npos) << lines[0];
  // the database's words, given in several lines, kept on the one line
  EXPECT_EQ(lines[0].find_first_of("\r\n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("; "), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace orv
