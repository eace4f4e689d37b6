#include "db/integration_records_db.h"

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
    TOrvDMLIntegracaoRestGrantValues v;
    v.SetFILIAL(t.Company);
    v.SetENVIRONMENT(t.Environment);
    v.SetACCESS_TOKEN(t.AccessToken);
    v.SetREFRESH_TOKEN(t.RefreshToken);
    v.SetEXPIRATION_ACCESS_TOKEN(t.ExpirationAccessToken);
    v.SetEXPIRATION_REFRESH_TOKEN(t.ExpirationRefreshToken);
    v.SetDATE_ACTIVATED(t.DateActivated);
    TOrvDMLIntegracaoRestGrant grant;
    grant.JoinTransaction(connection);
    const TSettingsWrite done = Outcome(grant.Update(v), grant);
    if (done != TSettingsWrite::Written || !t.StoreId) return done;
    TOrvDMLIntegracaoRestStoreValues store;
    store.SetFILIAL(t.Company);
    store.SetENVIRONMENT(t.Environment);
    store.SetSTORE_ID(*t.StoreId);
    TOrvDMLIntegracaoRestStore command;
    command.JoinTransaction(connection);
    return Outcome(command.Update(store), command);
  });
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
