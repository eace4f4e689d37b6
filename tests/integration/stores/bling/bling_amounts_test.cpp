// What a Bling order's amounts become in the quote the orders domain writes:
// each line's own discount, two sizes of one product in one row, and a
// header that balances with its items.
#include <gtest/gtest.h>

#include "amounts_balance.h"
#include "bling/bling_rest_v1.h"
#include "raw_query.h"
#include "store_client_fixture.h"

namespace orv {
namespace {

using test::FakeReply;

// CAM001 in sizes M (position 2) and G (3); Bling's "BL-BON02" is BON02.
const char* const kRows = R"(
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, GRADE) values ('CAM001', 'CAMISA', 'PA', 'S', 7);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO) values ('BON02', 'BONE', 'PA', 'S');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7891000000022', 'CAM001', 7, 2, 'M');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7891000000039', 'CAM001', 7, 3, 'G');
insert into INTEGRACAO_PRODUTOS_SKU values (4, 1, 'BL-BON02', 'BON02');
)";

// A Bling order with its items, the order's own discount, the freight and
// the total Bling computed.
std::string Order(const std::string& numero, const std::string& itens, const std::string& totals) {
  return R"({"retorno":{"pedidos":[{"pedido":{"numero":")" + numero + R"(","situacao":"Em aberto",)"
         R"("data":"2024-03-07","dataPrevista":"2024-03-15",)" + totals +
         R"(,"cliente":{"nome":"maria souza","cnpj":"123.456.789-09","email":"maria@x.com"},)"
         R"("itens":[)" + itens + "]}}]}}";
}

std::string Item(const std::string& codigo, const std::string& quantidade, const std::string& valor,
                 const std::string& desconto) {
  return R"({"item":{"codigo":")" + codigo + R"(","descricao":"x","quantidade":")" + quantidade +
         R"(","valorunidade":")" + valor + R"(","descontoItem":")" + desconto + R"("}})";
}

class BlingAmounts : public test::StoreClientTest<TOrvBlingRESTV1> {
 protected:
  BlingAmounts() : StoreClientTest(kRows, EncodeDateTime(2024, 3, 12, 10, 0, 0), "blingamounts") {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());  // the orders domain's writer
    TOrvIntegrationAuth& a = client.Auth();
    a.ResourceURI = "/Api/v2";
    a.ConsumerKey = "bl-key";
    a.OrderStatus = "6";
    a.DataUpdate = EncodeDateTime(2024, 3, 10, 14, 0, 0);
    client.PrepareAuth();
  }
  std::int32_t Import(const std::string& answer, std::int64_t numero) {
    server.on("GET", "/Api/v2/pedidos/json", FakeReply(200, answer));
    client.SyncSalesOrder();
    return test::QuoteOfPlatformOrder(env.main(), 4, numero);
  }
};

// A line with a discount stores that discount, a line without one none; the
// order's own discount counts in the header with the lines'.
TEST_F(BlingAmounts, EachLineStoresItsOwnDiscountNotItsWholeAmount) {
  const std::int32_t quote =
      Import(Order("7001", Item("CAM001-M", "2", "59.90", "12") + "," + Item("BL-BON02", "1", "30", "0"),
                   R"("totalprodutos":"149.80","desconto":"3","valorfrete":"15.30","totalvenda":"150.10")"),
             7001);
  ASSERT_GT(quote, 0);
  EXPECT_AMOUNTS_BALANCE(env.main(), quote,
                         (test::SentOrder{{{"CAM001", 119.80, 12}, {"BON02", 30, 0}}, 15.30, 15}));
  EXPECT_EQ(Count("select count(*) from ORC_CORP where PRODUTO = 'BON02' and VLR_DESC = 0 and PER_DESC = 0"), 1);
}

// 2 × M and 1 × G of CAM001 are one row of quantity 3 whose gross is both
// sizes', not the first size's.
TEST_F(BlingAmounts, TwoSizesOfOneProductAreOneRowWithBothAmounts) {
  const std::int32_t quote =
      Import(Order("7002", Item("CAM001-M", "2", "59.90", "0") + "," + Item("CAM001-G", "1", "59.90", "0"),
                   R"("totalprodutos":"179.70","valorfrete":"0","totalvenda":"179.70")"),
             7002);
  ASSERT_GT(quote, 0);
  test::RawQuery row(env.main(), "select SAIDA, GD02, GD03, TOTAL_PRODUTO, TOTAL_PRODUTO_BRUTO, VLR_DESC from ORC_CORP");
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.row().getDouble(0), 3);
  EXPECT_EQ(row.row().getDouble(1), 2);
  EXPECT_EQ(row.row().getDouble(2), 1);
  EXPECT_NEAR(row.row().getDouble(3), 179.70, 0.005);
  EXPECT_NEAR(row.row().getDouble(4), 179.70, 0.005);
  EXPECT_NEAR(row.row().getDouble(5), 0, 0.005);
  EXPECT_FALSE(row.next());
  EXPECT_AMOUNTS_BALANCE(env.main(), quote, (test::SentOrder{{{"CAM001", 119.80, 0}, {"CAM001", 59.90, 0}}, 0, 0}));
}

}  // namespace
}  // namespace orv
