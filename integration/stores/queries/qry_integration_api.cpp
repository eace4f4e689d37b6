/*
 * Builds the query for the active store integrations and converts some of its text columns. The
 * getters read columns by position, so the select list and their indexes must change together:
 * IR.FILIAL is 0 and IR.SYNC_ITEM_URL_IMAGEM is 47. A column inserted midway would shift every
 * getter after it.
 */
#include "queries/qry_integration_api.h"

#include "lib_system.h"
#include "sql_text.h"

namespace orv {

std::string TOrvQryIntegraAPI::Trimmed(std::size_t index) const { return TrimText(Fields(index).AsString()); }

TDateTime TOrvQryIntegraAPI::TimeOfDay(std::size_t index) const {
  return TOrvLibSystem::ToTime(Fields(index).AsString());
}

void TOrvQryIntegraAPI::BuildSQL() {
  // The left join keeps an integration whose company has no FILIAL row; its trade name is then
  // NULL.
  std::vector<std::string> sql = {
      "select IR.FILIAL, IR.ENVIRONMENT, IR.ACTIVE, IR.BASE_URL, IR.RESOURCE_URI, IR.CONSUMER_KEY, "
      "IR.CONSUMER_SECRET, IR.AUTHENTICATION, IR.DATA_UPDATE, IR.TABELA_PRECOS, IR.CATEGORIA_PRE_VENDA, "
      "IE.ENVIROM_CLASS, IR.BASE_URL_IMAGES, IR.PATH_LOCAL_IMAGES, IR.MOVIMENTO, IR.CLASSIFICA, IR.CODE_APP, "
      "IR.ACCESS_TOKEN, IR.REFRESH_TOKEN, IR.EXPIRATION_ACCESS_TOKEN, IR.EXPIRATION_REFRESH_TOKEN, "
      "IR.DATE_ACTIVATED, IR.API_HOST, IR.STORE_ID, IR.ORDER_STATUS, IR.ORDER_SYNC, IR.SYNC_TRIBUTOS, IR.SLEEP, "
      "IR.SYNC_PRODUCTS, IR.SYNC_INVENTORY, IR.SYNC_PRICESLIST, IR.SYNC_SALESORDER, IR.SYNC_TIME_START, "
      "IR.SYNC_TIME_END, IR.SYNC_PRODUCT_STOREID, IR.SYNC_INVENTORY_STOREID, IR.SYNC_STOCK_MIN, "
      "IR.PATH_NFE_BASE, IR.SYNC_INVOICES, IE.ENVIROM_DESCR, FI.FANTASIA as FILIAL_FANTASIA, IR.SYNC_SHIPPING, "
      "IR.SYNC_WEBHOOK, IR.CODIGO_SEGMENTO, IR.CODIGO_LOJA, IR.SYNC_INVOICE_STOREID, IR.SYNC_ITEM_ORIGINAL, "
      "IR.SYNC_ITEM_URL_IMAGEM",
      "from INTEGRACAO_REST IR",
      "inner join INTEGRACAO_ENVIROMENT IE on (IE.ENVIROM_ID = IR.ENVIRONMENT)",
      "left join FILIAL FI on (IR.FILIAL = FI.CODIGO)",
      "where IR.ACTIVE = 1",
  };
  // Negative values, like 0, add no condition. Both filters must be set before the statement is
  // built.
  if (FFILIAL > 0) sql.push_back("and IR.FILIAL = " + SqlInteger(FFILIAL));
  if (FENVIRONMENT > 0) sql.push_back("and IR.ENVIRONMENT = " + SqlInteger(FENVIRONMENT));
  sql.push_back("order by IR.FILIAL, IR.ENVIRONMENT");
  // Replaces the whole text, so building again doesn't pile up conditions.
  SQL() = std::move(sql);
}

}  // namespace orv
