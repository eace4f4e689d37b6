#pragma once
// The filter of the customer list, read from the request body. A member the
// body leaves out keeps the constructor's 0; Clear sets RecsSkip and
// SalesManID to -1.
#include <cstdint>

#include "domain_model.h"

namespace orv {

class TOrvFilterCustomer : public TOrvBaseObjectFilter {
 public:
  std::int64_t SalesManID = 0;
  JsonDateTime DateUpdate;  // only customers changed since then

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvFilterCustomer, TOrvBaseObjectFilter, SalesManID, DateUpdate)
};

}  // namespace orv
