#include "db/integration_records_db.h"

#include <ibase.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "base/changed_products_pass.h"
#include "database_manager.h"
#include "db/service_tables_db.h"
#include "dml_integracao_rest_grant.h"
#include "dml_integracao_rest_store.h"
#include "dml_magento_logs.h"
#include "fb_connection.h"
#include "fb_error.h"
#include "lib_hash.h"
#include "lock_conflict.h"
#include "orv_command.h"
#include "format_settings.h"
#include "orv_database.h"
#include "orv_query.h"
#include "queries/qry_integration_api.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

// How long a write of a settings row's own columns waits for the row another
// transaction holds (an ERP screen left open on it) before it gives up.
constexpr int kSettingsRowWaitSeconds = 1;

// A write of a settings row's own columns: one transaction on a connection of
// its own, committed when AWrite answers Written and rolled back otherwise. A
// row another transaction holds is waited for kSettingsRowWaitSeconds, then
// the write is Held: the pass never waits on a screen for longer.
TSettingsWrite WriteSettingsRow(const std::function<TSettingsWrite(TOrvConnection&)>& AWrite) {
  fb::ConnectionParams params = TOrvDatabaseManager::NewConnectionMain()->Params();
  params.lockTimeoutSeconds = kSettingsRowWaitSeconds;
  TOrvConnection connection(params);
  connection.StartTransaction();
  try {
    const TSettingsWrite done = AWrite(connection);
    if (done == TSettingsWrite::Written)
      connection.Commit();
    else
      connection.Rollback();
    return done;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    try {
      connection.Rollback();
    } catch (...) {
      // nothing was committed; the connection goes with this call
    }
    if (IsLockConflict(failure)) return TSettingsWrite::Held;
    throw;
  }
}

// What a joined table write came to: Held for a lock, Missing for no row; any
// other refusal throws with the database's reason.
TSettingsWrite Outcome(bool AWritten, const TOrvDatabase& ACommand) {
  if (AWritten) return TSettingsWrite::Written;
  if (ACommand.RefusedByLock()) return TSettingsWrite::Held;
  if (!ACommand.MessageResult().empty()) throw std::runtime_error(ACommand.FailureText());
  return TSettingsWrite::Missing;
}

bool RowExists(TOrvConnection& AConnection, std::int32_t ACompany, std::int16_t AEnvironment) {
  TOrvQuery q(AConnection);
  q.Open("select 1 from INTEGRACAO_REST where FILIAL = " + std::to_string(ACompany) +
         " and ENVIRONMENT = " + std::to_string(AEnvironment));
  return !q.Eof();
}

// A message as MAGENTO_LOGS keeps it: every line break a CR LF. The clients
// part their fields with a lone CR, which only some readers show as a break;
// the others would run the fields together.
std::string LogRowText(const std::string& AMessage) {
  std::string out;
  out.reserve(AMessage.size() + 16);
  for (std::size_t i = 0; i < AMessage.size(); ++i) {
    const char c = AMessage[i];
    const bool pairedCR = c == '\r' && i + 1 < AMessage.size() && AMessage[i + 1] == '\n';
    const bool pairedLF = c == '\n' && i > 0 && AMessage[i - 1] == '\r';
    if ((c == '\r' && !pairedCR) || (c == '\n' && !pairedLF)) out += "\r\n";
    else out += c;
  }
  return out;
}

// The key of a settings row (and of what is owed to it) as :FILIAL and
// :ENVIRONMENT.
void KeyParams(TOrvParams& AParams, std::int32_t ACompany, std::int16_t AEnvironment) {
  AParams.Add("FILIAL").SetAsLargeInt(ACompany);
  AParams.Add("ENVIRONMENT").SetAsLargeInt(AEnvironment);
}

// The tokens a row holds, as an entry owed to it names them (SUBSTITUI).
std::string TokensDigest(const std::string& AAccess, const std::string& ARefresh) {
  return TOrvLibHash::Sha256Hex(AAccess + "\n" + ARefresh);
}

std::string TokensDigest(const SecretText& AAccess, const SecretText& ARefresh) {
  return TokensDigest(AAccess.Reveal(), ARefresh.Reveal());
}

