#pragma once
// A payment condition with its instalments.
#include <cstdint>
#include <string>

#include "domain_model.h"

namespace orv {

class TOrvModelPaymentCondPlots : public TOrvModelBaseObject {
 public:
  std::int16_t Order = 0;         // instalment number
  std::int16_t NumberOfDays = 0;  // days after issue

  // Order -1, no days.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPaymentCondPlots, TOrvModelBaseObject, Order, NumberOfDays)
};

using TOrvModelPaymentCondPlotsList = TOrvOwnedList<TOrvModelPaymentCondPlots>;

class TOrvModelPaymentConditions : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;            // payment-condition code
  std::int32_t TotalOfPlots = 0;  // number of instalments
  std::string Description;
  TOrvModelPaymentCondPlotsList Plots;

  // Appends a new instalment, sets TotalOfPlots to the new count and returns it.
  TOrvModelPaymentCondPlots& AddPlots();
  // No instalments, TotalOfPlots 0.
  void ClearPlots();

  // Id -1, no name, no instalments.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPaymentConditions, TOrvModelBaseObject, Id, TotalOfPlots, Description, Plots)
};

}  // namespace orv
