/*
 * Checks the sales and quote totals per branch, the sales per charge type, and the rankings of
 * products and product groups. Every test starts from the same two scripts of orders, built so
 * that each excluded order would visibly change a figure if it slipped in. Most checks go through
 * Rows, which sets the user, completes the filter with the March range, calls one dao method and
 * compares the result as JSON text, so member and row order count too. One test drives the
 * grouping query directly to look at the statement it builds.
 */
#include "qry_business_totals.h"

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

// The totals' orders: 1 (branch 1, salesman 12, BOL, concluded in March), 2
// (branch 1, salesman 7, CAR), 3 (branch 2, issued in February, concluded in
// April), 4 cancelled, 5 not a sale, 6 in branch 3. Two quotes of branch 1,
// one of them cancelled.
const std::string kTotalsRows = R"(
insert into FX_BI_PEDIDOS values (1, 1, '01.03.2025 10:00', '10.03.2025 10:00', null, 12, 'S', 'BOL', 'BOLETO', 2, 3, 100);
insert into FX_BI_PEDIDOS values (2, 1, '02.03.2025 10:00', null, null, 7, 'S', 'CAR', 'CARTAO', 1, 1, 50);
insert into FX_BI_PEDIDOS values (3, 2, '20.02.2025 10:00', '02.04.2025 10:00', null, 12, 'S', 'BOL', 'BOLETO', 4, 5, 200);
insert into FX_BI_PEDIDOS values (4, 1, '03.03.2025 10:00', null, '04.03.2025', 12, 'S', 'BOL', 'BOLETO', 9, 9, 999);
insert into FX_BI_PEDIDOS values (5, 1, '03.03.2025 10:00', null, null, 12, 'N', 'BOL', 'BOLETO', 7, 7, 777);
insert into FX_BI_PEDIDOS values (6, 3, '03.03.2025 10:00', null, null, 12, 'S', 'BOL', 'BOLETO', 3, 3, 300);
insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_FILIAL, CODIGO_VENDEDOR, TOTAL_PEDIDO)
  values (801, '05.03.2025 10:00:00', 1, 12, 80);
insert into FX_ORCAMENTOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, CODIGO_FILIAL, CODIGO_VENDEDOR, TOTAL_PEDIDO, DT_CANCELAR)
  values (802, '06.03.2025 10:00:00', 1, 7, 20, '07.03.2025');
)";

