/*
 * Writes two lookups by order number: one reads an order's state, the other tests for a product on
 * it by returning a row or none.
 */
#include "qry_order_validate.h"

namespace orv {

void TOrvQryOrderValidate::BuildSQL() {
  // Left joins keep the order's row when the setting, classification or status is missing. The
  // '289FAT' test must stay in the join: in the where clause it would drop orders whose branch
  // lacks the setting.
  SQL() = {
      "select",
      "  PE.CODIGO as CODIGO_PEDIDO,",
      "  PE.DT_CANCELAR as DATA_CANCELAMENTO,",
      "  PE.US_CANCELAR as USUARIO_CANCELAMENTO,",
      "  PE.EXPEDICAO as DATA_EXPEDICAO,",
      "  PE.CLASSIFICACAO as CODIGO_CLASSIFICA,",
      "  CD.DESCRICAO as DESCRICAO_CLASSIFICA",
      "  ,coalesce(LV.DESCRICAO, '') as CLASSIFICA_AGRUPADA",
      "  ,VPES.CODIGO_STATUS as EXPED_CODIGO_STATUS",
      "  ,VPES.DESCRICAO_STATUS as EXPED_DESCRICAO_STATUS",
      "  ,VPES.EXPEDICAO_PRIORIDADE as EXPED_EXPEDICAO_PRIORIDADE",
      "from PEDIDO PE",
      "left join LIVRE LV on (LV.CODIGO = '289FAT' and PE.FILIAL = LV.FILIAL)",
      "left join CLASS_DIVERSOS CD on (PE.CLASSIFICACAO = CD.CODIGO)",
      "left join VWS_PEDIDO_EXPEDICAO_STATUS VPES on (PE.CODIGO = VPES.CODIGO_PEDIDO)",
      "where PE.CODIGO = " + SqlInteger(FCODIGO_PEDIDO),
      "order by PE.CODIGO",
  };
}

void TOrvQrySaleOrderItemFind::BuildSQL() {
  // One row is enough to prove that the line exists, so "first 1" limits the result.
  SQL() = {
      "select first 1 skip 0 PC.PRODUTO",
      "from PED_CORP PC",
      "where PC.PEDIDO = " + SqlInteger(FCODIGO_PEDIDO),
      "and PC.PRODUTO = " + SqlString(FCODIGO_PRODUTO),
      "and PC.QTDE > 0",
      "order by PC.PEDIDO, PC.PRODUTO, PC.QTDE",
  };
}

}  // namespace orv