// The digest of the row's tokens, the row taken "with lock" (a row another
// transaction holds: a lock conflict once the wait is over); none without
// the row.
std::optional<std::string> LockedRowTokens(TOrvConnection& AConnection, std::int32_t ACompany,
                                           std::int16_t AEnvironment) {
  TOrvQuery q(AConnection);
  q.SQL() = {"select coalesce(ACCESS_TOKEN, ''), coalesce(REFRESH_TOKEN, '') from INTEGRACAO_REST",
             "where FILIAL = :FILIAL and ENVIRONMENT = :ENVIRONMENT with lock"};
  KeyParams(q.Params(), ACompany, AEnvironment);
  q.Open();
  if (q.Eof()) return std::nullopt;
  return TokensDigest(q.Fields(0).AsString(), q.Fields(1).AsString());
}

// A right on a table refused to the database user (a grant given before
// the table was made).
bool RightRefused(const std::exception_ptr& AFailure) {
  try {
    std::rethrow_exception(AFailure);
  } catch (const fb::FbError& e) {
    return e.hasCode(isc_no_priv);
  } catch (...) {
    return false;
  }
}

bool TokensOwedTableExists(TOrvConnection& AConnection) {
  TOrvQuery q(AConnection);
  q.Open("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'ORV_TOKENS_DEVIDOS'");
  return !q.Eof();
}

void DeleteTokensOwed(TOrvConnection& AConnection, std::int32_t ACompany, std::int16_t AEnvironment) {
  if (!TokensOwedTableExists(AConnection)) return;  // made before the table: nothing can be owed there
  TOrvCommand erase(AConnection);
  erase.CommandText() = {"delete from ORV_TOKENS_DEVIDOS where FILIAL = :FILIAL and ENVIRONMENT = :ENVIRONMENT"};
  KeyParams(erase.Params(), ACompany, AEnvironment);
  try {
    erase.Execute();
  } catch (...) {
    // a right refused: an entry left there replaced what the row held before
    // this write, so it is given up once it can be read
    if (!RightRefused(std::current_exception())) throw;
  }
}

void SetStamp(TOrvParams& AParams, const std::string& AName, TDateTime AValue) {
  if (AValue > 0)
    AParams.Add(AName).SetAsDateTime(AValue);
  else
    AParams.Add(AName).Clear();
}

// The row's token columns (and STORE_ID when the grant named one), in the
// connection's transaction.
TSettingsWrite WriteRowTokens(TOrvConnection& AConnection, const TGrantedTokens& t) {
  TOrvDMLIntegracaoRestGrantValues v;
  v.SetFILIAL(t.Company);
  v.SetENVIRONMENT(t.Environment);
  v.SetACCESS_TOKEN(t.AccessToken);
  v.SetREFRESH_TOKEN(t.RefreshToken);
  v.SetEXPIRATION_ACCESS_TOKEN(t.ExpirationAccessToken);
  v.SetEXPIRATION_REFRESH_TOKEN(t.ExpirationRefreshToken);
  v.SetDATE_ACTIVATED(t.DateActivated);
  TOrvDMLIntegracaoRestGrant grant;
  grant.JoinTransaction(AConnection);
  const TSettingsWrite done = Outcome(grant.Update(v), grant);
  if (done != TSettingsWrite::Written || !t.StoreId) return done;
  TOrvDMLIntegracaoRestStoreValues store;
  store.SetFILIAL(t.Company);
  store.SetENVIRONMENT(t.Environment);
  store.SetSTORE_ID(*t.StoreId);
  TOrvDMLIntegracaoRestStore command;
  command.JoinTransaction(AConnection);
  return Outcome(command.Update(store), command);
}

class TPlatformRowLock : public IRowGuard {
 public:
  explicit TPlatformRowLock(fb::ConnectionParams params) : FConnection(std::move(params)) {}
  // False when another transaction holds the row.
  bool Take(std::int16_t environment) {
    FTransaction = FConnection.begin();
    try {
      fb::Statement lock(*FTransaction,
                         "select ENVIROM_ID from INTEGRACAO_ENVIROMENT where ENVIROM_ID = ? with lock");
      lock.setInt(0, environment);
      if (!lock.open()->next())
        throw std::runtime_error("plataforma " + std::to_string(environment) + " não cadastrada");
    } catch (const fb::FbError& e) {
      if (ErrorKindOf(e) == TOrvErrorKind::ekRecordLocked) return false;
      throw;
    }
    return true;
  }

