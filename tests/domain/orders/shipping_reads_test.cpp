// The shipping conference's screens: items with their status colours and
// sizes, the sizes of one item, the log newest first, and the totals.
#include <gtest/gtest.h>

#include <map>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "json_text.h"
#include "shipping_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

// Order 200: one item per status colour, one without available stock (not
// listed), one with sizes, one with nothing ordered.
const char* const kItems = R"(
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO, UNIDADE_ITEM,
  DESCRICAO_ITEM, CODIGO_GRADE_ITEM, QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_FISICO, CODIGO_FILIAL,
  LOCALIZA_ITEM, MARCA_ITEM, IMAGEM48X48, QTDE_EMPENHO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL, ESTOQUE_RESERVA,
  RESERVA_LOTE, EXPED_STATUS_ITEM, EXPED_OBSERVACOES)
  values (200, 1, 'P200-A ', 'A', 3, 'UN', 'NADA EXPEDIDO', 0, 0, 0, 3, 7.5, 1, 'R1', 'MARCA', 'img', 1, 'N', 'S', 'N', 'X', 1, 'obs');
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO,
  QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL)
  values (200, 2, 'P200-B', 'B', 3, 0, 2, 1, 'N', 'S');
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO,
  QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL)
  values (200, 3, 'P200-C', 'C', 3, 1, 0, 2, 'N', 'S');
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO,
  QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL)
  values (200, 4, 'P200-D', 'D', 3, 3, 0, 0, 'N', 'S');
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO,
  QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL)
  values (200, 5, 'P200-E', 'E', 3, 2, 1, 0, 'N', 'S');
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO,
  QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL)
  values (200, 6, 'P200-F', 'F', 3, 0, 0, 3, 'N', 'N');
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO,
  QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL)
  values (200, 7, 'P200-G', 'G', 3, 1, 0, 2, 'S', 'S');
insert into FX_PEDIDO_EXPEDICAO_ITENS (CODIGO_PEDIDO, SEQUENCIA_ITEM, ITEM_ID, CODIGO_ITEM, QTDE_PEDIDO,
  QTDE_EXPEDICAO, QTDE_CANCELADA, QTDE_SALDO, ESTOQUE_GRADE, ESTOQUE_DISPONIVEL)
  values (200, 8, 'P200-H', 'H', 0, 0, 0, 0, 'N', 'S');
insert into FX_PRODUTO_TIPO_ENTRADA values ('A', 2, 'EXPRESSA', 3);
insert into FX_EXPEDICAO_ITENS_GRADE values ('P200-G', 200, 'P', 2, 1, 0, 1, 4, 0.5, 1);
insert into FX_EXPEDICAO_ITENS_GRADE values ('P200-G', 200, 'M', 0, 0, 0, 0, 9, 0, 2);
insert into FX_EXPEDICAO_ITENS_GRADE values ('P200-G', 200, 'G', 1, 0, 0, 1, 2, 0, 3);
)";

// Fixture for the read screens. Members are built in declaration order, so the clock is already
// fixed and the database already exists when the dao is constructed, and they go away in reverse.
// Keep that order when adding a member.
class ShippingReadsTest : public ::testing::Test {
 protected:
  // The sample rows bring in order 100 with its items, user and log product. Order 200 is not
  // among them: a test that needs it runs kItems itself.
  void SetUp() override { env.main().run(test::ShippingSampleRows()); }

  // Linear search by codigoItem. The result is a reference into `items`, so the array must outlive
  // it; the tests keep the array in a local for that reason.
  const json::Object& ItemOf(const json::Array& items, const std::string& code) {
    for (const auto& item : items)
      if (item.AsObject().Find("codigoItem")->AsString() == code) return item.AsObject();
    // ADD_FAILURE records the failure without leaving the function, so something must still be
    // returned. The empty object is static because a reference to a plain local would dangle.
    ADD_FAILURE() << "no item " << code;
    static const json::Object none;
    return none;
  }

  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 20, 30)};
  DomainTestEnv env{test::ShippingFixtureScript()};
  TOrvDAOAdmSalesOrder dao;
};

