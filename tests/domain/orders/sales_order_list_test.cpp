#include "qry_sales_order_list.h"

#include <gtest/gtest.h>

#include "dao_adm_sales_order.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "order_fixtures.h"
#include "order_test_data.h"

namespace orv {
namespace {

using test::DomainTestEnv;
using test::Filter;
using test::Text;

// Orders of the list view. 101 pending in branch 1 (salesman 12), 102
// concluded in branch 1 (salesman 7), 103 cancelled in branch 2, 104 in branch
// 3, 105 of its branch's grouping classification, 106 in a branch without a
// grouping classification, 107 invoiced, 108 in production.
const std::string kListRows = R"(
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, ENTREGA_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL,
    CODIGO_VENDEDOR, TOTAL_PEDIDO, DESCRICAO_CLASSIFICA, NOME_VENDEDOR, FANTASIA_FILIAL, STATUS_PEDIDO, STATUS_COR,
    NOME_PESSOA, CODIGO_PESSOA, CIDADE_UF_PESSOA, TOTAL_ITENS, TOTAL_QTDE, TOTAL_EXPEDICAO, TOTAL_CANCELADOS,
    TOTAL_RESERVADO, OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (101, '01.03.2025 10:00:00', null, ' PEDVEN ', 1, 12, 150.5, 'PEDIDO DE VENDA', 'JOAO', 'MATRIZ', 'PENDENTE  ',
    65280, ' JOSE DA SILVA ', 5, 'MARINGA/PR', 2, 3.5, 1, 0.5, 2, 0, 'AGRUP');
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL, CODIGO_VENDEDOR,
    FECHADO_PEDIDO, OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (102, '02.03.2025 10:00:00', 'PEDVEN', 1, 7, '10.03.2025 09:00:00', 0, 'AGRUP');
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL, CODIGO_VENDEDOR,
    DT_CANCELAR, OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (103, '03.03.2025 10:00:00', 'PEDVEN', 2, 12, '04.03.2025 09:00:00', 0, 'AGRUP');
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL, CODIGO_VENDEDOR,
    OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (104, '04.03.2025 10:00:00', 'PEDVEN', 3, 12, 0, 'AGRUP');
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL, CODIGO_VENDEDOR,
    OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (105, '05.03.2025 10:00:00', 'AGRUP', 1, 12, 0, 'AGRUP');
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL, CODIGO_VENDEDOR,
    OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (106, '06.03.2025 10:00:00', '', 2, 12, 0, null);
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL, CODIGO_VENDEDOR,
    FECHADO_PEDIDO, FATURADO_PEDIDO, OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (107, '07.03.2025 10:00:00', 'PEDVEN', 1, 12, '08.03.2025 09:00:00', '09.03.2025 09:00:00', 0, 'AGRUP');
insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL, CODIGO_VENDEDOR,
    OP_PEDIDO, CLASSIFICA_AGRUPADA)
  values (108, '08.03.2025 10:00:00', 'PEDVEN', 1, 12, 108, 'AGRUP');
insert into FX_PEDIDO_EXPEDICAO_STATUS values (101, 3, 'AUTORIZADO', 2);
insert into FX_PEDIDO_EXPEDICAO_STATUS values (102, 0, 'PENDENTE', 1);
insert into FX_EXPEDICAO_STATUS_RESERVA values (101, 0, 'PENDENTE', 'P');
insert into FX_EXPEDICAO_STATUS_RESERVA values (102, 2, 'SEM RESERVA', 'S');
insert into FX_EXPEDICAO_STATUS_RESERVA values (103, 1, 'RESERVADO', 'R');
)";

const std::string kAllRanges = R"("pedidoInicial": 1, "pedidoFinal": 999999, "filialInicial": 1, "filialFinal": 99)";

class SalesOrderListTest : public ::testing::Test {
 protected:
  void SetUp() override { env.main().run(test::kOrderUserRows); }

  std::vector<int> Codes(const std::string& filterText, std::int64_t user = 1) {
    dao.SetUserCurrentID(user);
    std::vector<int> codes;
    // the first of repeated members counts: the case's own come first
    for (const json::Value& row : dao.SalesOrders(Filter("{" + filterText + kAllRanges + "}")))
      codes.push_back(std::stoi(Text(row.AsObject(), "codigoPedido")));
    return codes;
  }

