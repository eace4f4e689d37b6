/*
 * Resets catalogue items and their images.
 */
#include "model_item.h"

namespace orv {

void TOrvModelImageItem::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Order = -1;
}

void TOrvModelItem::Clear() {
  TOrvModelBaseObject::Clear();
  // Runs ItemBase's own Clear, so its thumbnail survives.
  ClearOwnFields();
  Id = -1;
}

}  // namespace orv
