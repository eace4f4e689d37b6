#include "model_payment_conditions.h"

namespace orv {

void TOrvModelPaymentCondPlots::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Order = -1;
}

TOrvModelPaymentCondPlots& TOrvModelPaymentConditions::AddPlots() {
  TOrvModelPaymentCondPlots& plot = AddNew(Plots);
  TotalOfPlots = static_cast<std::int32_t>(Plots.size());
  return plot;
}

void TOrvModelPaymentConditions::ClearPlots() {
  Plots.clear();
  TotalOfPlots = 0;
}

void TOrvModelPaymentConditions::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

}  // namespace orv
