// The catalogue going out: the one loop every client sends its products
// through, the outcome of each part sent and the bound of one pass.
#include <exception>
#include <vector>

#include "base/factory_integration_base.h"
#include "format_settings.h"
#include "qry_items.h"
#include "queries/query_read.h"
#include "sql_text.h"

namespace orv {

TExportOutcome CombineOutcomes(TExportOutcome A, TExportOutcome B) {
  if (A == TExportOutcome::Retry || B == TExportOutcome::Retry) return TExportOutcome::Retry;
  if (A == TExportOutcome::Waits || B == TExportOutcome::Waits) return TExportOutcome::Waits;
  if (A == TExportOutcome::RefusedForGood || B == TExportOutcome::RefusedForGood)
    return TExportOutcome::RefusedForGood;
  return TExportOutcome::Taken;
}

TExportOutcome TOrvFactoryIntegrationBase::LastRequestOutcome(bool ARequestOk) {
  if (!ARequestOk) return IsStatusRefusedForGood(FResponse.Status) ? TExportOutcome::RefusedForGood : TExportOutcome::Retry;
  if (TrimText(FJsonResponse).empty()) return TExportOutcome::Taken;
  const auto answer = ParseResponse();
  if (!answer) return TExportOutcome::Retry;
  const auto refusal = RefusalInAnswer(*answer);
  if (!refusal) return TExportOutcome::Taken;
  const std::string product = FExportingProduct.empty() ? FRequest.Resource : FExportingProduct;
  Log("PROD", product, FRequest.Resource, 0,
      "MessageRet:  Recusado pela plataforma: " + *refusal + "\rProduto:  " + product + "\r Resource: " +
          FRequest.Resource);
  return TExportOutcome::RefusedForGood;
}

std::optional<std::int64_t> TOrvFactoryIntegrationBase::LinkedOrFound(
    const std::string& ACodigo, const std::function<std::optional<std::int64_t>()>& AFind) {
  std::int64_t id = 0;
  if (TryStrToInt64(TrimText(GetProdutoIDBySKU(ACodigo)), id) && id > 0) return id;
  const auto found = AFind();
  if (found && *found > 0) SaveProductLink(static_cast<std::int32_t>(*found), ACodigo, ACodigo, 0, "");
  return found;
}

std::optional<std::string> TOrvFactoryIntegrationBase::MissingPriceLink() {
  if (!DefaultPriceListMissing() || !(FAuth->SyncProducts || FAuth->SyncPricesList)) return std::nullopt;
  return "TABELA_PRECOS";
}

bool TOrvFactoryIntegrationBase::ExportProduct(const std::string& ACodigo, bool AQueue,
                                               const std::function<TExportOutcome()>& AUpload) {
  if (StopRequested()) return false;
  if (AQueue) {
    const auto now = SystemClock().now();
    if (!FExportStarted) FExportStarted = now;
    if (FExported >= ExportProductsPerPass() || now - *FExportStarted >= kExportPassBudget) return false;
  }
  TExportOutcome outcome = TExportOutcome::Retry;
  FExportingProduct = ACodigo;
  try {
    if (const auto link = MissingPriceLink()) {
      LogOncePerRun("PREC", ACodigo, ACodigo,
                    "MessageRet:  Preço não enviado: nenhuma tabela de preços vinculada (" + *link +
                        "). O produto fica na fila até a tabela ser vinculada.\rProduto:  " + ACodigo);
      outcome = TExportOutcome::Waits;
    } else {
      outcome = AUpload();
    }
  } catch (const std::exception& e) {
    Log("PROD", ACodigo, ACodigo, 0, "Falha ao enviar o Produto: " + ACodigo + "\r" + e.what());
  }
  FExportingProduct.clear();
  if (AQueue && outcome != TExportOutcome::Waits) ++FExported;
  // a product sent by itself (not from the queue) leaves the queue as well
  if (outcome == TExportOutcome::Taken || outcome == TExportOutcome::RefusedForGood) DeleteProductQueueEntry(ACodigo);
  return true;
}

void TOrvFactoryIntegrationBase::ExportProducts(
    const std::string& ACodigo, bool AQueue,
    const std::function<TExportOutcome(TOrvQryItems&, const std::string&)>& AUpload) {
  ExportSelected(ACodigo, AQueue, false, [&](TOrvQryItems& AItem, const std::string& ACode) {
    return ExportProduct(ACode, AQueue, [&] { return AUpload(AItem, ACode); });
  });
}

void TOrvFactoryIntegrationBase::ExportChangedProducts(
    bool AOnlyBaseReferences, const std::function<TExportOutcome(TOrvQryItems&, const std::string&)>& AUpload) {
  std::vector<std::string> left;  // past the pass's bound
  ExportSelected("", false, AOnlyBaseReferences, [&](TOrvQryItems& AItem, const std::string& ACode) {
    if (!left.empty()) {
      left.push_back(ACode);
      return true;
    }
    TExportOutcome outcome = TExportOutcome::Retry;
    // bounded as the queue is
    const bool sent = ExportProduct(ACode, true, [&] { return outcome = AUpload(AItem, ACode); });
    if (!sent) left.push_back(ACode);
    else if (outcome == TExportOutcome::Retry || outcome == TExportOutcome::Waits) MarkProductChanged(ACode);
    return true;
  });
  MarkProductsChanged(left);
}

void TOrvFactoryIntegrationBase::ExportSelected(const std::string& ACodigo, bool AQueue, bool AOnlyBaseReferences,
                                                const std::function<bool(TOrvQryItems&, const std::string&)>& AEach) {
  const TOrvIntegrationAuth& a = *FAuth;
  auto items = TOrvDBQueryBase::Create<TOrvQryItems>(GetConnection());
  items->SetDATA_UPDATE(a.DataUpdate.value);
  items->IsSyncProduct = true;
  items->IsPhoto = false;
  items->SetIntegrRestCompanyID(a.CompanyID);
  items->SetIntegrRestEnvironmentID(a.EnviromentID);
  items->IsProductQueue = AQueue;
  items->OnlyRefBase = AOnlyBaseReferences;
  items->SKUCode = TrimText(ACodigo);
  if (!FoundRow(*items)) return;
  bool more = true;
  items->Next([&] {
    if (more) more = AEach(*items, TrimText(items->GetCODIGO_PRODUTO()));
  });
}

}  // namespace orv
