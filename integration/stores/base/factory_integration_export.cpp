// The catalogue going out: the one loop every client sends its products
// through, the outcome of each part sent and the bound of one pass.
#include <exception>

#include "base/factory_integration_base.h"
#include "qry_items.h"
#include "queries/query_read.h"
#include "sql_text.h"

namespace orv {

TExportOutcome CombineOutcomes(TExportOutcome A, TExportOutcome B) {
  if (A == TExportOutcome::Retry || B == TExportOutcome::Retry) return TExportOutcome::Retry;
  if (A == TExportOutcome::RefusedForGood || B == TExportOutcome::RefusedForGood)
    return TExportOutcome::RefusedForGood;
  return TExportOutcome::Taken;
}

TExportOutcome TOrvFactoryIntegrationBase::LastRequestOutcome(bool ARequestOk) {
  if (!ARequestOk) return IsStatusRefusedForGood(FResponse.Status) ? TExportOutcome::RefusedForGood : TExportOutcome::Retry;
  if (TrimText(FJsonResponse).empty()) return TExportOutcome::Taken;
  return ParseResponse() ? TExportOutcome::Taken : TExportOutcome::Retry;
}

bool TOrvFactoryIntegrationBase::ExportProduct(const std::string& ACodigo, bool AQueue,
                                               const std::function<TExportOutcome()>& AUpload) {
  if (StopRequested()) return false;
  if (AQueue) {
    const auto now = SystemClock().now();
    if (!FExportStarted) FExportStarted = now;
    if (FExported >= kExportProductsPerPass || now - *FExportStarted >= kExportPassBudget) return false;
    ++FExported;
  }
  TExportOutcome outcome = TExportOutcome::Retry;
  try {
    outcome = AUpload();
  } catch (const std::exception& e) {
    Log("PROD", ACodigo, ACodigo, 0, "Falha ao enviar o Produto: " + ACodigo + "\r" + e.what());
  }
  if (AQueue && outcome != TExportOutcome::Retry) DeleteProductQueueEntry(ACodigo);
  return true;
}

void TOrvFactoryIntegrationBase::ExportProducts(
    const std::string& ACodigo, bool AQueue,
    const std::function<TExportOutcome(TOrvQryItems&, const std::string&)>& AUpload) {
  const TOrvIntegrationAuth& a = *FAuth;
  auto items = TOrvDBQueryBase::Create<TOrvQryItems>(GetConnection());
  items->SetDATA_UPDATE(a.DataUpdate.value);
  items->IsSyncProduct = true;
  items->IsPhoto = false;
  items->SetIntegrRestCompanyID(a.CompanyID);
  items->SetIntegrRestEnvironmentID(a.EnviromentID);
  items->IsProductQueue = AQueue;
  items->SKUCode = TrimText(ACodigo);
  if (!FoundRow(*items)) return;
  bool more = true;
  items->Next([&] {
    if (!more) return;
    const std::string code = TrimText(items->GetCODIGO_PRODUTO());
    more = ExportProduct(code, AQueue, [&] { return AUpload(*items, code); });
  });
}

}  // namespace orv