 private:
  fb::Connection FConnection;  // declared first: it outlives its transaction
  std::unique_ptr<fb::Transaction> FTransaction;
};

}  // namespace

std::unique_ptr<IRowGuard> TIntegrationRecordsDb::GuardRow(std::int32_t, std::int16_t environment) {
  fb::ConnectionParams params = TOrvDatabaseManager::NewConnectionMain()->Params();
  params.lockTimeoutSeconds = 1;
  auto guard = std::make_unique<TPlatformRowLock>(std::move(params));
  if (!guard->Take(environment)) return nullptr;
  return guard;
}

void TIntegrationRecordsDb::InsertLog(const TIntegrationLogRow& row) {
  TOrvDMLMagentoLogsValues v;
  v.SetFILIAL(row.FILIAL);
  v.SetDATA_REGISTRO(row.DATA_REGISTRO);
  v.SetTIPO(row.TIPO);
  v.SetCODIGO(row.CODIGO);
  v.SetINTEGRACAO(row.INTEGRACAO);
  v.SetSTATUS(row.STATUS);
  v.SetMENSAGEM(LogRowText(row.MENSAGEM));
  v.SetPLATAFORMA(row.PLATAFORMA);
  TOrvDMLMagentoLogs cmd;
  if (!cmd.Insert(v, false)) throw std::runtime_error(cmd.FailureText());
}

TSettingsWrite TIntegrationRecordsDb::SaveTokens(const TGrantedTokens& t) {
  return WriteSettingsRow([&](TOrvConnection& connection) {
    const auto held = LockedRowTokens(connection, t.Company, t.Environment);
    if (!held) return TSettingsWrite::Missing;
    if (*held != TokensDigest(t.ReplacedAccessToken, t.ReplacedRefreshToken)) return TSettingsWrite::Changed;
    const TSettingsWrite done = WriteRowTokens(connection, t);
    if (done == TSettingsWrite::Written) DeleteTokensOwed(connection, t.Company, t.Environment);
    return done;
  });
}

bool TIntegrationRecordsDb::KeepTokensOwed(const TGrantedTokens& t) try {
  // Missing: no table to keep them in
  return WriteSettingsRow([&](TOrvConnection& connection) {
           if (!TokensOwedTableExists(connection)) return TSettingsWrite::Missing;
           TOrvCommand keep(connection);
           keep.CommandText() = {
               "update or insert into ORV_TOKENS_DEVIDOS (FILIAL, ENVIRONMENT, ACCESS_TOKEN, REFRESH_TOKEN,",
               "  EXPIRATION_ACCESS_TOKEN, EXPIRATION_REFRESH_TOKEN, DATE_ACTIVATED, STORE_ID, SUBSTITUI, GRAVADO)",
               "values (:FILIAL, :ENVIRONMENT, :ACCESS_TOKEN, :REFRESH_TOKEN, :EXPIRATION_ACCESS_TOKEN,",
               "  :EXPIRATION_REFRESH_TOKEN, :DATE_ACTIVATED, :STORE_ID, :SUBSTITUI, current_timestamp)",
               "matching (FILIAL, ENVIRONMENT)"};
           TOrvParams& p = keep.Params();
           KeyParams(p, t.Company, t.Environment);
           p.Add("ACCESS_TOKEN").SetAsString(t.AccessToken.Reveal());
           p.Add("REFRESH_TOKEN").SetAsString(t.RefreshToken.Reveal());
           SetStamp(p, "EXPIRATION_ACCESS_TOKEN", t.ExpirationAccessToken);
           SetStamp(p, "EXPIRATION_REFRESH_TOKEN", t.ExpirationRefreshToken);
           SetStamp(p, "DATE_ACTIVATED", t.DateActivated);
           if (t.StoreId)
             p.Add("STORE_ID").SetAsString(*t.StoreId);
           else
             p.Add("STORE_ID").Clear();
           p.Add("SUBSTITUI").SetAsString(TokensDigest(t.ReplacedAccessToken, t.ReplacedRefreshToken));
           keep.Execute();
           return TSettingsWrite::Written;
         }) == TSettingsWrite::Written;
} catch (...) {
  if (RightRefused(std::current_exception())) return false;  // kept in memory, as without the table
  throw;
}

