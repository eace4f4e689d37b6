#include "model_catalog_item_attribute.h"

namespace orv {

void TOrvModelCatalogItemAttributeValue::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Order = -1;
}

void TOrvModelCatalogItemAttribute::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

}  // namespace orv
