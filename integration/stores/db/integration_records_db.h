#pragma once
// The integration's records on the main database: the settings query, the
// log and settings command classes and the DATA_UPDATE stamp, each call on a
// connection of its own.
#include "base/integration_records.h"

namespace orv {

class TIntegrationRecordsDb : public IIntegrationRecords {
 public:
  void InsertLog(const TIntegrationLogRow& row) override;
  void UpdateSettings(const TOrvIntegrationAuth& settings) override;
  void SetDataUpdate(std::int32_t company, std::int16_t environment, TDateTime stamp) override;
  std::vector<TIntegrationSettingsRow> ActiveSettings() override;
};

}  // namespace orv