TTokensOwed TIntegrationRecordsDb::MoveTokensOwed(std::int32_t company, std::int16_t environment) {
  TTokensOwed owed;
  // committed when the entry is moved or given up (Written), else rolled back
  TSettingsWrite done = TSettingsWrite::Missing;
  try {
    done = WriteSettingsRow([&](TOrvConnection& connection) {
      if (!TokensOwedTableExists(connection)) return TSettingsWrite::Missing;
      TOrvQuery q(connection);
      q.SQL() = {"select ACCESS_TOKEN, REFRESH_TOKEN, EXPIRATION_ACCESS_TOKEN, EXPIRATION_REFRESH_TOKEN,",
                 "  DATE_ACTIVATED, STORE_ID, SUBSTITUI from ORV_TOKENS_DEVIDOS",
                 "where FILIAL = :FILIAL and ENVIRONMENT = :ENVIRONMENT"};
      KeyParams(q.Params(), company, environment);
      q.Open();
      if (q.Eof()) return TSettingsWrite::Missing;
      TGrantedTokens t;
      t.Company = company;
      t.Environment = environment;
      t.AccessToken = SecretText(q.Fields(0).AsString());
      t.RefreshToken = SecretText(q.Fields(1).AsString());
      t.ExpirationAccessToken = q.Fields(2).AsDateTime();
      t.ExpirationRefreshToken = q.Fields(3).AsDateTime();
      t.DateActivated = q.Fields(4).AsDateTime();
      if (!q.Fields(5).IsNull()) t.StoreId = q.Fields(5).AsString();
      const std::string replaced = q.Fields(6).AsString();
      q.Close();
      owed.Tokens = t;
      owed.State = TTokensOwed::Held;  // until the row's lock is taken
      const auto held = LockedRowTokens(connection, company, environment);
      // other tokens in the row (the operator's new key), or no row: given up
      if (!held || *held != replaced) {
        DeleteTokensOwed(connection, company, environment);
        owed = {TTokensOwed::Superseded, std::nullopt};
        return TSettingsWrite::Written;
      }
      const TSettingsWrite written = WriteRowTokens(connection, t);
      if (written != TSettingsWrite::Written) return written;
      DeleteTokensOwed(connection, company, environment);
      owed.State = TTokensOwed::Moved;
      return written;
    });
  } catch (const std::exception& e) {
    if (!RightRefused(std::current_exception())) throw;
    return {TTokensOwed::Refused, std::nullopt, e.what()};
  }
  if (done != TSettingsWrite::Written && owed.State != TTokensOwed::Held) return {};
  return owed;
}

// The stamps the pass writes are whole seconds; the row may hold a value
// read back a little off (another program's fraction of a second), so what
// the pass read is matched to the second.
TSettingsWrite TIntegrationRecordsDb::SetDataUpdate(std::int32_t company, std::int16_t environment, TDateTime stamp,
                                                    TDateTime was) {
  constexpr TDateTime kSecond = 1.0 / 86400.0;
  return WriteSettingsRow([&](TOrvConnection& connection) {
    TOrvCommand update(connection);
    update.SetCommandKind(TOrvCommandKind::skUpdate);
    update.CommandText() = {"update INTEGRACAO_REST set DATA_UPDATE = :STAMP",
                            "where FILIAL = :FILIAL and ENVIRONMENT = :ENVIRONMENT",
                            was > 0 ? "and DATA_UPDATE between :SINCE and :UNTIL"
                                    : "and (DATA_UPDATE is null or DATA_UPDATE <= :UNTIL)"};
    update.Params().Add("STAMP").SetAsDateTime(stamp);
    update.Params().Add("FILIAL").SetAsLargeInt(company);
    update.Params().Add("ENVIRONMENT").SetAsLargeInt(environment);
    if (was > 0) update.Params().Add("SINCE").SetAsDateTime(was - kSecond);
    update.Params().Add("UNTIL").SetAsDateTime(std::max(was, 0.0) + kSecond);
    if (update.Execute() > 0) return TSettingsWrite::Written;
    return RowExists(connection, company, environment) ? TSettingsWrite::Changed : TSettingsWrite::Missing;
  });
}

std::optional<TChangeHorizon> TIntegrationRecordsDb::ChangeHorizon() {
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  TOrvQuery q(*connection);
  q.Open(kChangeHorizonSelect);
  if (q.Eof()) return std::nullopt;
  std::optional<TDateTime> oldest;
  if (!q.Fields(1).IsNull()) oldest = q.Fields(1).AsDateTime();
  return ChangeHorizonOf(q.Fields(0).AsDateTime(), oldest, q.Fields(2).AsString(), q.Fields(3).AsString(),
                         q.Fields(4).AsString());
}

