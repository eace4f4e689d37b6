// What an AnyMarket order's amounts become in the quote the orders domain
// writes: the lines at the prices the hub sold them for, a header that
// balances with them.
#include <gtest/gtest.h>

#include "amounts_balance.h"
#include "anymarket/anymarket_rest_v2.h"
#include "store_client_fixture.h"

namespace orv {
namespace {

using test::FakeReply;

// CAM01 (hub product 7001) is priced in table 1 below what the hub sold it for.
const char* const kRows = R"(
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('CAM01', 'CAMISA', 'PA', 'S');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('BON02', 'BONE', 'PA', 'S');
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (7001, 4, 'CAM01', 'CAM01');
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO) values (7002, 4, 'BON02', 'BON02');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'CAM01', 1, 99.9);
)";

// Lines of 200 (10 off) and 30; freight 15.30; the order's discount is the
// lines'.
const char* const kOrder = R"({"id":88123,"accountName":"Loja Norte","marketPlaceNumber":"2000001",
"status":"PAID_WAITING_SHIP","createdAt":"2026-03-09T14:20:00Z","gross":230,"discount":10,"total":235.30,
"freight":15.30,"buyer":{"name":"Maria Souza","document":"123.456.789-09","documentType":"CPF"},
"items":[{"product":{"id":7001},"sku":{"id":81,"partnerId":"CAM01"},"amount":2,"unit":100,"gross":200,
  "discount":10,"total":190},
 {"product":{"id":7002},"sku":{"id":82,"partnerId":"BON02"},"amount":1,"unit":30,"gross":30,"discount":0,"total":30}]})";

class AnyMarketAmounts : public test::StoreClientTest<TOrvAnyMarketRESTV2> {
 protected:
  AnyMarketAmounts() : StoreClientTest(kRows, EncodeDateTime(2026, 3, 10, 10, 0, 0), "anymktamounts") {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());  // the orders domain's writer
    TOrvIntegrationAuth& a = client.Auth();
    a.ResourceURI = "/v2";
    a.ConsumerKey = "hub-token";
    a.OrderStatus = "PAID_WAITING_SHIP";
    a.DataUpdate = EncodeDateTime(2026, 3, 10, 8, 30, 0);
    client.PrepareAuth();
  }
};

TEST_F(AnyMarketAmounts, TheQuoteBalancesAtTheHubsPrices) {
  server.on("GET", "/v2/orders",
            FakeReply(200, std::string(R"({"content":[)") + kOrder + R"(],"page":{"totalElements":1}})"));
  client.SyncSalesOrder();
  const std::int32_t quote = test::QuoteOfPlatformOrder(env.main(), 4, 88123);
  ASSERT_GT(quote, 0);
  EXPECT_AMOUNTS_BALANCE(env.main(), quote, (test::SentOrder{{{"CAM01", 200, 10}, {"BON02", 30, 0}}, 15.30, 10}));
}

}  // namespace
}  // namespace orv
