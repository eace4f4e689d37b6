// The platforms' order mappers on a platform's order as its API sends it,
// without a database: the catalogue knows every SKU as MEIA01 and no order
// is linked yet; a mapper that needs a table of the ERP throws (the order
// would wait). An order the importer would write has sound amounts (the
// base's check sets aside any other: an amount that did not read or lies
// beyond the quote's columns, a net below zero or above its gross), and what
// the importer does with it
// (its digest, its balance) holds. The first byte chooses the platform, the
// rest is the order's JSON.
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "anymarket/anymarket_rest_v2.h"
#include "base/integration_lookups.h"
#include "base/order_amounts.h"
#include "base/order_importer.h"
#include "bling/bling_rest_v1.h"
#include "fuzz_check.h"
#include "json_text.h"
#include "magazord_marketplace/magazord_marketplace_v1.h"
#include "magazord_site/magazord_rest_v1.h"
#include "marknet/marknet_rest_v1.h"
#include "mysql_store/mysql_store_client.h"
#include "no_integration_records.h"
#include "roi_commerce/roi_commerce_rest_v1.h"
#include "tray/tray_commerce_rest_v1.h"
#include "woocommerce/woocommerce_client.h"

namespace {

using namespace orv;

class Catalogue : public IIntegrationLookups {
 public:
  double StockOf(const std::string&, std::int32_t, bool, std::int32_t) override { return 0; }
  std::int32_t StockReducer(std::int32_t, std::int32_t, const std::string&) override { return 0; }
  double ItemPrice(const std::string&, std::int32_t) override { return 0; }
  TItemPricing ItemPricing(std::int32_t, std::int32_t, const std::string&) override { return {}; }
  std::int32_t ProductIDBySKU(const std::string&, std::int16_t) override { return 0; }
  std::int32_t GridPositionBySize(const std::string&, const std::string& ASize) override { return ASize.empty() ? 0 : 2; }
  std::int32_t QuoteOfPlatformOrder(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
  TOrderLineProduct OrderLineProduct(std::int64_t, const std::string& ASku, std::int32_t) override {
    return {ASku.empty() ? std::string() : std::string("MEIA01"), 0};
  }
  std::int32_t QuoteOfDocument(const std::string&, const std::string&) override { return 0; }
};


template <class C>
void Map(const json::Value& AOrder) {
  C client;
  client.Auth().CompanyID = 1;
  client.Auth().EnviromentID = 4;
  client.Auth().DefaultPriceList = 1;
  TListedOrder listed;
  listed.id = listed.label = "1";
  listed.whole = AOrder;
  TMappedOrder mapped;
  try {
    mapped = static_cast<IOrderMapper&>(client).MapOrder(listed, AOrder);
  } catch (const std::exception&) {
    return;  // the order waits with its row
  }
  if (mapped.kind != TMappedOrder::Kind::Quote || AmountsFault(*mapped.order)) return;
  TOrvModelSalesOrder& order = *mapped.order;
  for (const auto& line : order.Items) {
    FUZZ_CHECK(std::isfinite(line->TotalItem) && std::isfinite(line->TotalSalesValue), "an amount not finite passed");
    FUZZ_CHECK(line->Amount >= 0, "a negative quantity passed");
    FUZZ_CHECK(std::round(line->TotalSalesValue * 100) <= std::round(line->TotalItem * 100),
               "a net above its gross passed");
    FUZZ_CHECK(std::round(line->TotalSalesValue * 100) >= 0, "a net below zero passed");
    for (const double value : {line->Amount, line->UnitatyValue, line->TotalItem, line->TotalSalesValue})
      FUZZ_CHECK(std::fabs(value) <= std::numeric_limits<float>::max(), "an amount beyond the quote's columns passed");
  }
  (void)TotalDisagreement(order, "1");
  FUZZ_CHECK(!order.ToJSON().empty(), "a sound order has no digest");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    SetIntegrationLookups(std::make_shared<Catalogue>());
    SetIntegrationRecords(std::make_shared<test::NoIntegrationRecords>());
    return true;
  }();
  (void)installed;
  if (size < 1) return 0;
  json::Value order;
  try {
    order = json::Parse(FuzzText(data + 1, size - 1));
  } catch (const std::exception&) {
    return 0;
  }
  switch (data[0] % 9) {
    case 0: Map<TOrvAnyMarketRESTV2>(order); break;
    case 1: Map<TOrvMagazordMktPlaceRESTV1>(order); break;
    case 2: Map<TOrvTrayCommerceRESTV1>(order); break;
    case 3: Map<TOrvWooCommerceRESTV2>(order); break;
    case 4: Map<TOrvBlingRESTV1>(order); break;
    case 5: Map<TOrvROICommerceRESTV1>(order); break;
    case 6: Map<TOrvMagazordRESTV1>(order); break;
    case 7: Map<TOrvMarknetRESTV1>(order); break;
    case 8: Map<TOrvPellowDigitalMySQLV1>(order); break;
  }
  return 0;
}
