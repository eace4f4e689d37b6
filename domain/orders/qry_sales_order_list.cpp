#include "qry_sales_order_list.h"

#include <array>
#include <string_view>

#include "qry_order_sql.h"

namespace orv {
namespace {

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

std::string SituacoesCondition(TOrvAdmSituacaoPedidos situacoes) {
  std::string text;
  for (TOrvAdmSituacaoPedido s : situacoes.Members()) {
    if (!text.empty()) text += " or ";
    text += SituacaoCondition(s);
  }
  return text;
}

void TOrvQrySalesOrderList::BuildSQL() {
  SQL() = {"select"};
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    SQL().push_back("  " + std::string(kColumns[i]) + (i + 1 < kColumns.size() ? "," : ""));
  SQL().push_back("from VWS_BI_PEDIDOS_LISTA PE");
  SQL().push_back("inner join USUARIO_FILIAL UF on (UF.CODIGO_USUARIO = " + SqlInteger(FCODIGO_USUARIO) +
                  " and UF.CODIGO_FILIAL = PE.CODIGO_FILIAL)");
  SQL().push_back("left join VWS_PEDIDO_EXPEDICAO_STATUS VPES on (PE.CODIGO_PEDIDO = VPES.CODIGO_PEDIDO)");
  SQL().push_back("left join VWS_EXPEDICAO_STATUS_RESERVA VESR on (PE.CODIGO_PEDIDO = VESR.CODIGO_PEDIDO)");
  SQL().push_back("where PE.CODIGO_PEDIDO between " + SqlInteger(FPEDIDO_INICIAL) + " and " +
                  SqlInteger(FPEDIDO_FINAL));
  SQL().push_back("and PE.CODIGO_FILIAL between " + SqlInteger(FFILIAL_INICIAL) + " and " +
                  SqlInteger(FFILIAL_FINAL));
  if (FEMISSAO_INICIAL > 0 && FEMISSAO_FINAL > 0)
    SQL().push_back("and PE.EMISSAO_PEDIDO between " + SqlDateTime(FEMISSAO_INICIAL) + " and " +
                    SqlDateTime(FEMISSAO_FINAL));
  if (FCONCLUSAO_INICIAL > 0 && FCONCLUSAO_FINAL > 0)
    SQL().push_back("and PE.FECHADO_PEDIDO between " + SqlDateTime(FCONCLUSAO_INICIAL) + " and " +
                    SqlDateTime(FCONCLUSAO_FINAL));
  if (FVENDEDOR > 0) SQL().push_back("and PE.CODIGO_VENDEDOR = " + SqlInteger(FVENDEDOR));
  if (const std::string situacao = SituacoesCondition(FSITUACAO); !situacao.empty())
    SQL().push_back("and (" + situacao + ")");
  if (const std::string list = StatusReservasToList(FSTATUS_RESERVA); !list.empty())
    SQL().push_back("and VESR.STATUS_RESERVA_CODIGO in(" + list + ")");
  if (const std::string list = StatusExpedicoesToList(FSTATUS_EXPEDICAO); !list.empty())
    SQL().push_back("and VPES.CODIGO_STATUS in(" + list + ")");
  // grouped orders stay out; a branch without a grouping classification groups nothing
  SQL().push_back("and (coalesce(PE.CLASSIFICA_AGRUPADA, '') = '' or "
                  "PE.CODIGO_CLASSIFICA is distinct from PE.CLASSIFICA_AGRUPADA)");
  SQL().push_back("order by PE.EMISSAO_PEDIDO, PE.CODIGO_PEDIDO");
  if (std::string page = DatabasePageClause(*this); !page.empty()) SQL().push_back(std::move(page));
}

}  // namespace orv
