// Pickers scanning the same order item at once, each on a connection of its
// own to the real server: the order item's row serialises them, so exactly
// what was ordered is shipped and every stock movement belongs to a shipped
// unit.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "shipping_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

constexpr int kPickers = 16;
constexpr int kScansEach = 5;

// Order 300: ten BONE, nothing shipped yet, and a CAMISA no one scans (so the
// order stays open and every late scan meets the balance); stock enough for
// every scan.
const char* const kOrder = R"(
insert into PEDIDO (CODIGO, FILIAL, NUM_OC) values (300, 1, 0);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (300, 3, 'AUTORIZADO', 1);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P300-1', 300, 'BONE', 10, 1, 5);
insert into PED_CORP (CODIGO, PEDIDO, PRODUTO, QTDE, SEQ, VALOR) values ('P300-2', 300, 'CAMISA', 1, 2, 10);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P300-1', 300, 0);
insert into EXPEDICAO (PRODUTO, PEDIDO, QTDE) values ('P300-2', 300, 0);
update PROD_EST set EST_ATUAL = 1000 where PRODUTO = 'BONE';
)";

TEST(ShippingConcurrency, SixteenPickersNeverShipMoreThanWasOrdered) {
  const auto server = test::serverParams();
  if (!server) GTEST_SKIP() << "no Firebird server (set ORV_TEST_FB_SERVER, e.g. by scripts/fbserver.sh)";
  DomainTestEnv env(*server, test::ShippingFixtureScript());
  env.main().run(test::ShippingSampleRows() + kOrder + test::ShippingSetting("001SAD", true) +
                 test::ShippingSetting("171FAT", true));

  std::atomic<int> registered{0}, refused{0};
  std::vector<std::string> others;
  std::mutex othersLock;
  std::vector<std::thread> pickers;
  for (int p = 0; p < kPickers; ++p) {
    pickers.emplace_back([&] {
      try {
        TOrvDAOAdmSalesOrder dao;  // a connection of its own
        dao.SetUserCurrentID(7);
        for (int i = 0; i < kScansEach; ++i) {
          json::Object item;
          item.Add("codigoPedido", json::Value(300));
          item.Add("codigoItem", json::Value("7890000000031"));
          std::string itemID;
          if (dao.ShippingItemRegister(item, itemID)) {
            ++registered;
          } else if (dao.MessageResult() ==
                     "Item [ Item: BONE Cd.Bar: 7890000000031 ] com Quantidade Superior a Registrada no Pedido 300") {
            ++refused;
          } else {
            std::lock_guard lock(othersLock);
            others.push_back(dao.MessageResult());
          }
        }
      } catch (const std::exception& e) {
        std::lock_guard lock(othersLock);
        others.push_back(e.what());
      }
    });
  }
  for (auto& t : pickers) t.join();

  EXPECT_TRUE(others.empty()) << others.size() << " unexpected answers, the first: " << others.front();
  EXPECT_EQ(registered.load(), 10);
  EXPECT_EQ(refused.load(), kPickers * kScansEach - 10);
  const auto count = [&](const char* sql) { return DomainTestEnv::queryInt(env.main(), sql); };
  EXPECT_EQ(count("select cast(QTDE as integer) from EXPEDICAO where PRODUTO = 'P300-1'"), 10);
  EXPECT_EQ(count("select count(*) from EXPEDICAO_LOG where CODIGO_PEDIDO = 300"), 10);
  EXPECT_EQ(count("select count(distinct CODIGO) from ESTOQUE_MANUAL where NUM_PE = 300"), 10);
  EXPECT_EQ(count("select cast(sum(QTDE) as integer) from ESTOQUE_MANUAL where NUM_PE = 300"), 10);
  DomainTestEnv::drainBackground();
}

}  // namespace
}  // namespace orv
