#include "queries/qry_price_zones_users.h"

namespace orv {

void TOrvQryPriceZonesUsers::BuildSQL() {
  SQL() = {
      "select",
      "  '{' || list('\"' || trim(IZ.FIELD_KEY) || '\":\"' || replace(round(TB.VALORFMT,4), '.', ',') || '\"', ',') "
      "|| '}'",
      "  ,IZ.KEY_ID",
      "from INTEGRACAO_ZONAS IZ",
      "left outer join PRODUTO PR on (PR.CODIGO = " + SqlString(FCodigoProduo) + ")",
      "left outer join PROD_TAB TB on (PR.CODIGO = TB.PRODUTO and TB.TABELA = IZ.TABELA)",
      "where IZ.FILIAL = " + SqlInteger(FCodigoFilial),
      "and IZ.ENVIRONMENT = " + SqlInteger(FEnvironment),
      "group by IZ.FILIAL, IZ.ENVIRONMENT, IZ.KEY_ID",
  };
}

}  // namespace orv
