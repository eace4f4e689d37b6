/*
 * Resets a customer filter for reuse.
 */
#include "filter_customer.h"

namespace orv {

void TOrvFilterCustomer::Clear() {
  TOrvBaseObjectFilter::Clear();
  ClearOwnFields();
  // Must follow ClearOwnFields, which zeroes it.
  SalesManID = -1;
}

}  // namespace orv