// Reads order 200 once and checks it in three steps: the colours of the listed items, one item in
// full, and the size lists in their different forms.
TEST_F(ShippingReadsTest, ItemsCarryTheirStatusColourAndSizes) {
  env.main().run(kItems);
  const json::Array items = dao.ShipmentItems(200, 1);

  // The colour follows shipped, cancelled and remaining quantities. A has nothing shipped or
  // cancelled; B has 2 of 3 cancelled and none shipped; C and G have 1 shipped and 2 left. D (3
  // shipped) and E (2 shipped, 1 cancelled) both have nothing left and share a colour. H also has
  // a balance of 0, but nothing was ordered, so it keeps the colour of A.
  const std::map<std::string, std::string> colours = {{"A", "$FFD3D3D3"}, {"B", "$FF800000"}, {"C", "$FF4682B4"},
                                                      {"D", "$FF008080"}, {"E", "$FF008080"}, {"G", "$FF4682B4"},
                                                      {"H", "$FFD3D3D3"}};
  // Eight rows go in and seven come out. Together with the lookups below, the equal size also
  // proves that no unexpected item is listed.
  ASSERT_EQ(items.size(), colours.size());  // F has no stock available
  for (const auto& [code, colour] : colours) {
    // Adds the item code to any failure message raised inside this pass of the loop.
    SCOPED_TRACE(code);
    const json::Object& item = ItemOf(items, code);
    EXPECT_EQ(item.Find("corStatusItem")->AsString(), colour);
    EXPECT_EQ(item.Find("corBkgItem")->AsString(), "$FFF0E1E1");
  }

  const json::Object& a = ItemOf(items, "A");
  // Comparing the written text fixes member order and number format as well as values. The id
  // stored as 'P200-A ' comes out without its trailing blank, and RESERVA_LOTE 'X' reads as true
  // while ESTOQUE_RESERVA 'N' reads as false. A has no grid, so its size list is a single "Total"
  // entry repeating the item's own quantities.
  EXPECT_EQ(json::Write(a),
            R"({"sequenciaItem":1,"ItemID":"P200-A","codigoItem":"A","unItem":"UN","descricaoItem":"NADA EXPEDIDO",)"
            R"("codigoGrade":0,"qtdeItem":3,"qtdeExpedicao":0,"qtdeCancelada":0,"qtdeEmpenho":1,"saldoItem":3,)"
            R"("saldoEstoqueFisico":7.5,"codigoEmpresa":1,"marcaItem":"MARCA","localizaItem":"R1","imagemItem":"img",)"
            R"("tipoEntregaCodigo":2,"tipoEntregaDescricao":"EXPRESSA","tipoEntregaDias":3,"estoqueDisponivel":true,)"
            R"("estoqueReserva":false,"reservaLote":true,"expedStatusItem":1,"expedObservacoes":"obs",)"
            R"("corStatusItem":"$FFD3D3D3","corBkgItem":"$FFF0E1E1","tamanhosItem":[{"siglaGrade":"Total",)"
            R"("qtdeItem":3,"qtdeExpedicao":0,"qtdeCancelada":0,"qtdeEmpenho":1,"saldoItem":3,"saldoEstoqueFisico":7.5}]})");
  // sizes from the procedure, the one with nothing ordered left out
  EXPECT_EQ(json::Write(json::Value(*ItemOf(items, "G").Find("tamanhosItem"))),
            R"([{"siglaGrade":"P","qtdeItem":2,"qtdeExpedicao":1,"qtdeCancelada":0,"qtdeEmpenho":0.5,"saldoItem":1,)"
            R"("saldoEstoqueFisico":4},{"siglaGrade":"G","qtdeItem":1,"qtdeExpedicao":0,"qtdeCancelada":0,)"
            R"("qtdeEmpenho":0,"saldoItem":1,"saldoEstoqueFisico":2}])");
  // H has no grid either, but with 0 ordered even the "Total" entry is left out.
  EXPECT_TRUE(ItemOf(items, "H").Find("tamanhosItem")->AsArray().empty());

  // Neither call is an error: the caller gets an empty list.
  EXPECT_TRUE(dao.ShipmentItems(200, 2).empty());
  EXPECT_TRUE(dao.ShipmentItems(0, 1).empty());
}

