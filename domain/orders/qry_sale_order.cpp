/*
 * Builds the three statements that read one sale order: its header, its product lines and its
 * receivables. Each filters on the order number held by the shared base class, and only the
 * product lines are cut into pages. The getters read fields by number, so the order of the select
 * expressions is a contract with the header: adding, removing or moving one here shifts the
 * positions there.
 */
#include "qry_sale_order.h"

#include <array>
#include <string_view>
#include <vector>

#include "qry_catalog_base.h"
#include "qry_order_sql.h"

namespace orv {
namespace {

// The header's select list; a bare name reads VPE.<name>.
constexpr std::array<std::string_view, 64> kHeaderColumns = {
    "CODIGO_PEDIDO", "CODIGO_CLASSIFICA", "EMISSAO_PEDIDO", "ENTREGA_PEDIDO", "CODIGO_FILIAL", "TIPO_PESSOA",
    "CODIGO_PESSOA", "CODIGO_TABELA", "DOCUMENTO_PEDIDO", "DATA_FECHAMENTO", "DATA_SAIDA", "CODIGO_VENDEDOR",
    "CODIGO_ATENDENTE", "CODIGO_TRANSPORTE", "CODIGO_FRETE_CONTA", "VOLUME_FRETE", "NUM_CONHEC_FRETE",
    "TIPO_NUM_CONHEC_FRETE", "VALOR_FRETE", "DATA_EXPEDICAO", "TOTAL_BRUTO", "TOTAL_DESCONTO", "PERC_DESCONTO",
    "TOTAL_ACRESCIMO", "PERC_ACRESCIMO", "TOTAL_PEDIDO", "CODIGO_COND_PGTO", "CODIGO_TIPO_COBR", "OBS_PEDIDO",
    "NOME_PESSOA", "CIDADE_UF_PESSOA", "DESCR_CLASSIFICA", "NOME_EMPRESA", "NOME_TABELA", "NOME_VENDEDOR",
    "NOME_ATENDENTE", "NOME_TRANSPORTE", "DESCRIC_FRETE_CONTA", "DATA_CHEGADA", "NUMERO_NOTA_FISCAL",
    "EMISSAO_NOTA_FISCAL", "CHAVE_ACESSO_FATURA", "CODIGO_LOTE", "DATA_ENVIO_LOTE", "DIAS_PRODUCAO_EXPEDICAO",
    "DESCR_COND_PGTO", "DESCR_TIPO_COBR", "TITULO_VENDEDOR", "TITULO_ATENDENTE", "STATUS_PEDIDO", "STATUS_COR",
    "TOTAL_ITENS", "TOTAL_QTDE", "DATA_CANCELAMENTO", "USUARIO_CANCELAMENTO", "MOTIVO_CANCELAMENTO",
    "VMTE.MTE_TIPO_ENTREGA_ID", "VMTE.MTE_TIPENT_DESCRICAO", "STATUS_RESERVA", "STATUS_RESERVA_DESCR",
    "STATUS_RESERVA_SIGLA", "VPES.CODIGO_STATUS as EXPEDICAO_CODIGO_STATUS",
    "VPES.DESCRICAO_STATUS as EXPEDICAO_DESCRICAO_STATUS", "VPES.EXPEDICAO_PRIORIDADE"};

}  // namespace

void TOrvQrySaleOrder::BuildSQL() {
  std::vector<std::string> expressions;
  // The dot decides the prefix: TOTAL_PEDIDO becomes VPE.TOTAL_PEDIDO, while
  // VPES.EXPEDICAO_PRIORIDADE passes unchanged.
  for (std::string_view column : kHeaderColumns)
    expressions.push_back(column.find('.') == std::string_view::npos ? "VPE." + std::string(column)
                                                                     : std::string(column));
  SQL() = SelectLines(expressions);
  SQL().push_back("from VWS_PEDIDOS VPE");
  // MTE_MOVIMENTO = 1 stands in the join, not in the where, so an order with no such delivery row
  // still comes back, with null in those two columns.
  SQL().push_back(
      "left join VWS_MOVIMENTO_TIPO_ENTREGA VMTE on (VMTE.MTE_MOVIMENTO = 1 and VPE.CODIGO_PEDIDO = "
      "VMTE.MTE_LANCAMENTO)");
  SQL().push_back("left join VWS_PEDIDO_EXPEDICAO_STATUS VPES on (VPE.CODIGO_PEDIDO = VPES.CODIGO_PEDIDO)");
  SQL().push_back("where VPE.CODIGO_PEDIDO = " + SqlInteger(FCODIGO_PEDIDO));
  SQL().push_back("order by VPE.CODIGO_PEDIDO");
}

void TOrvQrySaleOrderItems::BuildSQL() {
  std::vector<std::string> expressions = {"PC.PRODUTO as CODIGO_ITEM", "PC.DESCRICAO as DESCRICAO_ITEM",
                                          "PC.CODIGO_UNI_MED as UN_ITEM",  "PC.QTDE as QTDE_ITEM",
                                          "PC.VALOR as VALOR_UNITARIO",    "PC.TOTAL_PRODUTO as TOTAL_ITEM"};
  // GD1 to GD30 take positions 6 to 35, right after the six fixed columns; these names have no
  // leading zero, unlike the GRADE ones below.
  for (int n = 1; n <= kSizes; ++n) expressions.push_back("PC.GD" + std::to_string(n));
  expressions.push_back("PR.COLECAO as CODIGO_COLECAO");
  expressions.push_back("CO.DESCRICAO as DESCRICAO_COLECAO");
  // Positions 38 to 67, after the two collection columns at 36 and 37, which leaves the thumbnail
  // at 68.
  for (int n = 1; n <= kSizes; ++n) expressions.push_back("GD.GRADE" + TwoDigits(n));
  expressions.push_back("PM.IMAGEM48X48");
  SQL() = SelectLines(expressions);
  SQL().push_back("from PED_CORP PC");
  SQL().push_back("left join PRODUTO PR on (PC.PRODUTO = PR.CODIGO and PC.PD = 'P')");
  SQL().push_back("left join GRADE GD on (PR.GRADE = GD.CODIGO)");
  SQL().push_back("left join COLECOES CO on (PR.COLECAO = CO.CODIGO)");
  // Picks the one with SEQUENCIA 0 inside the join, so a line without a thumbnail is kept.
  SQL().push_back("left join PRODUTO_MINIATURA PM on (PC.PRODUTO = PM.CODIGO_PRODUTO and PM.SEQUENCIA = 0)");
  SQL().push_back("where PC.PEDIDO = " + SqlInteger(FCODIGO_PEDIDO));
  SQL().push_back("and PC.PD = 'P'");
  SQL().push_back("and PC.QTDE > 0.0000");
  SQL().push_back("order by PC.PEDIDO, PC.PD, PC.PRODUTO, PR.GRADE, PR.COLECAO, PC.QTDE");
  // Has to come last, since the page is cut from the sorted lines; with an empty clause the
  // statement reads them all.
  if (std::string page = DatabasePageClause(*this); !page.empty()) SQL().push_back(std::move(page));
}

void TOrvQrySaleOrderPayments::BuildSQL() {
  SQL() = SelectLines({"'R-' || trim(RE.NORDEM) as PARCELA", "RE.TIPO as TIPO_COBRANCA",
                       "RE.DOC as NUMERO_DOCUMENTO", "RE.VENC as VENCIMENTO", "RE.VALOR as VALOR_TITULO",
                       "RE.SITUACAO as SITUACAO_TITULO"});
  SQL().push_back("from PEDIDO PE");
  // An order with no receivables gives no row at all.
  SQL().push_back("inner join RECEBER RE on (RE.NUM_PE = PE.CODIGO)");
  SQL().push_back("where PE.CODIGO = " + SqlInteger(FCODIGO_PEDIDO));
  SQL().push_back("order by RE.VENC, PE.CODIGO");
}

}  // namespace orv
