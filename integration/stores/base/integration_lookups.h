#pragma once
// What the integration base reads of the catalogue and of the platform order
// links: stock, prices and promotions, product ids and grid positions, the
// quote of a platform order or document. The service installs the database
// implementation; tests may install their own. A failed read throws: none of
// these answers "0" for a read that did not happen.
#include <cstdint>
#include <memory>
#include <string>

#include "date_time.h"

namespace orv {

// What prices a product in an integration.
struct TItemPricing {
  bool Promotional = false;
  std::int32_t PromotionTable = 0;
  TDateTime PromotionStart = 0, PromotionEnd = 0;  // 0: no bound
  double MaxDiscount = 0;         // the product's own
  double ProductDiscount = 0;     // the integration's for the product
  double CollectionDiscount = 0;  // the integration's for its collection
};

// The ERP product of a platform order line and the grid position of its size.
// An empty code: the ERP does not know the line.
struct TOrderLineProduct {
  std::string Code;
  std::int32_t GridPosition = 0;
};

class IIntegrationLookups {
 public:
  virtual ~IIntegrationLookups() = default;
  // The balance of a grid position (0 the total, 1 to 30 a size) for a
  // company (0: every company); 0 when the product has none.
  virtual double StockOf(const std::string& AProduct, std::int32_t ACompany, bool AOriginal,
                         std::int32_t APosition) = 0;
  // The stock held back for the product's collection (0 for none).
  virtual std::int32_t StockReducer(std::int32_t ACompany, std::int32_t AEnvironment, const std::string& AProduct) = 0;
  // The product's price in a price table (0 for none).
  virtual double ItemPrice(const std::string& AProduct, std::int32_t APriceList) = 0;
  virtual TItemPricing ItemPricing(std::int32_t ACompany, std::int32_t AEnvironment, const std::string& AProduct) = 0;
  // The platform product id of a SKU (0 for none).
  virtual std::int32_t ProductIDBySKU(const std::string& ASku, std::int16_t AEnvironment) = 0;
  // The grid position of a size label (0 for none).
  virtual std::int32_t GridPositionBySize(const std::string& AProduct, const std::string& ASize) = 0;
  // The quote linked to a platform order (0 for none); a company or
  // environment of 0 or less does not filter.
  virtual std::int32_t QuoteOfPlatformOrder(std::int32_t AID, std::int32_t AFilial, std::int32_t AEnvironment) = 0;
  // The product of an order line: the one linked to the platform product id
  // in the environment, else the one whose bar code spells the SKU
  // ("CAM001-M" is CAM001), else the SKU itself when it is a product code,
  // else the product of the bar code the SKU is ("7890000000427").
  // The position is that of the SKU's bar code (0 for none).
  virtual TOrderLineProduct OrderLineProduct(std::int64_t APlatformProductID, const std::string& ASku,
                                             std::int32_t AEnvironment) = 0;
  // The linked quote carrying a platform document number in one of the
  // comma-separated environments (0 for none).
  virtual std::int32_t QuoteOfDocument(const std::string& ADocument, const std::string& AEnvironmentList) = 0;
};

// The process's lookups; none until installed (then the lookups throw).
void SetIntegrationLookups(std::shared_ptr<IIntegrationLookups> lookups);
std::shared_ptr<IIntegrationLookups> IntegrationLookupsShared();

}  // namespace orv
