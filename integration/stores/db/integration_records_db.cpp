#include "db/integration_records_db.h"

#include <algorithm>
#include <stdexcept>

#include "db/dao_adm_integration.h"
#include "database_manager.h"
#include "dml_integracao_rest.h"
#include "dml_magento_logs.h"
#include "fb_connection.h"
#include "format_settings.h"
#include "orv_database.h"
#include "orv_query.h"
#include "queries/qry_integration_api.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

std::int16_t Flag(bool value) { return value ? 1 : 0; }

// The time of day as the ERP writes it; midnight is "00:00:00", not blank.
std::string TimeText(TDateTime value) { return FormatDateTime("hh:nn:ss", TimeOf(value)); }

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

void TIntegrationRecordsDb::UpdateSettings(const TOrvIntegrationAuth& a) {
  TOrvDMLIntegracaoRestValues v;
  v.SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
  v.SetENVIRONMENT(static_cast<std::int16_t>(a.EnviromentID));
  v.SetACTIVE(Flag(a.Active));
  v.SetBASE_URL(a.BaseUrl);
  v.SetRESOURCE_URI(a.ResourceURI);
  v.SetCONSUMER_KEY(a.ConsumerKey);
  v.SetCONSUMER_SECRET(a.ConsumerSecret);
  v.SetAUTHENTICATION(a.Authentication);
  v.SetDATA_UPDATE(a.DataUpdate.value);
  v.SetTABELA_PRECOS(a.DefaultPriceList);
  v.SetCATEGORIA_PRE_VENDA(a.DefaultCategory);
  v.SetBASE_URL_IMAGES(a.BaseURLImage);
  v.SetPATH_LOCAL_IMAGES(a.PathLocalImage);
  v.SetMOVIMENTO(a.TypeOfSale);
  v.SetCLASSIFICA(a.Classification);
  v.SetCODE_APP(a.CodeApp.Reveal());
  v.SetACCESS_TOKEN(a.AccessToken);
  v.SetREFRESH_TOKEN(a.RefreshToken);
  v.SetEXPIRATION_ACCESS_TOKEN(a.ExpirationAccessToken.value);
  v.SetEXPIRATION_REFRESH_TOKEN(a.ExpirationRefreshToken.value);
  v.SetDATE_ACTIVATED(a.DateActivated.value);
  v.SetAPI_HOST(a.ApiHost);
  v.SetSTORE_ID(a.StoreId);
  v.SetORDER_STATUS(a.OrderStatus);
  v.SetORDER_SYNC(a.OrderSync);
  v.SetSYNC_TRIBUTOS(Flag(a.SyncTributos));
  v.SetSLEEP(a.Sleep);
  v.SetSYNC_PRODUCTS(Flag(a.SyncProducts));
  v.SetSYNC_INVENTORY(Flag(a.SyncInventory));
  v.SetSYNC_PRICESLIST(Flag(a.SyncPricesList));
  v.SetSYNC_SALESORDER(Flag(a.SyncSalesOrder));
  v.SetSYNC_TIME_START(TimeText(a.SyncTimeStart));
  v.SetSYNC_TIME_END(TimeText(a.SyncTimeEnd));
  v.SetSYNC_PRODUCT_STOREID(a.SyncProductStoreID);
  v.SetSYNC_INVENTORY_STOREID(a.SyncInventoryStoreID);
  TOrvDMLIntegracaoRest cmd;
  if (!cmd.Update(v)) throw std::runtime_error(cmd.FailureText());
}

void TIntegrationRecordsDb::SetDataUpdate(std::int32_t company, std::int16_t environment, TDateTime stamp) {
  TOrvDAOAdmIntegration dao;
  if (!dao.SetDataUpdate(company, environment, stamp)) throw std::runtime_error(dao.MessageResult());
}

std::optional<TChangeHorizon> TIntegrationRecordsDb::ChangeHorizon() {
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  TOrvQuery q(*connection);
  q.Open("select current_timestamp, (select min(T.MON$TIMESTAMP) from MON$TRANSACTIONS T "
         "where T.MON$READ_ONLY = 0 and T.MON$TRANSACTION_ID <> current_transaction), current_user, current_role, "
         "D.MON$OWNER from MON$DATABASE D");
  if (q.Eof()) return std::nullopt;
  TChangeHorizon h;
  h.DatabaseNow = q.Fields(0).AsDateTime();
  if (!q.Fields(1).IsNull()) h.OldestOpenWrite = q.Fields(1).AsDateTime();
  h.User = TrimText(q.Fields(2).AsString());
  const std::string role = TrimText(q.Fields(3).AsString()), owner = TrimText(q.Fields(4).AsString());
  // the monitoring tables show every attachment to these alone
  h.SeesEveryTransaction = SameText(h.User, "SYSDBA") || SameText(h.User, owner) || SameText(role, "RDB$ADMIN");
  return h;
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