// The rankings' orders in March 2025: 1001 (branch 1, salesman 12, 0.375%
// discount) sells 5 CAM-01 (3 P, 2 M) and 1 BOL-03 for 100; 1002 (salesman 7)
// takes back 2 CAM-01 in M and sells 1 in G; 1003 is cancelled, 1004 is not a
// sale, 1005 is in branch 3; 1006 (branch 2) was issued in February and
// closed in March; 1007 (branch 2) takes back 3 CAL-02 in P.
const std::string kRankingRows = R"(
insert into CLASS_DIVERSOS (CODIGO, DESCRICAO, TIPO, MOVIMENTO) values ('PEDVEN', 'VENDA', 'PED', 'S');
insert into CLASS_DIVERSOS (CODIGO, DESCRICAO, TIPO, MOVIMENTO) values ('PEDBRI', 'BRINDE', 'PED', 'N');
insert into GRUPO (CODIGO, DESCRICAO) values (1, 'CAMISETAS');
insert into GRUPO (CODIGO, DESCRICAO) values (2, 'ACESSORIOS');
insert into GRUPO (CODIGO, DESCRICAO) values (3, 'CALCAS');
insert into GRADE (CODIGO, GRADE01, GRADE02, GRADE03) values (4, 'P', 'M', 'G');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE, GRUPO) values ('CAM-01', 'CAMISETA', 'PC', 4, 1);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE, GRUPO) values ('CAL-02', 'CALCA', 'UN', 4, 3);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRUPO) values ('BOL-03', 'BOLSA', 'UN', 2);
insert into PEDIDO (CODIGO, FILIAL, VENDEDOR, EMISSAO, CLASSIFICACAO, PER_DESC) values (1001, 1, 12, '05.03.2025', 'PEDVEN', 0.375);
insert into PEDIDO (CODIGO, FILIAL, VENDEDOR, EMISSAO, CLASSIFICACAO, PER_DESC) values (1002, 1, 7, '06.03.2025', 'PEDVEN', 0);
insert into PEDIDO (CODIGO, FILIAL, VENDEDOR, EMISSAO, CLASSIFICACAO, DT_CANCELAR) values (1003, 1, 12, '06.03.2025', 'PEDVEN', '07.03.2025');
insert into PEDIDO (CODIGO, FILIAL, VENDEDOR, EMISSAO, CLASSIFICACAO) values (1004, 1, 12, '06.03.2025', 'PEDBRI');
insert into PEDIDO (CODIGO, FILIAL, VENDEDOR, EMISSAO, CLASSIFICACAO) values (1005, 3, 12, '06.03.2025', 'PEDVEN');
insert into PEDIDO (CODIGO, FILIAL, VENDEDOR, EMISSAO, FECHADO, CLASSIFICACAO) values (1006, 2, 12, '10.02.2025', '10.03.2025', 'PEDVEN');
insert into PEDIDO (CODIGO, FILIAL, VENDEDOR, EMISSAO, CLASSIFICACAO) values (1007, 2, 7, '07.03.2025', 'PEDVEN');
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO, GD1, GD2) values ('1', 1001, 1, 'CAM-01', 'P', 5, 50, 3, 2);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO) values ('2', 1001, 1, 'BOL-03', 'P', 1, 100);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO, GD2) values ('3', 1002, 1, 'CAM-01', 'D', 2, 20, 2);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO, GD3) values ('4', 1002, 1, 'CAM-01', 'P', 1, 10, 1);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO) values ('5', 1003, 1, 'CAM-01', 'P', 100, 1000);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO) values ('6', 1004, 1, 'BOL-03', 'P', 50, 500);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO) values ('7', 1005, 3, 'BOL-03', 'P', 70, 700);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO) values ('8', 1006, 2, 'BOL-03', 'P', 4, 40);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO, GD1) values ('9', 1007, 2, 'CAL-02', 'D', 3, 30, 3);
insert into PED_CORP (CODIGO, PEDIDO, FILIAL, PRODUTO, PD, QTDE, TOTAL_PRODUTO) values ('10', 1001, 1, 'MONTAGEM', 'S', 1, 15);
)";

// Appended after a case's own members without a leading comma, so non-empty members must end in ",
// ".
const std::string kTotalsAndRankingsMarch = R"("dataInicial": "2025-03-01T00:00:00Z", "dataFinal": "2025-03-31T23:59:59Z")";

// The environment is declared before the dao, so the database exists first and is torn down last.
class TotalsAndRankingsTest : public ::testing::Test {
 protected:
  // The users come first, then the rows of the totals and those of the rankings, all as one
  // script. The two sets use different tables, so the totals do not see the rankings' orders.
  void SetUp() override { env.main().run(test::kOrderUserRows + kTotalsRows + kRankingRows); }

  // The rows as JSON text, for user `user`; the case's members come first.
  template <class Method>
  std::string Rows(Method method, const std::string& members, std::int64_t user = 1) {
    // Set on every call, since the user decides which branches and which salesman's orders count
    // and an earlier call may have left another one.
    dao.SetUserCurrentID(user);
    // Takes a pointer to member, so one helper serves all dao methods that accept a filter and
    // return rows. A case may repeat a date that the March range also gives: "without dates"
    // relies on the earlier, empty one being used.
    return json::Write(json::Value((dao.*method)(Filter("{" + members + kTotalsAndRankingsMarch + "}"))));
  }

  DomainTestEnv env{test::OrderFixtureScript()};
  TOrvDAOAdmSalesOrder dao;
};