std::optional<TServiceTableGap> TIntegrationRecordsDb::ServiceTableGap(const std::string& ATable) {
  for (TServiceTableGap& gap : MissingServiceTables())
    if (gap.Table->Name == ATable) return std::move(gap);
  return std::nullopt;
}

std::vector<TIntegrationSettingsRow> TIntegrationRecordsDb::ActiveSettings() {
  std::vector<TIntegrationSettingsRow> rows;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  auto q = TOrvDBQueryBase::Create<TOrvQryIntegraAPI>(*connection);
  if (!q->Open()) {
    if (!q->MessageResult().empty()) throw std::runtime_error(q->FailureText());
    return rows;
  }
  q->Next([&] {
    TIntegrationSettingsRow row;
    row.EnviromClass = q->GetENVIROM_CLASS();
    row.SyncShipping = q->GetSYNC_SHIPPING();
    row.PathNfeBase = q->GetPATH_NFE_BASE();
    TOrvIntegrationAuth& a = *row.Settings;
    a.CompanyID = q->GetFILIAL();
    a.EnviromentID = q->GetENVIRONMENT();
    a.Active = q->GetACTIVE() == 1;
    a.BaseUrl = q->GetBASE_URL();
    a.ResourceURI = q->GetRESOURCE_URI();
    a.ConsumerKey = q->GetCONSUMER_KEY();
    a.ConsumerSecret = q->GetCONSUMER_SECRET();
    a.Authentication = q->GetAUTHENTICATION();
    a.DataUpdate = q->GetDATA_UPDATE();
    a.DefaultPriceList = q->GetTABELA_PRECOS();
    a.DefaultCategory = q->GetCATEGORIA_PRE_VENDA();
    a.BaseURLImage = q->GetBASE_URL_IMAGES();
    a.PathLocalImage = q->GetPATH_LOCAL_IMAGES();
    a.TypeOfSale = q->GetMOVIMENTO();
    a.Classification = q->GetCLASSIFICA();
    a.CodeApp = q->GetCODE_APP();
    a.AccessToken = q->GetACCESS_TOKEN();
    a.RefreshToken = q->GetREFRESH_TOKEN();
    a.ExpirationAccessToken = q->GetEXPIRATION_ACCESS_TOKEN();
    a.ExpirationRefreshToken = q->GetEXPIRATION_REFRESH_TOKEN();
    a.DateActivated = q->GetDATE_ACTIVATED();
    a.ApiHost = q->GetAPI_HOST();
    a.StoreId = q->GetSTORE_ID();
    a.OrderStatus = q->GetORDER_STATUS();
    a.OrderSync = q->GetORDER_SYNC();
    a.SyncTributos = q->GetSYNC_TRIBUTOS();
    a.SyncProducts = q->GetSYNC_PRODUCTS();
    a.SyncInventory = q->GetSYNC_INVENTORY();
    a.SyncPricesList = q->GetSYNC_PRICESLIST();
    a.SyncSalesOrder = q->GetSYNC_SALESORDER();
    a.SyncInvoices = q->GetSYNC_INVOICES();
    a.SyncWebHook = q->GetSYNC_WEBHOOK();
    a.SyncItemOriginal = q->GetSYNC_ITEM_ORIGINAL();
    a.Sleep = q->GetSLEEP();
    a.SyncTimeStart = q->GetSYNC_TIME_START();
    a.SyncTimeEnd = q->GetSYNC_TIME_END();
    a.SyncProductStoreID = q->GetSYNC_PRODUCT_STOREID();
    a.SyncInventoryStoreID = q->GetSYNC_INVENTORY_STOREID();
    a.SyncStockMin = q->GetSYNC_STOCK_MIN();
    a.CodigoSegmento = q->GetCODIGO_SEGMENTO();
    a.CodigoLoja = q->GetCODIGO_LOJA();
    a.SyncInvoicStorageID = q->GetSYNC_INVOICE_STOREID();
    a.SyncItemUrlImagem = q->GetSYNC_ITEM_URL_IMAGEM();
    rows.push_back(std::move(row));
  });
  return rows;
}

}  // namespace orv
