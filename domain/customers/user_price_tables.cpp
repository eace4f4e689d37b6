#include "user_price_tables.h"

#include "orv_database.h"
#include "sql_text.h"

namespace orv {

TUserPriceTables ReadUserPriceTables(std::string_view list) {
  TUserPriceTables tables;
  if (TrimText(list).empty()) {
    tables.every = true;
    return tables;
  }
  tables.codes = TOrvDatabase::SqlIntegerList(list);
  return tables;
}

}  // namespace orv
