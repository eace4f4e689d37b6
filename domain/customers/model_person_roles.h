#pragma once
// A person in one role, with the id it has there and its id at an outside
// platform: a company (branch) or a salesman.
#include <cstdint>
#include <memory>

#include "model_people.h"

namespace orv {

class TOrvModelPersonRole : public TOrvBaseObjectIntegration {
 public:
  std::int64_t Id = 0;  // branch code or salesman code
  std::unique_ptr<TOrvModelPeople> People = std::make_unique<TOrvModelPeople>();

  // No integration id, Id -1, the person cleared.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelPersonRole, TOrvBaseObjectIntegration, Id, People)
};

class TOrvModelCompany : public TOrvModelPersonRole {};
class TOrvModelSalesMan : public TOrvModelPersonRole {};

using TOrvSalesManList = TOrvOwnedList<TOrvModelSalesMan>;

}  // namespace orv
