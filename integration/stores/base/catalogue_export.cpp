// The catalogue going out: the one loop every client sends its products
// through, what a platform's answer means for a product ("taken"), the
// look-up before a create read by the same rule, a link whose product is
// gone, and the bound of one pass.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/changed_products_pass.h"
#include "base/factory_integration_base.h"
#include "format_settings.h"
#include "json_text.h"
#include "database_manager.h"
#include "orv_database.h"
#include "orv_query.h"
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

// A 2xx read while a product is sent ends its request's failure episode only
// once the answer is read as taken (AnswerTaken); an answer refused or
// unreadable is one more failure of it (AnswerFailed), so a product refused
// pass after pass writes one row, not one a pass.
void TOrvFactoryIntegrationBase::AnswerTaken() {
  if (FAnswerPendingKey.empty()) return;
  const std::string key = std::move(FAnswerPendingKey);
  FAnswerPendingKey.clear();
  SuccessOf(FAnswerPendingResource, key);
}

void TOrvFactoryIntegrationBase::AnswerFailed(const std::string& AWhy) {
  std::string key = std::move(FAnswerPendingKey);
  FAnswerPendingKey.clear();
  if (key.empty()) key = FailureKey(FRequest.Resource);
  FLastFailure = AWhy;
  FailureOf(FRequest.Resource, key);
}

std::string TOrvFactoryIntegrationBase::ExportRowProduct() const {
  return FExportingProduct.empty() ? FRequest.Resource : FExportingProduct;
}

std::optional<json::Value> TOrvFactoryIntegrationBase::ReadExportAnswer() {
  json::Value v;
  std::string why;
  if (json::TryParse(FJsonResponse, v, &why)) return v;
  // cut short, or a page that is not the platform's answer
  ExportFailed(HttpFailureScope(static_cast<int>(FResponse.Status), false));
  AnswerFailed("Resposta não lida: " + why);
  const std::string product = ExportRowProduct();
  Log("PROD", product, FRequest.Resource, 0,
      "MessageRet:  Resposta não lida: " + why + "\rProduto:  " + product + "\r Resource: " + FRequest.Resource);
  return std::nullopt;
}

TExportOutcome TOrvFactoryIntegrationBase::LastRequestOutcome(bool ARequestOk) {
  if (!ARequestOk) return IsStatusRefusedForGood(FResponse.Status) ? TExportOutcome::RefusedForGood : TExportOutcome::Retry;
  if (TrimText(FJsonResponse).empty()) {
    AnswerTaken();
    return TExportOutcome::Taken;
  }
  const auto answer = ReadExportAnswer();
  if (!answer) return TExportOutcome::Retry;
  const auto refusal = RefusalInAnswer(*answer);
  if (!refusal) {
    AnswerTaken();
    return TExportOutcome::Taken;
  }
  // a status inside the answer is judged as the same status on the wire
  const int inside = StatusInAnswer(*answer);
  const TFailureScope scope = HttpFailureScope(inside > 0 ? inside : static_cast<int>(FResponse.Status));
  ExportFailed(scope);
  const std::string why = scope == TFailureScope::Item
                              ? "Recusado pela plataforma: " + *refusal
                              : "Falha da plataforma (status " + std::to_string(inside) +
                                    " dentro da resposta), o produto é enviado de novo: " + *refusal;
  AnswerFailed(why);
  const std::string product = ExportRowProduct();
  Log("PROD", product, FRequest.Resource, 0,
      "MessageRet:  " + why + "\rProduto:  " + product + "\r Resource: " + FRequest.Resource);
  return scope == TFailureScope::Item ? TExportOutcome::RefusedForGood : TExportOutcome::Retry;
}

int TOrvFactoryIntegrationBase::JudgedStatus(const std::vector<std::string>& AStatuses) {
  int first = 0;
  for (const std::string& text : AStatuses) {
    std::int32_t status = 0;
    if (!TryStrToInt(TrimText(text), status) || status < 100 || status > 599) continue;
    if (HttpFailureScope(status) == TFailureScope::Road) return status;
    if (first == 0) first = status;
  }
  return first;
}

