#pragma once
// The charge type (financial document) of a payment line.
#include <cstdint>
#include <string>

#include "domain_model.h"

namespace orv {

class TOrvModelFinanDocument : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Initials;  // the charge type's short code
  std::string Description;

  // Id -1, texts empty.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelFinanDocument, TOrvModelBaseObject, Id, Initials, Description)
};

}  // namespace orv
