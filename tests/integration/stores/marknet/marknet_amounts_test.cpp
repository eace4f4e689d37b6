// What a Marknet order's amounts become in the quote the orders domain
// writes: each line's final percentage as its discount, the lines at the
// platform's prices, a header that balances with them.
#include <gtest/gtest.h>

#include "amounts_balance.h"
#include "marknet/marknet_rest_v1.h"
#include "store_client_fixture.h"

namespace orv {
namespace {

using test::FakeReply;

// P1 is priced in table 1 above what the platform sold it for.
const char* const kRows = R"(
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('P1', 'CAMISA', 'PA', 'S');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('P2', 'BONE', 'PA', 'S');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE) values ('P1', 'S', 1);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE) values ('P2', 'S', 1);
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'P1', 1, 59.9);
)";

class MarknetAmounts : public test::StoreClientTest<TOrvMarknetRESTV1> {
 protected:
  MarknetAmounts() : StoreClientTest(kRows, EncodeDateTime(2026, 3, 10, 12, 0, 0), "marknetamounts") {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());  // the orders domain's writer
    TOrvIntegrationAuth& a = client.Auth();
    a.ResourceURI = "/api/";
    a.ConsumerKey = "id";
    a.ConsumerSecret = "secret";
    a.CodeApp = "app";
    a.DataUpdate = EncodeDateTime(2026, 3, 10, 10, 30, 0);
    client.PrepareAuth();
  }
};

// Lines of 100 at 10% and 30 at none; the order's final 10% of 130 off; freight 10.
TEST_F(MarknetAmounts, EachLinesPercentageIsItsDiscountAndTheQuoteBalances) {
  server.on("POST", "/api/pegarPedidos",
            FakeReply(200, R"({"pedidos":[{"cdPedido":701,"dtStatus":"2026-03-10T09:00:00Z","vlFrete":"10",)"
                           R"("prDescontoFinal":"10","cliente":{"cdCliente":31},"itens":[)"
                           R"({"cdSku":"P1","qtItem":"2","vlCarrinho":"50","prDescontoFinal":"10"},)"
                           R"({"cdSku":"P2","qtItem":"1","vlCarrinho":"30","prDescontoFinal":"0"}]}]})"));
  server.on("POST", "/api/pegarClientesPorCds",
            FakeReply(200, R"({"clientes":[{"stNome":"maria","inTipo":"f","clienteF":{"stCpf":"123.456.789-09"}}]})"));
  client.SyncSalesOrder();
  const std::int32_t quote = test::QuoteOfPlatformOrder(env.main(), 4, 701);
  ASSERT_GT(quote, 0);
  EXPECT_AMOUNTS_BALANCE(env.main(), quote, (test::SentOrder{{{"P1", 100, 10}, {"P2", 30, 0}}, 10, 13}));
}

}  // namespace
}  // namespace orv