TProductLookup TOrvFactoryIntegrationBase::LookupOutcome(
    bool ARequestOk, const std::function<std::optional<std::vector<std::int64_t>>(const json::Value&)>& AIds,
    bool ANotThereOn404) {
  const std::string product = ExportRowProduct();
  auto unsaid = [&](const std::string& AWhy) {
    Log("PROD", product, FRequest.Resource, 0,
        "MessageRet:  Consulta do produto sem resposta que se leia: " + AWhy + "; nada é cadastrado e o produto "
        "fica na fila.\rProduto:  " + product + "\r Resource: " + FRequest.Resource);
    return TProductLookup{{}, TExportOutcome::Retry};
  };
  if (!ARequestOk) {
    // "not there", said with the status: no failure
    if (ANotThereOn404 && FResponse.Status == 404) {
      SuccessOf(FRequest.Resource);
      return {};
    }
    // no answer at all was logged by the request
    if (FResponse.Status == 0) return TProductLookup{{}, TExportOutcome::Retry};
    return unsaid(FLastFailure);
  }
  json::Value answer;
  std::string why;
  if (!json::TryParse(FJsonResponse, answer, &why)) {
    ExportFailed(HttpFailureScope(static_cast<int>(FResponse.Status), false));
    AnswerFailed("Resposta não lida: " + why);
    return unsaid("Resposta não lida: " + why);
  }
  if (const auto refusal = RefusalInAnswer(answer)) {
    const int inside = StatusInAnswer(answer);
    ExportFailed(HttpFailureScope(inside > 0 ? inside : static_cast<int>(FResponse.Status)));
    AnswerFailed("Recusado pela plataforma: " + *refusal);
    return unsaid("Recusado pela plataforma: " + *refusal);
  }
  auto ids = AIds(answer);
  if (!ids) {
    // an answer of another shape: not the look-up's
    ExportFailed(HttpFailureScope(static_cast<int>(FResponse.Status), false));
    AnswerFailed("Resposta não é a da consulta");
    return unsaid("Resposta não é a da consulta");
  }
  // a product listed whose id does not read is there all the same: never "not there"
  if (std::any_of(ids->begin(), ids->end(), [](std::int64_t id) { return id <= 0 || id > kMaxLinkId; })) {
    ExportFailed(TFailureScope::Item);
    AnswerFailed("Resposta lista o produto com um id que não se lê");
    return unsaid("Resposta lista o produto com um id que não se lê");
  }
  AnswerTaken();
  return TProductLookup{std::move(*ids), std::nullopt};
}

std::int64_t TOrvFactoryIntegrationBase::PlatformIdOf(const json::Value* AId) {
  if (!AId || !(AId->IsNumber() || AId->IsString())) return 0;
  std::int64_t id = 0;
  return TryStrToInt64(TrimText(std::string(AId->Text())), id) && id > 0 && id <= kMaxLinkId ? id : 0;
}

std::vector<std::int64_t> TOrvFactoryIntegrationBase::ListedIds(
    const json::Array& AEntries, const std::function<const json::Value*(const json::Object&)>& AId,
    const std::function<bool(const json::Object&)>& AOther) {
  std::vector<std::int64_t> ids;
  for (const json::Value& entry : AEntries) {
    const json::Object* o = entry.IfObject();
    if (o && AOther && AOther(*o)) continue;
    ids.push_back(o ? PlatformIdOf(AId(*o)) : 0);
  }
  return ids;
}

TProductLookup TOrvFactoryIntegrationBase::LinkedOrFound(const std::string& ACodigo,
                                                         const std::function<TProductLookup()>& AFind) {
  std::int64_t id = 0;
  if (TryStrToInt64(TrimText(GetProdutoIDBySKU(ACodigo)), id) && id > 0) return TProductLookup{{id}, std::nullopt};
  TProductLookup found = AFind();
  if (found.failed || found.ids.empty()) return found;
  SaveProductLink(static_cast<std::int32_t>(found.ids.front()), ACodigo, ACodigo, 0, "");
  if (found.ids.size() > 1) SameCodeTwice(ACodigo, found.ids);
  return found;
}

void TOrvFactoryIntegrationBase::SameCodeTwice(const std::string& ACodigo, const std::vector<std::int64_t>& AIds) {
  std::string all;
  for (const std::int64_t id : AIds) all += (all.empty() ? "" : ", ") + std::to_string(id);
  LogOncePerRun("PROD", ACodigo, ACodigo,
                "MessageRet:  A plataforma tem " + std::to_string(AIds.size()) + " produtos com o código " + ACodigo +
                    " (" + all + "): só o " + std::to_string(AIds.front()) +
                    " recebe as alterações; apague os outros na plataforma.\rProduto:  " + ACodigo);
}