// User 1 gets orders 1 and 2: 100 + 50 = 150, with 2 + 1 items and 3 + 1 pieces. Order 3 was
// issued in February and order 6 lies in a branch he may not use. User 2 is bound to salesman 12
// and keeps order 1 only.
TEST_F(TotalsAndRankingsTest, SalesAndQuotesPerBranch) {
  // a user who sees every customer passes salesman 0: both salesmen count
  EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::BusinessSales, R"("periodo": 0, )"),
            R"([{"codigoEmpresa":1,"fantasiaEmpresa":"MATRIZ","totalPedido":150,"totalItens":3,"totalQtde":4}])");
  EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::BusinessSales, R"("periodo": 0, )", 2),
            R"([{"codigoEmpresa":1,"fantasiaEmpresa":"MATRIZ","totalPedido":100,"totalItens":2,"totalQtde":3}])");
  // The cancelled quote is not dropped: its 20 goes to totalCancelado and stays out of
  // totalPedido.
  EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::BusinessBudgets, ""),
            R"([{"codigoEmpresa":1,"fantasiaEmpresa":"MATRIZ","totalPedido":80,"totalItens":2,"totalQtde":0,)"
            R"("totalCancelado":20}])");
}

TEST_F(TotalsAndRankingsTest, SalesGroupedByChargeType) {
  // Order 1 alone.
  const std::string boleto100 =
      R"({"codigoTipoCobranca":"BOL","descricaoTipoCobranca":"BOLETO","totalPedido":100,"totalItens":2,"totalQtde":3})";
  // Orders 1 and 3 together: 100 + 200, 2 + 4 items, 3 + 5 pieces. It appears only when no date
  // filter keeps order 3 out.
  const std::string boleto300 =
      R"({"codigoTipoCobranca":"BOL","descricaoTipoCobranca":"BOLETO","totalPedido":300,"totalItens":6,"totalQtde":8})";
  const std::string cartao =
      R"({"codigoTipoCobranca":"CAR","descricaoTipoCobranca":"CARTAO","totalPedido":50,"totalItens":1,"totalQtde":1})";
  // Order 3 tells the periods apart: issued in February and concluded in April, it is missing for
  // both period 0 and period 1 and counts only when the period is unknown. Branch 3 is asked for
  // twice with the same members, so only the user makes the difference between no rows and order
  // 6.
  const struct {
    const char* name;
    std::string members;
    std::int64_t user;
    std::string rows;
  } cases[] = {
      // cancelled orders and movements that are not sales never count
      {"every branch of the user", R"("periodo": 0, )", 1, "[" + boleto100 + "," + cartao + "]"},
      {"bound to salesman 12", R"("periodo": 0, )", 2, "[" + boleto100 + "]"},
      {"branch 2 issued in March", R"("periodo": 0, "codigoEmpresa": 2, )", 1, "[]"},
      {"a branch the user may not use", R"("periodo": 0, "codigoEmpresa": 3, )", 1, "[]"},
      {"a branch the user may use", R"("periodo": 0, "codigoEmpresa": 3, )", 3,
       R"([{"codigoTipoCobranca":"BOL","descricaoTipoCobranca":"BOLETO","totalPedido":300,"totalItens":3,)"
       R"("totalQtde":3}])"},
      {"concluded in March", R"("periodo": 1, )", 1, "[" + boleto100 + "]"},
      {"a period past the range filters no date", R"("periodo": 7, )", 1, "[" + boleto300 + "," + cartao + "]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::BusinessSalesGrouping, c.members, c.user), c.rows) << c.name;
}

// Looks at the SQL text itself, with an unknown period and a value containing quotes, which the
// result rows alone could not show.
TEST_F(TotalsAndRankingsTest, TheGroupingStatementAlwaysHasItsWhere) {
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  auto qry = TOrvDBQueryBase::Create<TOrvQrySalesOrderGrouping>(*conn);
  qry->SetI_USUARIO(1);
  qry->SetPeriodo(static_cast<TOrvAdmPeriodoPedido>(9));
  qry->SetCLASSIFICA_MOVIMENTO("S' or 'x'='x");
  // False here means no rows, as no movement matches that text; the empty message tells this apart
  // from a statement that failed.
  EXPECT_FALSE(qry->Open());
  EXPECT_EQ(qry->MessageResult(), "");
  // Skips the 8 lines of the select list and its source, so adding a column there means changing
  // this offset. Both iterators must come from the same list, which requires SQL() to return a
  // reference.
  const std::vector<std::string> tail(qry->SQL().begin() + 8, qry->SQL().end());
  // "where 1 = 1" lets each condition start with "and", whichever are present. Period 9 adds no
  // date line, and the quotes inside the value are doubled so that it remains one literal. The
  // extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ(tail, (std::vector<std::string>{"where 1 = 1", "and PE.DATA_CANCELAMENTO is null",
                                            "and PE.CLASSIFICA_MOVIMENTO = 'S'' or ''x''=''x'", "group by",
                                            "  PE.CODIGO_TIPO_DOC,", "  PE.DESCRICAO_TIPO_DOC"}));
}