  DomainTestEnv env{test::OrderFixtureScript()};
  TOrvDAOAdmSalesOrder dao;
};

TEST(SalesOrderListTypesTest, SetsBecomeOrdinalListsAscendingWithoutRepeats) {
  EXPECT_EQ(StatusReservasToList({TOrvAdmStatusReserva::psrSemReserva, TOrvAdmStatusReserva::psrPendente}), "0,2");
  EXPECT_EQ(StatusReservasToList({}), "");
  TOrvAdmStatusExpedicoes all;
  for (int i = 0; i < 8; ++i) all.Include(static_cast<TOrvAdmStatusExpedicao>(i));
  EXPECT_EQ(StatusExpedicoesToList(all), "0,1,2,3");  // ordinals past the last member say nothing
}

TEST(SalesOrderListTypesTest, SituationsAreJoinedWithOrInOrdinalOrder) {
  EXPECT_EQ(SituacoesCondition({TOrvAdmSituacaoPedido::spCancelados, TOrvAdmSituacaoPedido::spPendentes}),
            "(PE.FECHADO_PEDIDO is null and PE.DT_CANCELAR is null and PE.OP_PEDIDO = 0) or "
            "(PE.DT_CANCELAR is not null)");
  EXPECT_EQ(SituacoesCondition({}), "");
}

TEST_F(SalesOrderListTest, TheStatementWritesOnlyTheFiltersThatAreSet) {
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  auto qry = TOrvDBQueryBase::Create<TOrvQrySalesOrderList>(*conn);
  qry->SetCODIGO_USUARIO(2);
  qry->SetPEDIDO_FINAL(500);
  qry->SetFILIAL_INICIAL(1);
  qry->SetFILIAL_FINAL(3);
  qry->SetEMISSAO_INICIAL(EncodeDate(2025, 3, 1));  // one end only: no line
  qry->SetCONCLUSAO_INICIAL(EncodeDate(2025, 3, 1));
  qry->SetCONCLUSAO_FINAL(EncodeDateTime(2025, 3, 31, 23, 59, 59));
  qry->SetVENDEDOR(12);
  qry->SetSITUACAO({TOrvAdmSituacaoPedido::spPendentes, TOrvAdmSituacaoPedido::spCancelados});
  qry->SetSTATUS_RESERVA({TOrvAdmStatusReserva::psrSemReserva, TOrvAdmStatusReserva::psrPendente});
  ASSERT_FALSE(qry->Open());
  ASSERT_EQ(qry->MessageResult(), "");
  const std::vector<std::string>& sql = qry->SQL();
  ASSERT_GT(sql.size(), 27u);
  EXPECT_EQ(sql[1], "  PE.CODIGO_PEDIDO,");
  EXPECT_EQ(sql[26], "  VPES.EXPEDICAO_PRIORIDADE");
  const std::vector<std::string> tail(sql.begin() + 27, sql.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "from VWS_BI_PEDIDOS_LISTA PE",
                      "inner join USUARIO_FILIAL UF on (UF.CODIGO_USUARIO = 2 and UF.CODIGO_FILIAL = PE.CODIGO_FILIAL)",
                      "left join VWS_PEDIDO_EXPEDICAO_STATUS VPES on (PE.CODIGO_PEDIDO = VPES.CODIGO_PEDIDO)",
                      "left join VWS_EXPEDICAO_STATUS_RESERVA VESR on (PE.CODIGO_PEDIDO = VESR.CODIGO_PEDIDO)",
                      "where PE.CODIGO_PEDIDO between 0 and 500",
                      "and PE.CODIGO_FILIAL between 1 and 3",
                      "and PE.FECHADO_PEDIDO between '01.03.2025 00:00:00' and '31.03.2025 23:59:59'",
                      "and PE.CODIGO_VENDEDOR = 12",
                      "and ((PE.FECHADO_PEDIDO is null and PE.DT_CANCELAR is null and PE.OP_PEDIDO = 0) or "
                      "(PE.DT_CANCELAR is not null))",
                      "and VESR.STATUS_RESERVA_CODIGO in(0,2)",
                      "and (coalesce(PE.CLASSIFICA_AGRUPADA, '') = '' or PE.CODIGO_CLASSIFICA is distinct from "
                      "PE.CLASSIFICA_AGRUPADA)",
                      "order by PE.EMISSAO_PEDIDO, PE.CODIGO_PEDIDO",
                  }));

  // a page: the order numbers of the page first, with only the joins the filters need
  qry->SetRecsPage(3, 30);
  ASSERT_FALSE(qry->Open());
  ASSERT_EQ(qry->MessageResult(), "");
  const std::vector<std::string> paged(qry->SQL().begin() + 27, qry->SQL().end());
  const std::string in(6, ' ');
  EXPECT_EQ(paged, (std::vector<std::string>{
                       "from (select PE.CODIGO_PEDIDO",
                       in + "from VWS_BI_PEDIDOS_LISTA PE",
                       in + "inner join USUARIO_FILIAL UF on (UF.CODIGO_USUARIO = 2 and UF.CODIGO_FILIAL = "
                            "PE.CODIGO_FILIAL)",
                       in + "left join VWS_EXPEDICAO_STATUS_RESERVA VESR on (PE.CODIGO_PEDIDO = VESR.CODIGO_PEDIDO)",
                       in + tail[4],
                       in + tail[5],
                       in + tail[6],
                       in + tail[7],
                       in + tail[8],
                       in + tail[9],
                       in + tail[10],
                       in + "order by PE.EMISSAO_PEDIDO, PE.CODIGO_PEDIDO",
                       in + "rows 61 to 90) PG",
                       "inner join VWS_BI_PEDIDOS_LISTA PE on (PE.CODIGO_PEDIDO = PG.CODIGO_PEDIDO)",
                       "left join VWS_PEDIDO_EXPEDICAO_STATUS VPES on (PE.CODIGO_PEDIDO = VPES.CODIGO_PEDIDO)",
                       "left join VWS_EXPEDICAO_STATUS_RESERVA VESR on (PE.CODIGO_PEDIDO = VESR.CODIGO_PEDIDO)",
                       "order by PE.EMISSAO_PEDIDO, PE.CODIGO_PEDIDO",
                   }));
}