TEST_F(ShippingReadsTest, ItemDetailGivesTheSizesOfOneItem) {
  env.main().run(kItems);
  // P200-G has three size rows. M has 9 in stock but 0 ordered, so it is dropped and two remain.
  EXPECT_EQ(dao.ShipmentItemDetail(200, "P200-G").Find("tamanhosItem")->AsArray().size(), 2u);
  // Without an order or with a blank item id the member is still there, holding an empty list, so
  // a reader need not test for its presence.
  EXPECT_EQ(json::Write(dao.ShipmentItemDetail(0, "P200-G")), R"({"tamanhosItem":[]})");
  EXPECT_EQ(json::Write(dao.ShipmentItemDetail(200, "  ")), R"({"tamanhosItem":[]})");
}

// Writes one row per minute from 10:01 to 10:31, one more than the 30 that fit on a page.
TEST_F(ShippingReadsTest, TheLogPageIsNewestFirst) {
  std::string rows;
  // The counter doubles as the minute of the timestamp, so the bound has to stay below 60.
  for (int i = 1; i <= 31; ++i)
    rows += "insert into EXPEDICAO_LOG values (" + std::to_string(i) +
            ", 'P100-1', 100, 'CAMISA', '7890000000017', 7, '14.03.2025 10:" + (i < 10 ? "0" : "") +
            std::to_string(i) + ":00');\n";
  // A row of order 101, without a date. If the filter by order were lost, the second page would
  // hold two rows instead of one.
  env.main().run(rows + "insert into EXPEDICAO_LOG values (99, 'P101-1', 101, 'BONE', '7890000000031', 7, null);");

  const json::Array first = dao.ShipmentLog(100, 1);
  ASSERT_EQ(first.size(), 30u);
  // The log row holds only the codes of user and product; the user's name, the description and the
  // unit are looked up from the sample rows.
  EXPECT_EQ(json::Write(first[0]),
            R"({"dataRegistro":"2025-03-14T10:31:00.000Z","codigoUsuario":7,"nomeUsuario":"ANA SEPARADORA",)"
            R"("codigoBarrasItem":"7890000000017","codigoItem":"CAMISA","descricaoItem":"CAMISA POLO","unItem":"UN"})");
  const json::Array second = dao.ShipmentLog(100, 2);
  // Row 31 is the newest and opens page 1, which leaves only row 1, from 10:01, for page 2.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].AsObject().Find("dataRegistro")->AsString(), "2025-03-14T10:01:00.000Z");
  EXPECT_TRUE(dao.ShipmentLog(0, 1).empty());
}

