// What may go on sale on a platform: a product switched on and shown in
// e-commerce, a promotion by its dates, a bar code that is one.
#include <cmath>
#include <string>

#include "base/factory_integration_base.h"
#include "base/lookup_statements.h"
#include "db/lib_database.h"
#include "format_settings.h"
#include "qry_items.h"
#include "sql_text.h"

namespace orv {
using namespace lookupstatements;

// Both ends count by whole day and are inclusive: a start of 45000.75 already holds on day 45000.
// A date below 1 sets no limit on its side, so a promotion with neither date holds on any day.
bool TOrvFactoryIntegrationBase::PromotionHolds(TDateTime AStart, TDateTime AEnd, TDateTime ADay) {
  const double day = std::floor(ADay);
  return !(AStart >= 1 && std::floor(AStart) > day) && !(AEnd >= 1 && std::floor(AEnd) < day);
}

// Both codes are trimmed before they are compared, so a bar code that merely repeats the product
// code comes back empty, as does a blank one.
std::string TOrvFactoryIntegrationBase::ProductBarCode(const std::string& ABarCode, const std::string& ACode) {
  const std::string code = TrimText(ABarCode);
  return code == TrimText(ACode) ? std::string() : code;
}

bool TOrvFactoryIntegrationBase::IsProdutoAtivo(const std::string& ACodigo) {
  if (Blank(ACodigo)) return false;
  return TrimText(SelectString("select PR.ATIVO from PRODUTO PR where PR.CODIGO = " + SqlQuoted(ACodigo))) == "S";
}

bool TOrvFactoryIntegrationBase::PromotionToday(TOrvQryItems& AItem) {
  return TrimText(AItem.GetPROMOCAO()) == "SIM" &&
         PromotionHolds(AItem.GetINICIO_PROMOCAO(), AItem.GetTERMINO_PROMOCAO(), Date());
}

bool TOrvFactoryIntegrationBase::IsProdutoAVenda(const std::string& ACodigo) {
  if (Blank(ACodigo)) return false;
  // The left join keeps a product with no PRODUTO_ECOMMERCE row; its null VISIBILIDADE fails the
  // test and gives 'N'.
  return TrimText(SelectString("select case when PR.ATIVO = 'S' and PEC.VISIBILIDADE = 1 then 'S' else 'N' end "
                               "from PRODUTO PR left join PRODUTO_ECOMMERCE PEC on (PEC.PRODUTO = PR.CODIGO) "
                               "where PR.CODIGO = " + SqlQuoted(ACodigo))) == "S";
}

}  // namespace orv