// Sales and returns are added up apart per product, then subtracted, both in total and per size.
TEST_F(TotalsAndRankingsTest, ProductsRankedNetOfReturnsWithTheirSizes) {
  // Sold 5 + 1 and returned 2, which leaves 4; in value 50 + 10 - 20 = 40. In M, 2 sold and 2
  // returned cancel out, so that size is not listed, leaving P with 3 and G with 1.
  const std::string camiseta =
      R"({"codigoItem":"CAM-01","descricaoItem":"CAMISETA","unItem":"PC","qtdeVenda":6,"qtdeDevolucao":2,)"
      R"("qtdeSaldo":4,"valorTotalVendaItem":60,"valorTotalDevolucaoitem":20,"valorTotalSaldoitem":40,)"
      R"("tamanhosItem":[{"Tam":"P","Qtde":3},{"Tam":"G","Qtde":1}]})";
  // Only the unit of order 1001 counts. The 50, 70 and 4 pieces of the other orders fall away as
  // no sale, foreign branch and February issue. Without a grid the size list is empty.
  const std::string bolsa =
      R"({"codigoItem":"BOL-03","descricaoItem":"BOLSA","unItem":"UN","qtdeVenda":1,"qtdeDevolucao":0,)"
      R"("qtdeSaldo":1,"valorTotalVendaItem":100,"valorTotalDevolucaoitem":0,"valorTotalSaldoitem":100,)"
      R"("tamanhosItem":[]})";
  // more returned than sold: negative figures, and no size below 0
  const std::string calca =
      R"({"codigoItem":"CAL-02","descricaoItem":"CALCA","unItem":"UN","qtdeVenda":0,"qtdeDevolucao":3,)"
      R"("qtdeSaldo":-3,"valorTotalVendaItem":0,"valorTotalDevolucaoitem":30,"valorTotalSaldoitem":-30,)"
      R"("tamanhosItem":[]})";
  // The first two cases differ only in the ranking and swap the top two rows. All three products
  // fit on page 1, so page 2 is empty. A ranking value past the range gives an empty list, unlike
  // an unknown period, which merely drops the date filter.
  const struct {
    const char* name;
    std::string members;
    std::int64_t user;
    std::string rows;
  } cases[] = {
      {"by quantity", R"("periodo": 0, "rankingItem": 0, )", 1, "[" + camiseta + "," + bolsa + "," + calca + "]"},
      {"by value", R"("periodo": 0, "rankingItem": 1, )", 1, "[" + bolsa + "," + camiseta + "," + calca + "]"},
      {"one group", R"("periodo": 0, "codigoGrupo": 1, )", 1, "[" + camiseta + "]"},
      {"page 2", R"("periodo": 0, "page": 2, )", 1, "[]"},
      {"a ranking order past the range", R"("periodo": 0, "rankingItem": 2, )", 1, "[]"},
      {"without dates", R"("dataInicial": "", "dataFinal": "", )", 1, "[]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::ProductRankingCodeItems, c.members, c.user), c.rows) << c.name;

  // Short form of a ranking, code and balance only, for cases where filter and order matter. In
  // the last one BOL-03 has a balance of 1 + 4 = 5 against 4 for CAM-01 and still comes second, so
  // the order is not that of the balance; it fits the quantities sold, 5 against 6.
  const auto codes = [&](const std::string& members, std::int64_t user) {
    dao.SetUserCurrentID(user);
    std::string out;
    for (const json::Value& row : dao.ProductRankingCodeItems(Filter("{" + members + kTotalsAndRankingsMarch + "}")))
      out += test::Text(row.AsObject(), "codigoItem") + test::Text(row.AsObject(), "qtdeSaldo") + " ";
    return out;
  };
  EXPECT_EQ(codes(R"("periodo": 0, )", 2), R"("CAM-01"5 "BOL-03"1 )");  // salesman 12's orders only
  // Order 1006 was issued in February but closed in March, so period 1 finds it. Order 1007 of the
  // same branch has no closing date and drops out.
  EXPECT_EQ(codes(R"("periodo": 1, "codigoEmpresa": 2, )", 1), R"("BOL-03"4 )");
  // a period past the range filters no date: February's order counts too
  EXPECT_EQ(codes(R"("periodo": 5, )", 1), R"("CAM-01"4 "BOL-03"5 "CAL-02"-3 )");
}

// Like the product ranking, but per group and with each order's percentage discount taken off the
// value.
TEST_F(TotalsAndRankingsTest, GroupsRankedWithTheOrdersDiscount) {
  // 100 less its 0.375% discount is 99.625, a tie that goes to the even 99.62
  const std::string acessorios =
      R"({"codigoGrupo":2,"descricaoGrupo":"ACESSORIOS","qtdeVenda":1,"qtdeDevolucao":0,"qtdeSaldo":1,)"
      R"("valorTotalVendaItem":100,"valorTotalDevolucaoitem":0,"valorDesconto":0.375,"valorTotalSaldoitem":99.62})";
  // Only the 50 sold in order 1001 carry the 0.375%, which gives 0.1875; order 1002 has no
  // discount. The balance 60 - 20 - 0.1875 = 39.8125 is rounded to 39.81, while the discount
  // itself is shown unrounded.
  const std::string camisetas =
      R"({"codigoGrupo":1,"descricaoGrupo":"CAMISETAS","qtdeVenda":6,"qtdeDevolucao":2,"qtdeSaldo":4,)"
      R"("valorTotalVendaItem":60,"valorTotalDevolucaoitem":20,"valorDesconto":0.1875,"valorTotalSaldoitem":39.81})";
  // Order 1007 has no discount percentage at all, which counts as 0.
  const std::string calcas =
      R"({"codigoGrupo":3,"descricaoGrupo":"CALCAS","qtdeVenda":0,"qtdeDevolucao":3,"qtdeSaldo":-3,)"
      R"("valorTotalVendaItem":0,"valorTotalDevolucaoitem":30,"valorDesconto":0,"valorTotalSaldoitem":-30})";
  EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::ProductRankingGroupItems, R"("periodo": 0, "rankingItem": 1, )"),
            "[" + acessorios + "," + camisetas + "," + calcas + "]");
  // Without rankingItem the groups come in the order by quantity, so the first two change places
  // against the call above.
  EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::ProductRankingGroupItems, R"("periodo": 0, )"),
            "[" + camisetas + "," + acessorios + "," + calcas + "]");
  // A ranking value below the range gives an empty list, not the default order.
  EXPECT_EQ(Rows(&TOrvDAOAdmSalesOrder::ProductRankingGroupItems, R"("rankingItem": -1, )"), "[]");
}

}  // namespace
}  // namespace orv
