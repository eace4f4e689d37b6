/*
 * Resets a customer in place, so People and PriceListDef stay allocated.
 */
#include "model_customer.h"

namespace orv {

void TOrvModelCustomer::Clear() {
  TOrvBaseObjectIntegration::Clear();
  ClearOwnFields();
  Id = -1;
  Situation = 1;
}

}  // namespace orv
