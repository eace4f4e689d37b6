#pragma once
// The integration base's catalogue and order-link lookups on the main
// database, each on a connection of its own, through the query classes.
#include "base/integration_lookups.h"

namespace orv {

class TIntegrationLookupsDb : public IIntegrationLookups {
 public:
  double StockOf(const std::string& AProduct, std::int32_t ACompany, bool AOriginal, std::int32_t APosition) override;
  std::int32_t StockReducer(std::int32_t ACompany, std::int32_t AEnvironment, const std::string& AProduct) override;
  double ItemPrice(const std::string& AProduct, std::int32_t APriceList) override;
  TItemPricing ItemPricing(std::int32_t ACompany, std::int32_t AEnvironment, const std::string& AProduct) override;
  std::int32_t ProductIDBySKU(const std::string& ASku, std::int16_t AEnvironment) override;
  std::int32_t GridPositionBySize(const std::string& AProduct, const std::string& ASize) override;
  std::int32_t QuoteOfPlatformOrder(std::int32_t AID, std::int32_t AFilial, std::int32_t AEnvironment) override;
  TOrderLineProduct OrderLineProduct(std::int64_t APlatformProductID, const std::string& ASku,
                                     std::int32_t AEnvironment) override;
  std::int32_t QuoteOfDocument(const std::string& ADocument, const std::string& AEnvironmentList) override;
};

}  // namespace orv