TEST_F(ShippingReadsTest, ShipmentIsTheOrderHeaderWithItsShippingTotals) {
  env.main().run(R"(
insert into FX_PEDIDOS (CODIGO_PEDIDO, CODIGO_CLASSIFICA, EMISSAO_PEDIDO, CODIGO_FILIAL, NOME_PESSOA,
  DIAS_PRODUCAO_EXPEDICAO, TOTAL_QTDE) values (100, 'PV', '10.03.2025 15:30:00', 1, 'CLIENTE UM', 2.5, 8);
update EXPEDICAO set QTDE = 1 where PRODUTO = 'P100-1';
)");
  const json::Object shipment = dao.Shipment(100);
  // The last 6 of the 52 members are the totals that ShipmentResume also gives. Adding a member to
  // either part changes this count and may shift the offsets from end() used below.
  ASSERT_EQ(shipment.size(), 52u);
  EXPECT_EQ(shipment.begin()->name, "codigoPedido");
  EXPECT_EQ(json::Write(*shipment.Find("codigoPedido")), "100");
  // The order was issued at 15:30, but only the date is given. The delivery date was not filled in
  // above and comes out as an empty text.
  EXPECT_EQ(shipment.Find("dataEmissao")->AsString(), "2025-03-10");
  EXPECT_EQ(shipment.Find("dataEntrega")->AsString(), "");
  EXPECT_EQ(shipment.Find("nomePessoa")->AsString(), "CLIENTE UM");
  EXPECT_EQ(json::Write(*shipment.Find("diasProducaoExpedicao")), "2.5");
  // the shipping status of the order, then the totals
  EXPECT_EQ(shipment.Find("statusExpedicaoDescricao")->AsString(), "AUTORIZADO");
  // Seven from the end is the last member of the order's own part; six from the end is the first
  // total.
  EXPECT_EQ((shipment.end() - 7)->name, "statusExpedicaoPrioridade");
  EXPECT_EQ((shipment.end() - 6)->name, "qtdeExpedicao");
  EXPECT_EQ(json::Write(*shipment.Find("qtdeExpedicao")), "1");

  // an order that does not exist: zeros and empty texts
  const json::Object none = dao.Shipment(555);
  // An unknown order number keeps the full set of members with neutral values, whereas order 0
  // gives an object with no members at all.
  ASSERT_EQ(none.size(), 52u);
  EXPECT_EQ(json::Write(*none.Find("codigoPedido")), "0");
  EXPECT_EQ(none.Find("nomePessoa")->AsString(), "");
  EXPECT_EQ(none.Find("dataEmissao")->AsString(), "");
  EXPECT_TRUE(dao.Shipment(0).empty());
}

TEST_F(ShippingReadsTest, ResumeTotalsTheOrderAndIsZeroWithoutOne) {
  // As text this also pins the order of the six totals.
  const char* const kZeros =
      R"({"qtdeExpedicao":0,"qtdeCancelada":0,"qtdeEmpenho":0,"qtdeSaldo":0,"qtdeDisponivel":0,"qtdeReservada":0})";
  EXPECT_EQ(json::Write(dao.ShipmentResume(0)), kZeros);
  EXPECT_EQ(json::Write(dao.ShipmentResume(555)), kZeros);  // no items

  // One unit shipped, half a unit cancelled, and two pledges of 1 that differ in REGISTRADO. Only
  // the open pledge shows in qtdeEmpenho, and it is not taken off qtdeSaldo: 8 - 1 - 0.5 = 6.5.
  env.main().run(R"(
update EXPEDICAO set QTDE = 1 where PRODUTO = 'P100-1';
insert into FX_EXPEDICAO_PPCP_CANC (PED_CORP, PEDIDO, PRODUTO, QTDE) values ('P100-2', 100, 'BONE', 0.5);
insert into PEDIDO_EXPEDICAO_STATUS_ITENS values (100, 'P100-1', 1);
insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, EXPEDICAO, CODIGO_PEDIDO, QUANTIDADE, REGISTRADO) values (1, 'P100-2', 100, 1, 0);
insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, EXPEDICAO, CODIGO_PEDIDO, QUANTIDADE, REGISTRADO) values (2, 'P100-2', 100, 1, 1);
)");
  // ordered 3 + 2 + 1 + 1 + 1 = 8; shipped 1; cancelled 0.5; the registered pledge left out
  EXPECT_EQ(json::Write(dao.ShipmentResume(100)),
            R"({"qtdeExpedicao":1,"qtdeCancelada":0.5,"qtdeEmpenho":1,"qtdeSaldo":6.5,"qtdeDisponivel":2,)"
            R"("qtdeReservada":2})");
}

}  // namespace
}  // namespace orv
