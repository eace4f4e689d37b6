// What the Magazord clients (site and marketplace) keep of an order beyond
// what the platform contract's AmountsBalance and LineDiscount hold for every
// platform (a line's own discount, the freight and discount the platform
// sends): a quote read again keeps the delivery date its operator set, and a
// marketplace order without a freight member has the freight its total
// holds beyond the items.
#include <gtest/gtest.h>

#include "magazord_marketplace/magazord_marketplace_v1.h"
#include "magazord_site/magazord_rest_v1.h"
#include "platform_contract.h"
#include "raw_query.h"
#include "store_client_fixture.h"

namespace orv {
namespace {

using test::FakeReply;

// CAM001 in size M (position 2, switched on); BON02 without sizes, priced in table 1 above
// what the platforms sold it for.
const char* const kMagazordAmountsRows = R"(
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, GRADE) values ('CAM001', 'CAMISA', 'PA', 'S', 7);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('BON02', 'BONE', 'PA', 'S');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7891000000022', 'CAM001', 7, 2, 'M');
insert into PRODUTO_GRADE (PRODUTO, GRADE02) values ('CAM001', 'S');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'BON02', 1, 39.9);
)";

template <class C>
class MagazordAmounts : public test::StoreClientTest<C> {
 protected:
  MagazordAmounts() : test::StoreClientTest<C>(kMagazordAmountsRows, EncodeDateTime(2026, 3, 10, 10, 0, 0), "mzamounts") {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());  // the orders domain's writer
    TOrvIntegrationAuth& a = this->client.Auth();
    a.ResourceURI = "/api";
    a.ConsumerKey = "mz-user";
    a.ConsumerSecret = "mz-s3cr3t";
    a.Authentication = 2;
    this->client.PrepareAuth();
  }
  std::string Delivery(std::int32_t quote) {
    return test::DomainTestEnv::queryText(this->env.main(),
                                          "select ENTREGA from ORCAMENTO where CODIGO = " +
                                              std::to_string(quote));
  }
  // The operator moves the delivery date of the quote in the ERP.
  void MoveDelivery(std::int32_t quote) {
    this->env.main().run("update ORCAMENTO set ENTREGA = '28.03.2026' where CODIGO = " + std::to_string(quote));
  }
};

// ---------------------------------------------------------------------------
// Site

const char* const kSiteOrder = R"({"status":"success","data":{"id":7001,"codigo":"A1","dataHora":"2026-03-09 10:00:00",
  "valorProduto":"149.80","valorFrete":"15.30","valorDesconto":"10.00","valorTotal":"155.10","pedidoSituacao":1,
  "pedidoSituacaoDescricao":"aguardando","pessoaId":55,"email":"ana@x.com","formaPagamentoId":"pix",
  "arrayPedidoRastreio":[{"pedidoItem":[
    {"quantidade":2,"valorUnitario":"59.90","valorItem":"119.80","valorDesconto":"10.00","produtoId":11,
     "produtoDerivacaoCodigo":"CAM001-M","produtoDerivacaoId":111},
    {"quantidade":1,"valorUnitario":"30.00","valorItem":"30.00","valorDesconto":"0","produtoId":12,
     "produtoDerivacaoCodigo":"BON02","produtoDerivacaoId":121}]}]}})";

const char* const kPerson = R"({"status":"success","data":{"tipo":1,"cpfCnpj":"123.456.789-09","nome":"ana souza",
  "pessoaEndereco":[]}})";

class MagazordSiteAmounts : public MagazordAmounts<TOrvMagazordRESTV1> {
 protected:
  MagazordSiteAmounts() {
    server.on("GET", "/api/v2/site/pedido/A1", FakeReply(200, kSiteOrder));
    server.on("GET", "/api/v2/site/pessoa/55", FakeReply(200, kPerson));
  }
  std::int32_t Read() {
    EXPECT_TRUE(client.SetSalesOrder(json::Parse(R"({"id":7001,"codigo":"A1"})").AsObject(), 0));
    return test::QuoteOfPlatformOrder(env.main(), 4, 7001);
  }
};

TEST_F(MagazordSiteAmounts, AnOrderReadAgainKeepsTheOperatorsDeliveryDate) {
  const std::int32_t quote = Read();
  ASSERT_GT(quote, 0);
  MoveDelivery(quote);
  EXPECT_EQ(Read(), quote);
  EXPECT_EQ(Delivery(quote), "2026-03-28 00:00:00");
}

// ---------------------------------------------------------------------------
// Marketplace

// Items 269.20 less 10 off one line, freight 15.30: the marketplace's total
// is 274.50. Without its freight member, the freight is what the total holds
// beyond the items (with it, the contract's AmountsBalance).
std::string MarketOrder(std::int64_t id, const std::string& freight) {
  return R"({"id":)" + std::to_string(id) + R"(,"siteId":"S)" + std::to_string(id) +
         R"(","status":["approved"],"dateCreated":"2026-03-09T10:00:00","estimatedDeliveryDate":"2026-03-20T00:00:00",)"
         R"("totalAmount":"274.50",)" + freight +
         R"("client":{"documentNumber":"123.456.789-09","name":"ana souza"},)"
         R"("items":[{"item":{"id":"CAM001-M"},"quantity":2,"price":"119.80","discount":"10"},)"
         R"({"item":{"id":"BON02"},"quantity":1,"price":"29.60"}]})";
}

class MagazordMarketAmounts : public MagazordAmounts<TOrvMagazordMktPlaceRESTV1> {
 protected:
  std::int32_t Read(std::int64_t id, const std::string& freight) {
    EXPECT_TRUE(client.SetSalesOrder(json::Parse(MarketOrder(id, freight)).AsObject()));
    return test::QuoteOfPlatformOrder(env.main(), 4, id);
  }
};

TEST_F(MagazordMarketAmounts, WithoutAFreightMemberTheFreightIsWhatTheTotalHoldsBeyondTheItems) {
  const std::int32_t quote = Read(8002, "");
  ASSERT_GT(quote, 0);
  EXPECT_AMOUNTS_BALANCE(env.main(), quote,
                         (test::SentOrder{{{"CAM001", 239.60, 10}, {"BON02", 29.60, 0}}, 15.30, 10, {}}));
  EXPECT_EQ(test::DomainTestEnv::queryText(env.main(), "select cast(TOTAL_NOTA as numeric(9,2)) from ORCAMENTO "
                                                       "where CODIGO = " + std::to_string(quote)),
            "274.50");
}

TEST_F(MagazordMarketAmounts, AnOrderReadAgainKeepsTheOperatorsDeliveryDate) {
  const std::int32_t quote = Read(8001, R"("shippingCost":"15.30",)");
  ASSERT_GT(quote, 0);
  EXPECT_EQ(Delivery(quote), "2026-03-20 00:00:00");
  MoveDelivery(quote);
  EXPECT_EQ(Read(8001, R"("shippingCost":"15.30",)"), quote);
  EXPECT_EQ(Delivery(quote), "2026-03-28 00:00:00");
}

}  // namespace
}  // namespace orv
