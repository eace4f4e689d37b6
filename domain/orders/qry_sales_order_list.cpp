/*
 * Builds the statement of the order list, filtered by user, number, branch, dates, salesman and
 * sets of statuses. Without a page it is one flat select; with a page the same from, where and
 * order lines are indented into a subquery PG that yields order numbers, and an outer select joins
 * the views again for the columns. Order situations become SQL conditions in two functions that
 * the header also exposes.
 */
#include "qry_sales_order_list.h"

#include <array>
#include <string_view>
#include <vector>

#include "qry_order_sql.h"

namespace orv {
namespace {

// Positions 0 to 25 of the getters; both shapes of the statement share the list, so the outer
// level must define PE, VESR and VPES.
constexpr std::array<std::string_view, 26> kColumns = {
    "PE.CODIGO_PEDIDO",
    "PE.EMISSAO_PEDIDO",
    "PE.ENTREGA_PEDIDO",
    "PE.CODIGO_CLASSIFICA",
    "PE.CODIGO_FILIAL",
    "PE.CODIGO_VENDEDOR",
    "PE.TOTAL_PEDIDO",
    "PE.DESCRICAO_CLASSIFICA",
    "PE.NOME_VENDEDOR",
    "PE.FANTASIA_FILIAL",
    "PE.STATUS_PEDIDO",
    "PE.STATUS_COR",
    "PE.NOME_PESSOA",
    "PE.CODIGO_PESSOA",
    "PE.CIDADE_UF_PESSOA",
    "PE.TOTAL_ITENS",
    "PE.TOTAL_QTDE",
    "PE.TOTAL_EXPEDICAO",
    "PE.TOTAL_CANCELADOS",
    "PE.TOTAL_RESERVADO",
    "VESR.STATUS_RESERVA_CODIGO",
    "VESR.STATUS_RESERVA_DESCR",
    "VESR.STATUS_RESERVA_SIGLA",
    "VPES.CODIGO_STATUS as EXPEDICAO_CODIGO_STATUS",
    "VPES.DESCRICAO_STATUS as EXPEDICAO_DESCRICAO_STATUS",
    "VPES.EXPEDICAO_PRIORIDADE",
};

}  // namespace

std::string SituacaoCondition(TOrvAdmSituacaoPedido situacao) {
  switch (situacao) {
    // An OP_PEDIDO other than 0 keeps an order out of both the pending and the concluded
    // situation.
    case TOrvAdmSituacaoPedido::spPendentes:
      return "(PE.FECHADO_PEDIDO is null and PE.DT_CANCELAR is null and PE.OP_PEDIDO = 0)";
    case TOrvAdmSituacaoPedido::spConcludos:
      return "(PE.FECHADO_PEDIDO is not null and PE.DT_CANCELAR is null and PE.FATURADO_PEDIDO is null and "
             "PE.OP_PEDIDO = 0)";
    case TOrvAdmSituacaoPedido::spFaturados: return "(PE.FATURADO_PEDIDO is not null and PE.DT_CANCELAR is null)";
    case TOrvAdmSituacaoPedido::spCancelados: return "(PE.DT_CANCELAR is not null)";
    case TOrvAdmSituacaoPedido::spEmProducao:
      return "(PE.CODIGO_PEDIDO = PE.OP_PEDIDO and PE.FATURADO_PEDIDO is null and PE.FECHADO_PEDIDO is null)";
  }
  return {};
}

// The conditions come without outer parentheses: two situations give (A) or (B), and the caller
// has to wrap them before adding an and.
std::string SituacoesCondition(TOrvAdmSituacaoPedidos situacoes) {
  std::string text;
  for (TOrvAdmSituacaoPedido s : situacoes.Members()) {
    if (!text.empty()) text += " or ";
    text += SituacaoCondition(s);
  }
  return text;
}

// A page is cut from the order numbers alone (with only the joins its
// filters need) and only its own 30 rows are read whole: the walk to a late
// page touches the list and the user's branches, not the status views.
void TOrvQrySalesOrderList::BuildSQL() {
  const std::string reservas = StatusReservasToList(FSTATUS_RESERVA);
  const std::string expedicoes = StatusExpedicoesToList(FSTATUS_EXPEDICAO);
  const std::string page = DatabasePageClause(*this);
  const std::string shippingJoin =
      "left join VWS_PEDIDO_EXPEDICAO_STATUS VPES on (PE.CODIGO_PEDIDO = VPES.CODIGO_PEDIDO)";
  const std::string reservationJoin =
      "left join VWS_EXPEDICAO_STATUS_RESERVA VESR on (PE.CODIGO_PEDIDO = VESR.CODIGO_PEDIDO)";

  std::vector<std::string> select;
  for (std::string_view column : kColumns) select.emplace_back(column);
  SQL() = SelectLines(select);
  std::string indent;
  if (!page.empty()) {
    SQL().push_back("from (select PE.CODIGO_PEDIDO");
    indent = "      ";
  }
  SQL().push_back(indent + "from VWS_BI_PEDIDOS_LISTA PE");
  SQL().push_back(indent + "inner join USUARIO_FILIAL UF on (UF.CODIGO_USUARIO = " + SqlInteger(FCODIGO_USUARIO) +
                  " and UF.CODIGO_FILIAL = PE.CODIGO_FILIAL)");
  // Unpaged, the select list reads both status views at this level; paged, a view is joined here
  // only when its filter needs it.
  if (page.empty() || !expedicoes.empty()) SQL().push_back(indent + shippingJoin);
  if (page.empty() || !reservas.empty()) SQL().push_back(indent + reservationJoin);
  // Both ranges are inclusive and always applied; left at their 0 defaults they match only number
  // 0.
  SQL().push_back(indent + "where PE.CODIGO_PEDIDO between " + SqlInteger(FPEDIDO_INICIAL) + " and " +
                  SqlInteger(FPEDIDO_FINAL));
  SQL().push_back(indent + "and PE.CODIGO_FILIAL between " + SqlInteger(FFILIAL_INICIAL) + " and " +
                  SqlInteger(FFILIAL_FINAL));
  // A date range counts only when both ends are above 0; one end alone filters nothing.
  if (FEMISSAO_INICIAL > 0 && FEMISSAO_FINAL > 0)
    SQL().push_back(indent + "and PE.EMISSAO_PEDIDO between " + SqlDateTime(FEMISSAO_INICIAL) + " and " +
                    SqlDateTime(FEMISSAO_FINAL));
  if (FCONCLUSAO_INICIAL > 0 && FCONCLUSAO_FINAL > 0)
    SQL().push_back(indent + "and PE.FECHADO_PEDIDO between " + SqlDateTime(FCONCLUSAO_INICIAL) + " and " +
                    SqlDateTime(FCONCLUSAO_FINAL));
  if (FVENDEDOR > 0) SQL().push_back(indent + "and PE.CODIGO_VENDEDOR = " + SqlInteger(FVENDEDOR));
  if (const std::string situacao = SituacoesCondition(FSITUACAO); !situacao.empty())
    SQL().push_back(indent + "and (" + situacao + ")");
  // A condition on a left-joined view also drops the orders that have no row in it.
  if (!reservas.empty()) SQL().push_back(indent + "and VESR.STATUS_RESERVA_CODIGO in(" + reservas + ")");
  if (!expedicoes.empty()) SQL().push_back(indent + "and VPES.CODIGO_STATUS in(" + expedicoes + ")");
  // grouped orders stay out; a branch without a grouping classification groups nothing
  SQL().push_back(indent + "and (coalesce(PE.CLASSIFICA_AGRUPADA, '') = '' or "
                  "PE.CODIGO_CLASSIFICA is distinct from PE.CLASSIFICA_AGRUPADA)");
  // The order number breaks ties between equal emissions, so consecutive pages neither repeat nor
  // skip an order while the data stands still.
  SQL().push_back(indent + "order by PE.EMISSAO_PEDIDO, PE.CODIGO_PEDIDO");
  if (!page.empty()) {
    SQL().push_back(indent + page + ") PG");
    SQL().push_back("inner join VWS_BI_PEDIDOS_LISTA PE on (PE.CODIGO_PEDIDO = PG.CODIGO_PEDIDO)");
    SQL().push_back(shippingJoin);
    SQL().push_back(reservationJoin);
    // The joins don't promise to keep the order of PG, so the page is sorted again.
    SQL().push_back("order by PE.EMISSAO_PEDIDO, PE.CODIGO_PEDIDO");
  }
}

}  // namespace orv
