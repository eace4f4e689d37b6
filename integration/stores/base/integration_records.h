#pragma once
// The rows the integration base and its pass keep in the database, behind one
// small interface: the log rows of MAGENTO_LOGS, the columns of an
// INTEGRACAO_REST row the service owns (a client's tokens, the DATA_UPDATE
// stamp), and the active settings rows read by the pass. The service
// installs the database implementation; tests install a recording one. Each
// call runs on a connection of its own; a failure throws.
//
// The rest of a settings row is the operator's: the service writes only its
// own columns, never the row whole from the copy a pass read, so an edit
// committed while a pass runs (a new CODE_APP, another ORDER_STATUS) stays.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "date_time.h"
#include "base/service_tables.h"
#include "changed_since.h"
#include "model_integration_auth.h"
#include "secret_text.h"

namespace orv {

// One MAGENTO_LOGS row.
struct TIntegrationLogRow {
  std::int32_t FILIAL = 0;
  TDateTime DATA_REGISTRO = 0;
  std::string TIPO;
  std::string CODIGO;
  std::string INTEGRACAO;
  std::int16_t STATUS = 0;
  std::string MENSAGEM;
  std::int16_t PLATAFORMA = 0;
};

// One active INTEGRACAO_REST row as the pass reads it: the client class, the
// carrier switch, the columns the loader turns into settings, and the
// settings themselves, already converted column by column.
struct TIntegrationSettingsRow {
  std::string EnviromClass;
  bool SyncShipping = false;
  std::string PathNfeBase;  // trimmed
  std::unique_ptr<TOrvIntegrationAuth> Settings = std::make_unique<TOrvIntegrationAuth>();
};

// What a write of a settings row's own columns came to.
enum class TSettingsWrite {
  Written,
  Held,     // another transaction holds the row (an ERP screen editing it): nothing written
  Changed,  // the row no longer holds what the write was to replace: left as it is
  Missing,  // no such row
};

// What a token grant writes of its settings row: the tokens, their expiries
// and when the grant was activated, and the store the grant named (none:
// STORE_ID is left as it is). Replaced* are the tokens the row held when the
// pass read it.
struct TGrantedTokens {
  std::int32_t Company = 0;
  std::int16_t Environment = 0;
  SecretText AccessToken, RefreshToken;
  TDateTime ExpirationAccessToken = 0, ExpirationRefreshToken = 0, DateActivated = 0;
  std::optional<std::string> StoreId;
  SecretText ReplacedAccessToken, ReplacedRefreshToken;
};

// A grant's tokens in settings, in place of theirs.
void PutTokens(const TGrantedTokens& AFrom, TOrvIntegrationAuth& AInto);

// The tokens owed to a settings row (kept in ORV_TOKENS_DEVIDOS while the
// row was held), as a pass or a carrier finds them before it runs.
struct TTokensOwed {
  enum TState { None, Moved, Held, Superseded, Refused } State = None;
  // Moved: now in the row; Held: the row still held, these are the newer
  // and are used meanwhile. Superseded: the row holds other tokens (an
  // operator's new key) and the entry was given up. Refused: the database
  // user may not read the table (Failure, the database's words): nothing
  // owed can be found there, as without the table.
  std::optional<TGrantedTokens> Tokens;
  std::string Failure;
};

// Held while one settings row's client runs; let go when destroyed.
class IRowGuard {
 public:
  virtual ~IRowGuard() = default;
};

class IIntegrationRecords {
 public:
  virtual ~IIntegrationRecords() = default;
  // The guard of a settings row's run, so that two services on one database
  // never run the same row at once: none when another pass holds it.
  virtual std::unique_ptr<IRowGuard> GuardRow(std::int32_t company, std::int16_t environment) = 0;
  virtual void InsertLog(const TIntegrationLogRow& row) = 0;
  // Writes the token columns of the row (key FILIAL + ENVIRONMENT) and
  // nothing else of it, where the row still holds Replaced* (else Changed:
  // an operator's new key stands); the entry owed to the row goes in the
  // same transaction.
  virtual TSettingsWrite SaveTokens(const TGrantedTokens& tokens) = 0;
  // Keeps tokens a held row could not take in ORV_TOKENS_DEVIDOS (one entry
  // a row, the latest); false when the database lacks the table or refuses
  // the user the right to write it.
  virtual bool KeepTokensOwed(const TGrantedTokens&) { return false; }
  // Moves the entry owed to the row into it, in one transaction, while the
  // row still holds what the entry replaced; gives it up when the row holds
  // other tokens. None without an entry or the table.
  virtual TTokensOwed MoveTokensOwed(std::int32_t, std::int16_t) { return {}; }
  // DATA_UPDATE := stamp, where the row still holds `was` (what the pass
  // read; 0 for none), to the second: an operator who set it meanwhile keeps
  // the value set.
  virtual TSettingsWrite SetDataUpdate(std::int32_t company, std::int16_t environment, TDateTime stamp,
                                       TDateTime was) = 0;
  // What the database tells of the changes not yet committed, read as a pass
  // begins (see TChangeHorizon); none where the records cannot tell (no
  // database behind them).
  virtual std::optional<TChangeHorizon> ChangeHorizon() { return std::nullopt; }
  // What the database lacks of one of the service's own tables
  // (service_tables.sql); none when it holds it whole or cannot tell. A
  // failed read throws.
  virtual std::optional<TServiceTableGap> ServiceTableGap(const std::string&) { return std::nullopt; }
  // Every row with ACTIVE = 1, ordered by FILIAL, ENVIRONMENT.
  virtual std::vector<TIntegrationSettingsRow> ActiveSettings() = 0;
};

// The process's records; none until the service (or a test) installs them.
// Callers keep the pointer they got for as long as they use it.
void SetIntegrationRecords(std::shared_ptr<IIntegrationRecords> records);
std::shared_ptr<IIntegrationRecords> IntegrationRecordsShared();

}  // namespace orv
