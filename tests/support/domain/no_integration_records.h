#pragma once
// Integration records that keep nothing: for a benchmark or a fuzz target
// whose subject is not the log rows.
#include <memory>
#include <vector>

#include "base/integration_records.h"

namespace orv::test {

class NoIntegrationRecords : public IIntegrationRecords {
 public:
  std::unique_ptr<IRowGuard> GuardRow(std::int32_t, std::int16_t) override { return std::make_unique<IRowGuard>(); }
  void InsertLog(const TIntegrationLogRow&) override {}
  TSettingsWrite SaveTokens(const TGrantedTokens&) override { return TSettingsWrite::Written; }
  TSettingsWrite SetDataUpdate(std::int32_t, std::int16_t, TDateTime, TDateTime) override {
    return TSettingsWrite::Written;
  }
  std::vector<TIntegrationSettingsRow> ActiveSettings() override { return {}; }
};

}  // namespace orv::test
