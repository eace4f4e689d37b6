#include "qry_magento_ser_customer_groups.h"

namespace orv {

void TOrvQryMagentoSerCustomerGroups::BuildSQL() {
  SQL() = {"select MGC.GRUPO_CLIENTE, MGC.TABELA_PRECO", "from MAGENTO_GRUPOS_CLIENTES MGC",
           "where MGC.EMPRESA = " + SqlInteger(FCODIGO_EMPRESA), "order by MGC.EMPRESA, MGC.GRUPO_CLIENTE"};
}

}  // namespace orv
