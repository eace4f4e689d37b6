#pragma once
// A catalogue attribute the app offers for choosing an item ("Default",
// "Tamanho") with its values.
#include <cstdint>
#include <string>

#include "domain_model.h"

namespace orv {

class TOrvModelCatalogItemAttributeValue : public TOrvModelBaseObject {
 public:
  std::int32_t Order = 0;
  std::string Value;

  // Order -1, no value.
  void Clear() override;
  void SetOrder(std::int32_t value) { Order = value; }
  void SetValue(std::string value) { Value = std::move(value); }
  ORV_DOMAIN_MODEL(TOrvModelCatalogItemAttributeValue, TOrvModelBaseObject, Order, Value)
};

class TOrvModelCatalogItemAttribute : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Description;
  TOrvOwnedList<TOrvModelCatalogItemAttributeValue> Values;

  TOrvModelCatalogItemAttributeValue& AddValue() { return AddNew(Values); }
  void ClearValues() { Values.clear(); }
  // Id -1, no description, no values.
  void Clear() override;
  void SetId(std::int32_t value) { Id = value; }
  void SetDescription(std::string value) { Description = std::move(value); }
  ORV_DOMAIN_MODEL(TOrvModelCatalogItemAttribute, TOrvModelBaseObject, Id, Description, Values)
};

}  // namespace orv