TExportOutcome TOrvFactoryIntegrationBase::LinkedWriteOutcome(bool ARequestOk, const std::string& ACodigo,
                                                              std::int64_t AProductID,
                                                              const std::function<TProductLookup()>& AFind) {
  FWriteFoundNoProduct = false;
  bool gone = !ARequestOk && FResponse.Status == 404;
  if (ARequestOk && !gone) {
    json::Value answer;
    gone = json::TryParse(FJsonResponse, answer) && ProductGoneInAnswer(answer);
  }
  if (!gone) return LastRequestOutcome(ARequestOk);
  FWriteFoundNoProduct = true;
  const std::string id = AProductID > 0 ? std::to_string(AProductID) : ACodigo;
  const std::string notThere = "a plataforma responde que o produto " + id + " não existe";
  // the write's failure episode (a 404 inside a 2xx too): its repeats write no rows
  if (!FAnswerPendingKey.empty()) AnswerFailed(notThere);
  const std::string key = FFailureKey;
  const bool repeat = FFailureRepeat;
  const std::string resource = FRequest.Resource;
  if (AFind) {
    const TProductLookup found = AFind();
    if (found.failed) return *found.failed;
    const bool listed = AProductID > 0 ? std::find(found.ids.begin(), found.ids.end(), AProductID) != found.ids.end()
                                       : !found.ids.empty();
    // the platform's answer about the product: it does not have it
    ExportFailed(TFailureScope::Item);
    if (listed) {
      FFailureKey = key;
      FFailureRepeat = repeat;
      FLastFailure = notThere + ", mas ainda o lista na consulta";
      Log("PROD", ACodigo, id, 0,
          "MessageRet:  A plataforma respondeu que o produto " + id + " não existe a uma alteração, mas ainda o "
          "lista na consulta pelo código: nada é cadastrado de novo e o produto fica na fila, enviado de novo a "
          "cada passagem até a plataforma aceitar a alteração. Se a resposta se repetir, o produto pode estar na "
          "lixeira da plataforma: restaure-o lá, ou apague-o de vez para que seja cadastrado de novo.\rProduto:  " +
          ACodigo + "\r Resource: " + resource);
      return TExportOutcome::Retry;
    }
  }
  ExportFailed(TFailureScope::Item);
  FFailureKey = key;
  FFailureRepeat = repeat;
  FLastFailure = notThere;
  DropProductLink(AProductID);
  Log("PROD", ACodigo, id, 0,
      "MessageRet:  O produto " + id + " não existe mais na plataforma: " +
          (AProductID > 0 ? "o vínculo foi desfeito e o produto será cadastrado de novo na próxima passagem."
                          : "será cadastrado de novo na próxima passagem.") +
          "\rProduto:  " + ACodigo);
  return TExportOutcome::Retry;
}

std::optional<std::string> TOrvFactoryIntegrationBase::MissingPriceLink() {
  if (!DefaultPriceListMissing() || !(FAuth->SyncProducts || FAuth->SyncPricesList)) return std::nullopt;
  return "TABELA_PRECOS";
}

bool TOrvFactoryIntegrationBase::ExportProduct(const std::string& ACodigo, bool AQueue,
                                               const std::function<TExportOutcome()>& AUpload) {
  if (PassCut()) return false;
  // its change went already; the row, held by a re-queue not committed, stands as then
  if (AQueue && !FSendingChanged && QueueRowSent(ACodigo)) {
    DeleteProductQueueEntry(ACodigo);
    return true;
  }
  if (AQueue) {
    const auto now = SystemClock().now();
    if (!FExportStarted) FExportStarted = now;
    if (FExported >= ExportProductsPerPass() || now - *FExportStarted >= kExportPassBudget) return false;
  }
  TExportOutcome outcome = TExportOutcome::Retry;
  FExportingProduct = ACodigo;
  FExportFailure.reset();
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
  AnswerTaken();  // a request no rule read counts as answered
  FExportingProduct.clear();
  if (AQueue && outcome != TExportOutcome::Waits) ++FExported;
  // a product sent by itself (not from the queue) leaves the queue as well
  if (outcome == TExportOutcome::Taken || outcome == TExportOutcome::RefusedForGood) DeleteProductQueueEntry(ACodigo);
  return true;
}

