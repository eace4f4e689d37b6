#pragma once
// The integration's records on the main database: the settings query, the
// log and settings command classes and the DATA_UPDATE stamp, each call on a
// connection of its own.
#include "base/integration_records.h"

namespace orv {

class TIntegrationRecordsDb : public IIntegrationRecords {
 public:
  // The platform's INTEGRACAO_ENVIROMENT row taken "with lock" by a
  // transaction of its own on a connection of its own, which does nothing
  // else and rolls back when the guard goes. The pass writes INTEGRACAO_REST
  // (tokens, DATA_UPDATE) meanwhile, so that row cannot be the one held. A
  // lock another pass holds is waited for one second.
  std::unique_ptr<IRowGuard> GuardRow(std::int32_t company, std::int16_t environment) override;
  void InsertLog(const TIntegrationLogRow& row) override;
  // Each in one transaction of its own, waiting at most a second for a row
  // another transaction holds (then Held, nothing written).
  TSettingsWrite SaveTokens(const TGrantedTokens& tokens) override;
  // False also when another transaction holds the entry past the wait.
  bool KeepTokensOwed(const TGrantedTokens& tokens) override;
  // Held also while the row's lock waits (a second), as SaveTokens.
  TTokensOwed MoveTokensOwed(std::int32_t company, std::int16_t environment) override;
  TSettingsWrite SetDataUpdate(std::int32_t company, std::int16_t environment, TDateTime stamp,
                               TDateTime was) override;
  // From MON$TRANSACTIONS: read-only transactions write no stamp and are
  // left out, as is the caller's own. The monitoring tables show every
  // attachment only to SYSDBA and the database's owner; any other user sees
  // its own alone, and then the database's clock is all this gives.
  std::optional<TChangeHorizon> ChangeHorizon() override;
  std::optional<TServiceTableGap> ServiceTableGap(const std::string& ATable) override;
  std::vector<TIntegrationSettingsRow> ActiveSettings() override;
};

}  // namespace orv
