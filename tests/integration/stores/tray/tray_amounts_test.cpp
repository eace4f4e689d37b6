// What a Tray order's amounts become in the quote the orders domain writes,
// beyond what the platform contract sends: its coupon and a payment discount
// as discount, a payment surcharge and the taxes as the charges the total
// holds (no row about the total).
#include <gtest/gtest.h>

#include "platform_contract.h"
#include "store_client_fixture.h"
#include "tray/tray_commerce_rest_v1.h"

namespace orv {
namespace {

using test::FakeReply;

// Store products 801 (CAM01) and 802 (BON02).
const char* const kTrayAmountsRows = R"(
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('CAM01', 'CAMISA', 'PA', 'S');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('BON02', 'BONE', 'PA', 'S');
)";

// Items 230; discount 2 and coupon 10; freight 15.30; taxes 1.20; the
// payment form's rate (a surcharge above 0, a discount below).
std::string Order(const std::string& id, const std::string& rate, const std::string& total) {
  return R"({"Order":{"id":")" + id + R"(","date":"2026-03-09","estimated_delivery_date":"2026-03-20",)"
         R"("taxes":"1.20","shipment_value":"15.30","partial_total":"230.00","discount":"2.00","total":")" + total +
         R"(","payment_method_rate":")" + rate + R"(","coupon":{"code":"C10","discount":"10.00"},)"
         R"("Customer":{"type":"0","name":"ana souza","cpf":"123.456.789-09"},)"
         R"("ProductsSold":[{"ProductsSold":{"product_id":"801","order_id":"1","quantity":"2","price":"100.00"}},)"
         R"({"ProductsSold":{"product_id":"802","order_id":"2","quantity":"1","price":"30.00"}}]}})";
}

class TrayAmounts : public test::StoreClientTest<TOrvTrayCommerceRESTV1> {
 protected:
  TrayAmounts() : StoreClientTest(kTrayAmountsRows, EncodeDateTime(2026, 3, 10, 10, 0, 0), "trayamounts") {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());  // the orders domain's writer
    TOrvIntegrationAuth& a = client.Auth();
    a.ResourceURI = "/web_api";
    a.AccessToken = "tray-token";
    a.ExpirationAccessToken = EncodeDateTime(2026, 3, 10, 12, 0, 0);
    a.OrderStatus = "a enviar";
    client.PrepareAuth();
    server.on("GET", "/web_api/orders/statuses",
              FakeReply(200, R"({"OrderStatuses":[{"OrderStatus":{"id":"9","status":"A ENVIAR"}}]})"));
    server.on("GET", "/web_api/products/801", FakeReply(200, R"({"Product":{"reference":"CAM01"}})"));
    server.on("GET", "/web_api/products/802", FakeReply(200, R"({"Product":{"reference":"BON02"}})"));
    server.on("PUT", "/web_api/orders/5001", FakeReply(200, "{}"));
    server.on("PUT", "/web_api/orders/5002", FakeReply(200, "{}"));
  }
};

TEST_F(TrayAmounts, DiscountsAndChargesBalanceTheTotal) {
  struct Case {
    const char* id;
    const char* rate;
    const char* total;  // 230 - 2 - 10 + 15.30 + 1.20 + rate
    double discount;
    std::vector<test::SentCharge> charges;
  };
  const Case cases[] = {Case{"5001", "-5.00", "229.50", 17, {{"taxes", 1.20}}},
                        Case{"5002", "4.00", "238.50", 12, {{"taxes", 1.20}, {"payment_method_rate", 4}}}};
  for (const Case& c : cases) {  // one listing a pass
    server.on("GET", std::string("/web_api/orders/") + c.id + "/complete", FakeReply(200, Order(c.id, c.rate, c.total)));
    server.on("GET", "/web_api/orders",
              FakeReply(200, std::string(R"({"Orders":[{"Order":{"id":")") + c.id + R"("}}]})"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    client.SyncSalesOrder();
    const std::int32_t quote = test::QuoteOfPlatformOrder(env.main(), 4, std::stoll(c.id));
    ASSERT_GT(quote, 0);
    EXPECT_AMOUNTS_BALANCE(env.main(), quote,
                           (test::SentOrder{{{"CAM01", 200, 0}, {"BON02", 30, 0}}, 15.30, c.discount, c.charges}));
  }
}

}  // namespace
}  // namespace orv