// A promotion that began, or ended, since the last pass changes what the
// buyer pays without any change to the product: such a product is queued
// once, by the first pass of its day, so that platforms sent no promotion
// dates get the price of the day. (A platform sent the products changed
// selects them itself, see TChangedProductsPass.)
void TOrvFactoryIntegrationBase::QueuePromotionsTurned() {
  const TOrvIntegrationAuth& a = *FAuth;
  if (a.DataUpdate.value <= 0) return;
  const std::string company = std::to_string(a.CompanyID), environment = std::to_string(a.EnviromentID);
  const std::string since = TOrvDatabase::SqlDateTime(a.DataUpdate.value), now = TOrvDatabase::SqlDateTime(Now());
  const std::string sql =
      "select PR.CODIGO from PRODUTO PR inner join INTEGRACAO_SYNC_PRODUTOS ISP on (ISP.FILIAL = " + company +
      " and ISP.ENVIRONMENT = " + environment + " and ISP.PRODUTO = PR.CODIGO) where " +
      PromotionTurnedBetween("PR", since, now);
  std::vector<std::string> codes;
  TOrvQuery q(GetConnection());
  q.Open(sql);
  for (; !q.Eof(); q.Next()) codes.push_back(TrimText(q.Fields(0).AsString()));
  for (const std::string& code : codes)
    if (!ExecuteSQL("update or insert into INTEGRACAO_PRODUTOS_FILA (FILIAL, ENVIRONMENT, CODIGO_PRODUTO) values (" +
                    company + ", " + environment + ", " + SqlQuoted(code) + ") matching (FILIAL, ENVIRONMENT, "
                    "CODIGO_PRODUTO)"))
      throw std::runtime_error("o produto " + code + " não entrou na fila");
}

void TOrvFactoryIntegrationBase::ExportProducts(
    const std::string& ACodigo, bool AQueue,
    const std::function<TExportOutcome(TOrvQryItems&, const std::string&)>& AUpload) {
  if (AQueue && TrimText(ACodigo).empty()) QueuePromotionsTurned();
  ExportSelected(ACodigo, AQueue, false, [&](TOrvQryItems& AItem, const std::string& ACode) {
    return ExportProduct(ACode, AQueue, [&] { return AUpload(AItem, ACode); });
  });
  if (AQueue && TrimText(ACodigo).empty()) ReportLeftOut(true);
}

// The catalogue's query selects only products of a collection (COLECOES):
// one without waits, and says so, rather than staying queued in silence.
std::string TOrvFactoryIntegrationBase::LeftOutSelect(std::int64_t ACompany, std::int32_t AEnvironment, bool AQueue,
                                                      TDateTime ADataUpdate) {
  const std::string company = std::to_string(ACompany), environment = std::to_string(AEnvironment);
  std::string sql =
      "select PR.CODIGO from PRODUTO PR inner join INTEGRACAO_SYNC_PRODUTOS ISP on (ISP.FILIAL = " + company +
      " and ISP.ENVIRONMENT = " + environment + " and ISP.PRODUTO = PR.CODIGO) ";
  if (AQueue)
    sql += "inner join INTEGRACAO_PRODUTOS_FILA IPF on (IPF.FILIAL = " + company + " and IPF.ENVIRONMENT = " +
           environment + " and IPF.CODIGO_PRODUTO = PR.CODIGO) where ";
  else if (ADataUpdate > 0)
    sql += "where coalesce(PR.EXPORTA, PR.CADASTRO) >= " + TOrvDatabase::SqlDateTime(ADataUpdate) + " and ";
  else
    sql += "where ";
  return sql + "not exists (select 1 from COLECOES CO where CO.CODIGO = PR.COLECAO)";
}

void TOrvFactoryIntegrationBase::ReportLeftOut(bool AQueue) {
  std::vector<std::string> codes;
  TOrvQuery q(GetConnection());
  q.Open(LeftOutSelect(FAuth->CompanyID, FAuth->EnviromentID, AQueue, FAuth->DataUpdate.value));
  for (; !q.Eof(); q.Next()) codes.push_back(TrimText(q.Fields(0).AsString()));
  ReportLeftOut(codes);
}

void TOrvFactoryIntegrationBase::ReportLeftOut(const std::vector<std::string>& ACodes) {
  for (const std::string& code : ACodes)
    LogOncePerRun("PROD", code, code,
                  "MessageRet:  Produto sem coleção (PRODUTO.COLECAO, cadastrada em COLECOES): não é enviado até "
                  "ter uma.\rProduto:  " + code);
}

void TOrvFactoryIntegrationBase::ExportChangedProducts(
    bool AOnlyBaseReferences, const std::function<TExportOutcome(TOrvQryItems&, const std::string&)>& AUpload) {
  ReadQueueVersions("");
  FSendingChanged = true;
  try {
    TChangedProductsPass(*this, AOnlyBaseReferences, FChangeOverlap, FPassHorizon).Run(AUpload);
  } catch (...) {
    FSendingChanged = false;
    throw;
  }
  FSendingChanged = false;
}

void TOrvFactoryIntegrationBase::ExportSelected(const std::string& ACodigo, bool AQueue, bool AOnlyBaseReferences,
                                                const std::function<bool(TOrvQryItems&, const std::string&)>& AEach) {
  const TOrvIntegrationAuth& a = *FAuth;
  // the queue as it stands before the products' data is read
  ReadQueueVersions(ACodigo);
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
