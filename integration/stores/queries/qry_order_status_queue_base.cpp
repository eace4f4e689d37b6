#include "queries/qry_order_status_queue_base.h"

#include "orv_database.h"

namespace orv {

void TOrvQryOrderStatusQueueBase::BuildSQL() {
  SQL() = {
      "select",
      "  IPSF.FILIAL,",
      "  IPSF.ENVIRONMENT,",
      "  IPSF.CODIGO_PEDIDO,",
      "  IPSF.STATUS_PEDIDO,",
      "  IP.ID as ORDER_ID,",
      "  PE.NUM_OC as CODIGO_ORCAMENTO,",
      "  IPSF.RDB$RECORD_VERSION as VERSAO",
      "from INTEGRA_PEDIDO_STATUS_FILA IPSF",
      "left join PEDIDO PE on (IPSF.CODIGO_PEDIDO = PE.CODIGO)",
      "left join INTEGRACAO_PEDIDOS IP on (PE.NUM_OC = IP.LANCAMENTO and IP.MOVIMENTO = 'ORC' and IP.ENVIRONMENT = "
      "IPSF.ENVIRONMENT)",
      "where IPSF.FILIAL = " + TOrvDatabase::SqlInteger(FCODIGO_FILIAL),
      "and IPSF.ENVIRONMENT = " + TOrvDatabase::SqlInteger(FENVIRONMENT),
      "and IPSF.STATUS_PEDIDO = " + TOrvDatabase::SqlSmallInt(FSTATUS_PEDIDO),
      "order by IPSF.FILIAL, IPSF.ENVIRONMENT, IPSF.STATUS_PEDIDO",
  };
}

}  // namespace orv
