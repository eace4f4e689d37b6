#include "base/dmd_integration_orvadm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/changed_products_pass.h"
#include "base/day_log_file.h"
#include "base/nfe_xml_file.h"
#include "format_settings.h"

namespace orv {
namespace {

constexpr std::chrono::milliseconds kPauseSlice{100};

std::int64_t MsOfDay(TDateTime value) { return std::llround(TimeOf(value) * 86400000.0); }

}  // namespace

std::unique_ptr<TOrvFactoryIntegrationBase> TOrvFactoryECommerce::GetIntance(const std::string& AClassName) {
  const std::string name = "TOrv" + AClassName;
  auto client = Classes().Create<TOrvFactoryIntegrationBase>(name);
  if (!client) throw std::invalid_argument("Class " + name + " not found");
  return client;
}

TDmdIntegrationOrvAdm::TDmdIntegrationOrvAdm(std::shared_ptr<IIntegrationRecords> records,
                                             TIntegrationPassOptions options)
    : FRecords(std::move(records)), FOptions(std::move(options)) {}

bool TDmdIntegrationOrvAdm::InsideWindow(TDateTime ANow, TDateTime AStart, TDateTime AEnd) {
  const std::int64_t now = MsOfDay(ANow);
  return now >= MsOfDay(AStart) && now <= MsOfDay(AEnd);
}

void TDmdIntegrationOrvAdm::Pause(std::chrono::milliseconds AFor) const {
  while (AFor.count() > 0 && !Stopping()) {
    const auto slice = std::min(AFor, kPauseSlice);
    SystemClock().sleepFor(slice);
    AFor -= slice;
  }
}

void TDmdIntegrationOrvAdm::LoadIntegrationSettings(TOrvFactoryIntegrationBase& AClient,
                                                    TIntegrationSettingsRow& ARow) const {
  AClient.SetAuth(std::move(ARow.Settings));
  ARow.Settings = std::make_unique<TOrvIntegrationAuth>();
  TOrvIntegrationAuth& auth = AClient.Auth();
  const std::int64_t company = auth.SyncInvoicStorageID > 0 ? auth.SyncInvoicStorageID : auth.CompanyID;
  auth.PathNfe = NfeCompanyFolder(ARow.PathNfeBase, company);
  if (auth.SyncInventoryStoreID <= 0) auth.SyncInventoryStoreID = static_cast<std::int32_t>(auth.CompanyID);
  AClient.SetLogFolder(FOptions.LogFolder);
  AClient.SetHttpSettings(FOptions.Http);
  AClient.SetStopCheck(FOptions.Stop);
  AClient.SetRefusalsLogged(FRefusalsLogged);
  AClient.SetOrderCursors(FOrderCursors);
  AClient.SetFailureEpisodes(FFailureEpisodes);
  AClient.SetChangeOverlap(FOptions.ChangeOverlap);
  if (InsideWindow(Now(), auth.SyncTimeStart, auth.SyncTimeEnd)) {
    AClient.PrepareToken();
    AClient.PrepareAuth();
    AClient.PrepareData();
  }
}

void TDmdIntegrationOrvAdm::SyncPostEvent(
    const std::function<void(TOrvFactoryIntegrationBase&, IIntegrationRecords&)>& AProc) {
  const std::shared_ptr<IIntegrationRecords> records = FRecords ? FRecords : IntegrationRecordsShared();
  if (!records) return;
  std::vector<TIntegrationSettingsRow> rows = records->ActiveSettings();  // a failure ends the tick
  for (auto& row : rows) {
    if (Stopping()) return;
    if (row.SyncShipping) continue;
    const std::int64_t company = row.Settings->CompanyID;
    std::unique_ptr<TOrvFactoryIntegrationBase> client;
    // what the row's error may hold of its credentials, the ones the pass renewed too
    const auto redacted = [&](std::string_view AText) {
      return client ? client->Redacted(AText) : SecretsOf(*row.Settings)(AText);
    };
    try {
      // Another transaction holding the platform's row (another service's
      // pass, or an ERP screen editing it): the row is left to it.
      const auto guard = records->GuardRow(static_cast<std::int32_t>(company),
                                           static_cast<std::int16_t>(row.Settings->EnviromentID));
      if (!guard) {
        if (FBusyRowsLogged.insert({company, row.Settings->EnviromentID}).second)
          LogRowError(row.EnviromClass, company,
                      "INTEGRACAO_ENVIROMENT " + std::to_string(row.Settings->EnviromentID) +
                          " held by another transaction (another service's pass on this database, or an ERP screen "
                          "editing the row); skipped while it is held");
        continue;
      }
      client = TOrvFactoryECommerce::GetIntance(row.EnviromClass);
      LoadIntegrationSettings(*client, row);
      const TOrvIntegrationAuth& auth = client->Auth();
      if (InsideWindow(Now(), auth.SyncTimeStart, auth.SyncTimeEnd)) {
        AProc(*client, *records);
        if (auth.Sleep > 0) Pause(std::chrono::milliseconds(auth.Sleep));
      }
    } catch (const std::exception& e) {
      LogRowError(row.EnviromClass, company, redacted(e.what()));
    } catch (...) {
      LogRowError(row.EnviromClass, company, "unknown error");
    }
  }
}

void TDmdIntegrationOrvAdm::RunClient(TOrvFactoryIntegrationBase& AClient, IIntegrationRecords& ARecords) const {
  if (!AClient.Authorized()) return;
  // never later than a change not yet committed (the orders' and payment conditions' "since")
  const TDateTime ADateUpdate = EarliestUncommittedStamp(ARecords.ChangeHorizon());
  const TOrvIntegrationAuth& auth = AClient.Auth();
  AClient.SyncPayments();
  bool ran = false;
  using Step = void (TOrvFactoryIntegrationBase::*)();
  // Runs the steps in order; false when a stop request came first.
  auto run = [&](std::initializer_list<Step> steps) {
    for (Step s : steps) {
      if (Stopping()) return false;
      (AClient.*s)();
      ran = true;
    }
    return true;
  };
  bool whole = true;
  if (auth.SyncSalesOrder)
    whole = run({&TOrvFactoryIntegrationBase::SyncSalesOrder, &TOrvFactoryIntegrationBase::SyncSalesOrderStatus});
  if (whole && auth.SyncProducts)
    whole = run({&TOrvFactoryIntegrationBase::SyncProductsAttributes, &TOrvFactoryIntegrationBase::SyncProductsCategories,
                 &TOrvFactoryIntegrationBase::SyncProducts});
  else if (whole && (auth.SyncInventory || auth.SyncPricesList))
    whole = run({&TOrvFactoryIntegrationBase::SyncProducts});
  if (whole && auth.SyncInvoices) whole = run({&TOrvFactoryIntegrationBase::SyncSalesOrderInvoices});
  // A run cut short by a stop request, or one whose orders could not be read
  // for a reason that may pass, leaves the stamp alone, so the next pass sees
  // again what this one may have missed.
  if (ran && whole && !Stopping() && !AClient.DataUpdateKept())
    ARecords.SetDataUpdate(static_cast<std::int32_t>(auth.CompanyID), static_cast<std::int16_t>(auth.EnviromentID),
                            ADateUpdate);
}

void TDmdIntegrationOrvAdm::TmrIntegrationTimer() {
  SyncPostEvent([this](TOrvFactoryIntegrationBase& client, IIntegrationRecords& records) { RunClient(client, records); });
}

void TDmdIntegrationOrvAdm::SyncSalesOrderStatus() {
  SyncPostEvent([](TOrvFactoryIntegrationBase& client, IIntegrationRecords&) {
    if (client.Auth().SyncSalesOrder) client.SyncSalesOrderStatus();
  });
}

void TDmdIntegrationOrvAdm::LogRowError(const std::string& AClassName, std::int64_t ACompany,
                                        const std::string& AError) const {
  try {
    AppendDayLogLines(FOptions.LogFolder, Date(),
                      {FormatDateTime("", Now()) + " Integration TOrv" + AClassName + " FILIAL " +
                       std::to_string(ACompany) + " -> [" + AError + "]"});
  } catch (const std::exception&) {
    // nowhere to write: the row's error is lost, the pass goes on
  }
}

}  // namespace orv
