#pragma once
// The catalogue lists the module builds itself: the product categories and
// the attributes the app offers for choosing an item. Each answers the list
// envelope {"recordCount", "data"}.
#include "dao_base.h"
#include "filter_catalogs.h"
#include "json_value.h"

namespace orv {

class TOrvDAOAdmCategories : public TOrvDAOBase {
 public:
  // The groups of VWS_GRUPOS (code above 0); with a DateUpdate only those
  // exported or registered since then; with ListApps only those shown in the
  // apps, by description. A failed query answers an empty list.
  json::Object List(const TOrvFilterCatalogs& Value);
};

class TOrvDAOAdmCatalogAttributes : public TOrvDAOBase {
 public:
  // "Default" (one value: 999 "Qtde"), then "Tamanho" with every size of the
  // size grids when there is at least one. The filter is not used.
  json::Object List(const TOrvFilterCatalogs& Value);
};

}  // namespace orv