TEST_F(SalesOrderListTest, ARowIsWrittenMemberByMemberWithListDates) {
  env.main().run(kListRows);
  dao.SetUserCurrentID(1);
  const json::Array rows = dao.SalesOrders(Filter(R"({"pedidoInicial": 101, "pedidoFinal": 101, )" + kAllRanges + "}"));
  ASSERT_EQ(rows.size(), 1u);
  const json::Object& row = rows[0].AsObject();
  EXPECT_EQ(json::Write(row),
            R"({"codigoPedido":101,"emissaoPedido":"2025-03-01T10:00:00.000Z",)"
            R"("entregaPedido":"1899-12-30T00:00:00.000Z","codigoClassifica":"PEDVEN","codigoEmpresa":1,)"
            R"("codigoVendedor":12,"totalPedido":150.5,"descricaoClassifica":"PEDIDO DE VENDA","nomeVendedor":"JOAO",)"
            R"("fantasiaEmpresa":"MATRIZ","statusPedido":"PENDENTE  ","corStatusPedido":65280,"codigoPessoa":5,)"
            R"("nomePessoa":"JOSE DA SILVA","cidadeUFPessoa":"MARINGA\/PR","statusReservaCodigo":0,)"
            R"("statusReservaDescricao":"PENDENTE","statusReservaSigla":"P","statusExpedicaoCodigo":3,)"
            R"("statusExpedicaoDescricao":"AUTORIZADO","statusExpedicaoPrioridade":2,"totalItens":2,)"
            R"("totalQtde":3.5,"qtdeExpedicao":1,"qtdeCancelada":0.5,"qtdeReservada":2})");
}

