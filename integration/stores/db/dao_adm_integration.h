#pragma once
// Stamps the DATA_UPDATE of one settings row after a pass that synchronised.
#include <cstdint>

#include "dao_base.h"
#include "date_time.h"

namespace orv {

class TOrvDAOAdmIntegration : public TOrvDAOBase {
 public:
  // False (MessageResult says why) when the statement failed or changed no row.
  bool SetDataUpdate(std::int32_t ACompanyID, std::int16_t AEnvironment, TDateTime ADateUpdate);
};

}  // namespace orv
