/*
 * Resets price tables and item prices.
 */
#include "model_price_list.h"

namespace orv {

void TOrvModelPriceList::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFieldsExcept(UpdatePrice);
  Id = -1;
}

void TOrvModelPriceItem::Clear() {
  TOrvModelBaseObject::Clear();
  // Runs PriceList's own Clear, so UpdatePrice survives.
  ClearOwnFields();
}

}  // namespace orv