TEST_F(SalesOrderListTest, TheFilterSelectsTheOrders) {
  env.main().run(kListRows);
  const struct {
    const char* name;
    std::string filter;
    std::int64_t user;
    std::vector<int> codes;
  } cases[] = {
      // branches 1 and 2 only; 105 is grouped; 106's branch groups nothing
      {"everything", "", 1, {101, 102, 103, 106, 107, 108}},
      {"bound to salesman 12, branch 1", "", 2, {101, 107, 108}},
      {"no salesman: every salesman", "", 3, {101, 102, 103, 104, 106, 107, 108}},
      {"pending or cancelled", R"("situacao": [0, 3], )", 1, {101, 103, 106}},
      {"concluded", R"("situacao": [1], )", 1, {102}},
      {"invoiced", R"("situacao": [2], )", 1, {107}},
      {"in production", R"("situacao": [4], )", 1, {108}},
      {"ordinal 256 is 0", R"("situacao": [256], )", 1, {101, 106}},
      {"reservation repeated", R"("statusReserva": [2, 0, 2], )", 1, {101, 102}},
      {"reservation past the last member", R"("statusReserva": [7], )", 1, {101, 102, 103, 106, 107, 108}},
      {"shipping authorised", R"("statusExpedicao": [3], )", 1, {101}},
      {"shipping empty", R"("statusExpedicao": [], )", 1, {101, 102, 103, 106, 107, 108}},
      {"elements that are not integers are skipped", R"("situacao": ["0) or (1=1", 3], )", 1, {103}},
      {"a list that is not an array", R"("situacao": "0", )", 1, {101, 102, 103, 106, 107, 108}},
      {"emission period", R"("periodo": 0, "dataInicial": "2025-03-02T00:00:00Z", "dataFinal": "2025-03-03T23:00:00Z", )",
       1, {102, 103}},
      {"closing period", R"("periodo": 1, "dataInicial": "2025-03-10T00:00:00Z", "dataFinal": "2025-03-10T23:00:00Z", )",
       1, {102}},
      {"periodo 2: no date filter",
       R"("periodo": 2, "dataInicial": "2025-03-02T00:00:00Z", "dataFinal": "2025-03-02T23:00:00Z", )", 1,
       {101, 102, 103, 106, 107, 108}},
      {"one end only: no date filter", R"("periodo": 0, "dataInicial": "2025-03-02T00:00:00Z", )", 1,
       {101, 102, 103, 106, 107, 108}},
      {"order range", R"("pedidoInicial": 102, "pedidoFinal": 103, )", 1, {102, 103}},
      {"branch range", R"("filialInicial": 2, "filialFinal": 2, )", 1, {103, 106}},
  };
  for (const auto& c : cases) EXPECT_EQ(Codes(c.filter, c.user), c.codes) << c.name;
}

TEST_F(SalesOrderListTest, WithoutUpperBoundsTheListIsEmpty) {
  env.main().run(kListRows);
  dao.SetUserCurrentID(1);
  EXPECT_TRUE(dao.SalesOrders(Filter(R"({"pedidoInicial": 1, "filialFinal": 9})")).empty());
  EXPECT_TRUE(dao.SalesOrders({}).empty());
}

TEST_F(SalesOrderListTest, PagesOfThirtyCutInTheDatabase) {
  test::GenerateListOrders(env.main(), 1, 65);
  const struct {
    int page;
    std::size_t rows;
    int first;
  } cases[] = {{0, 30, 1}, {1, 30, 1}, {-4, 30, 1}, {2, 30, 31}, {3, 5, 61}, {4, 0, 0}};
  for (const auto& c : cases) {
    const std::vector<int> codes = Codes(R"("page": )" + std::to_string(c.page) + ", ");
    ASSERT_EQ(codes.size(), c.rows) << "page " << c.page;
    if (c.rows) EXPECT_EQ(codes.front(), c.first) << "page " << c.page;
  }
}

TEST_F(SalesOrderListTest, AFailedReadThrows) {
  env.main().run("drop view VWS_BI_PEDIDOS_LISTA;");
  dao.SetUserCurrentID(1);
  EXPECT_THROW(dao.SalesOrders(Filter("{" + kAllRanges + "}")), EOrvSelectError);
}

}  // namespace
}  // namespace orv
