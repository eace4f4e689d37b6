#pragma once
// A product's price in each price zone of an integration, as one JSON object
// text: one member per zone (its FIELD_KEY) holding the product's price in
// the zone's table, rounded to 4 decimals with "," as the decimal point.
#include <cstdint>
#include <string>

#include "db_query_base.h"
#include "sql_text.h"

namespace orv {

class TOrvQryPriceZonesUsers : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCodigoProduo(std::string value) { FCodigoProduo = std::move(value); }
  void SetCodigoFilial(std::int32_t value) { FCodigoFilial = value; }
  void SetEnvironment(std::int32_t value) { FEnvironment = value; }

  std::string GetJSON() const { return TrimText(Fields(0).AsString()); }
  std::string GetKEY_ID() const { return TrimText(Fields(1).AsString()); }

 protected:
  void BuildSQL() override;

 private:
  std::string FCodigoProduo;
  std::int32_t FCodigoFilial = 0;
  std::int32_t FEnvironment = 0;
};

}  // namespace orv
