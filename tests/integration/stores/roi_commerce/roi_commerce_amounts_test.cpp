// What a ROI Commerce order's amounts become in the quote the orders domain
// writes: the lines at the store's prices, a header that balances with them.
#include <gtest/gtest.h>

#include "amounts_balance.h"
#include "roi_commerce/roi_commerce_rest_v1.h"
#include "store_client_fixture.h"

namespace orv {
namespace {

using test::FakeReply;

// P1 is priced in table 1 below what the store sold it for.
const char* const kRows = R"(
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('P1', 'CAMISA', 'PA', 'S');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('P2', 'BONE', 'PA', 'S');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE) values ('P1', 'S', 1);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE) values ('P2', 'S', 1);
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'P1', 1, 99.9);
)";

class RoiAmounts : public test::StoreClientTest<TOrvROICommerceRESTV1> {
 protected:
  RoiAmounts() : StoreClientTest(kRows, EncodeDateTime(2026, 3, 10, 10, 0, 0), "roiamounts") {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());  // the orders domain's writer
    client.Auth().ResourceURI = "/api";
    client.Auth().CodeApp = "roi-token";
    client.PrepareAuth();
  }
};

TEST_F(RoiAmounts, TheQuoteBalancesAtTheStoresPrices) {
  server.on("GET", "/api/fila-pedidos", FakeReply(200, R"({"Pedidos":[{"pedido_id":9001}]})"));
  server.on("GET", "/api/pedidos/9001",
            FakeReply(200, R"({"data_compra":"2026-03-09 14:00:00","previsao_entrega":"2026-03-20 00:00:00",)"
                           R"("sb_frete":"10.50","sb_subtotal":"230","sb_desconto":"20","total_compra":"220.50",)"
                           R"("df_nome_completo":"Maria Souza","de_cpf":"12345678909",)"
                           R"("items":[{"sku":"P1","quantidade":"2","preco":"100","total":"200"},)"
                           R"({"sku":"P2","quantidade":"1","preco":"30","total":"30"}]})"));
  server.on("DELETE", "/api/pedidos/9001", FakeReply(200, "{}"));
  client.SyncSalesOrder();
  const std::int32_t quote = test::QuoteOfPlatformOrder(env.main(), 4, 9001);
  ASSERT_GT(quote, 0);
  EXPECT_AMOUNTS_BALANCE(env.main(), quote, (test::SentOrder{{{"P1", 200, 0}, {"P2", 30, 0}}, 10.50, 20}));
}

}  // namespace
}  // namespace orv
