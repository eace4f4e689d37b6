#pragma once
// Price tables (TABELA) and an item's prices in them.
#include <cstdint>
#include <memory>
#include <string>

#include "domain_model.h"

namespace orv {

class TOrvModelPriceList : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Description;
  bool UpdatePrice = true;  // prices are to be taken from this table

  // Id -1, no name; UpdatePrice keeps its value.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPriceList, TOrvModelBaseObject, Id, Description, UpdatePrice)
};

// The price of an item in one table.
class TOrvModelPriceItem : public TOrvModelBaseObject {
 public:
  std::unique_ptr<TOrvModelPriceList> PriceList = std::make_unique<TOrvModelPriceList>();
  double SalePrice = 0;

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPriceItem, TOrvModelBaseObject, PriceList, SalePrice)
};

// The unit value of one grid position in one table. Clear leaves it as it is.
class TOrvModelPriceItemAddition : public TOrvModelBaseObject {
 public:
  std::int32_t PriceListId = 0;
  std::int32_t Position = 0;  // grid position
  double PriceAddition = 0;   // unit value of that position
  std::string SKU;            // product code, "-" and the size label

  ORV_DOMAIN_MODEL(TOrvModelPriceItemAddition, TOrvModelBaseObject, PriceListId, Position, PriceAddition, SKU)
};

}  // namespace orv
