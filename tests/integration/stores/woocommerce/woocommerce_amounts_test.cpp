// What a WooCommerce order's amounts become in the quote the orders domain
// writes: the lines at the store's prices, the order's discount and freight,
// a header that balances with them.
#include <gtest/gtest.h>

#include "amounts_balance.h"
#include "store_client_fixture.h"
#include "woocommerce/woocommerce_client.h"

namespace orv {
namespace {

using test::FakeReply;

// CAM001 in size M (position 2) and BON02, both priced in table 1 apart from
// what the store sold them for.
const char* const kRows = R"(
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, GRADE) values ('CAM001', 'CAMISA', 'PA', 'S', 7);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('BON02', 'BONE', 'PA', 'S');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7891000000022', 'CAM001', 7, 2, 'M');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'CAM001', 1, 79.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('2', 'BON02', 1, 59.9);
)";

// Two shirts of size M and a cap, 209.30; 10 off the order; freight 15.30.
const char* const kOrder = R"([{"id":1019,"status":"pending","date_created":"2024-03-11T10:00:00",
 "total":"214.60","discount_total":"10.00","shipping_total":"15.30",
 "billing":{"first_name":"Ana","last_name":"Souza","address_1":"Rua A","cpf":"123.456.789-09"},
 "shipping":{"address_1":"Rua A"},
 "line_items":[{"product_id":700,"variation_id":702,"sku":"CAM001-M","quantity":2,"subtotal":"139.80","price":69.9},
               {"product_id":600,"variation_id":0,"sku":"BON02","quantity":1,"subtotal":"69.50","price":69.5}]}])";

class WooAmounts : public test::StoreClientTest<TOrvWooCommerceRESTV2> {
 protected:
  WooAmounts() : StoreClientTest(kRows, EncodeDateTime(2024, 3, 12, 15, 0, 0), "wooamounts") {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());  // the orders domain's writer
    TOrvIntegrationAuth& a = client.Auth();
    a.ResourceURI = "/wp-json/wc/v3";
    a.Authentication = 2;
    a.ConsumerKey = "ck_woo";
    a.ConsumerSecret = "cs_woo";
    a.DataUpdate = EncodeDateTime(2024, 3, 12, 8, 0, 0);
    client.PrepareAuth();
  }
};

TEST_F(WooAmounts, TheQuoteBalancesAtTheStoresPrices) {
  server.on("GET", "/wp-json/wc/v3/orders", FakeReply(200, kOrder));
  server.on("GET", "/wp-json/wc/v3/orders", FakeReply(200, "[]"));
  server.on("PUT", "/wp-json/wc/v3/orders/1019", FakeReply(200, "{}"));
  client.SyncSalesOrder();
  const std::int32_t quote = test::QuoteOfPlatformOrder(env.main(), 4, 1019);
  ASSERT_GT(quote, 0);
  EXPECT_AMOUNTS_BALANCE(env.main(), quote, (test::SentOrder{{{"CAM001", 139.80, 0}, {"BON02", 69.50, 0}}, 15.30, 10}));
}

}  // namespace
}  // namespace orv
