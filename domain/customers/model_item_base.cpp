/*
 * Resets a product reference and the small models it owns.
 */
#include "model_item_base.h"

namespace orv {

void TOrvModelCatalogCollection::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

void TOrvModelTypeEntry::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

void TOrvModelItemType::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

void TOrvModelItemCategory::Clear() {
  TOrvModelBaseObject::Clear();
  // These three are copied out and back, so a reused category still carries its former parent
  // until overwritten.
  ClearOwnFieldsExcept(GroupCode, ParentID, ParentDescription);
  Id = -1;
  Active = true;
  CategoryId = -1;
}

void TOrvModelItemBase::Clear() {
  TOrvModelBaseObject::Clear();
  // The owned objects are cleared in place, while list items are freed.
  ClearOwnFieldsExcept(Image144X144);
  Id = -1;
  Active = true;
}

}  // namespace orv
