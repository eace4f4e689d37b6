/*
 * Sends changed products to one platform in batches, resuming where the previous pass stopped. A
 * stored place holds the stamp a sweep selects from, the stamp the next sweep will start at, and a
 * cursor of stamp and product code. Sweep reads that place, selects a batch, sends it product by
 * product, retries what is owed, and writes the place back last. A product the platform keeps
 * declining holds the next start back until its tries run out, then moves to a slower list of its
 * own. Run wraps this and turns missing tables or missing rights into a logged explanation.
 */
#include "base/changed_products_pass.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "database_manager.h"
#include "dml_orv_produtos_enviados.h"
#include "dml_orv_produtos_passagem.h"
#include "orv_query.h"
#include "qry_items.h"
#include "queries/qry_integration_changed_products.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

// Gives a note only when a horizon is known and it does not see every transaction. An absent
// horizon gives none, in line with Sweep, which then adds no overlap.
std::optional<std::string> DatabaseUserNote(const std::optional<TChangeHorizon>& AHorizon,
                                            std::chrono::minutes AOverlap) {
  if (!AHorizon || AHorizon->SeesEveryTransaction) return std::nullopt;
  return "Usuário do banco de dados " + AHorizon->User +
         ": não é SYSDBA nem o dono do banco e não vê as transações abertas de outros usuários; os produtos "
         "alterados (ROI Commerce, Marknet) são lidos de novo desde " + std::to_string(AOverlap.count()) +
         " min antes da última passagem ([Integracao] TransacaoMaisLonga): a alteração de uma transação aberta "
         "por mais tempo que isso só é enviada quando o produto mudar de novo";
}

std::string ChangedProductsTableKept(const std::string& ATable) {
  if (ATable == "ORV_PRODUTOS_PASSAGEM") return "em que ponto está a passagem dos produtos alterados";
  if (ATable == "ORV_PRODUTOS_DEVIDOS") return "os produtos cuja alteração a plataforma não aceitou";
  return "o que enviou de cada produto";
}

// The horizon is optional twice over: an empty outer value makes Sweep read it itself, while a set
// outer value with an empty inner one means the caller has already looked and there is none. The
// client is held by reference and must outlive this object.
TChangedProductsPass::TChangedProductsPass(TOrvFactoryIntegrationBase& AClient, bool AOnlyBaseReferences,
                                           std::chrono::minutes AOverlap,
                                           std::optional<std::optional<TChangeHorizon>> AHorizon)
    : FClient(AClient), FOnlyBaseReferences(AOnlyBaseReferences), FOverlap(AOverlap), FHorizon(std::move(AHorizon)) {}

// The tables are not checked beforehand; the cause is looked for only after a failure. Missing
// tables come first, then a refused right, and anything else is rethrown unchanged. A refusal
// leaves as an exception only when LogOncePerRun returns true, so a repeat ends quietly.
void TChangedProductsPass::Run(const TUpload& AUpload) {
  try {
    Sweep(AUpload);
  } catch (const std::exception& e) {
    if (TablesMissingRow()) return;
    const auto denied = RightMissingRow(e.what());
    if (!denied) throw;
    // the day file's line too, once a run: the row's words
    if (FClient.LogOncePerRun("PROD", "-1", denied->first, denied->second)) throw std::runtime_error(denied->second);
  }
}

// Returns the refused table and the full explanation, or nothing when the failure text is not a
// refusal on a service table. KeepDataUpdate is reached only in the first case.
std::optional<std::pair<std::string, std::string>> TChangedProductsPass::RightMissingRow(const std::string& AFailure) {
  const auto refusal = ServiceTableRefusal(AFailure);
  if (!refusal) return std::nullopt;
  std::string user = TrimText(SelectString("select current_user from RDB$DATABASE"));
  if (user.empty()) user = "<usuário do serviço>";
  FClient.KeepDataUpdate();
  return std::make_pair(refusal->Table,
                        ServiceTableRefusalText(*refusal, user, ChangedProductsTableKept(refusal->Table),
                                                "nenhum produto alterado é enviado a esta plataforma (DATA_UPDATE "
                                                "fica onde está)",
                                                AFailure));
}

// Gathers the gaps of the three tables into one message, so the operator gets the statements for
// them together. True means the failure is explained and Run stops there; false sends Run on to
// the rights check, also when there are no shared records to ask.
bool TChangedProductsPass::TablesMissingRow() {
  const auto records = IntegrationRecordsShared();
  if (!records) return false;
  std::string what, statements;
  try {
    for (const char* table : {"ORV_PRODUTOS_PASSAGEM", "ORV_PRODUTOS_ENVIADOS", "ORV_PRODUTOS_DEVIDOS"}) {
      const auto gap = records->ServiceTableGap(table);
      if (!gap) continue;
      what += (what.empty() ? "" : " e ") + gap->What() + ", onde o serviço guarda " + ChangedProductsTableKept(table);
      for (const std::string& s : gap->Statements()) statements += " " + s;
    }
  } catch (const std::exception&) {
    return false;  // the database does not answer: the failure's own line says so
  }
  if (what.empty()) return false;
  FClient.KeepDataUpdate();
  FClient.LogOncePerRun("PROD", "-1", "ORV_PRODUTOS_ENVIADOS",
                        "Falta no banco de dados " + what +
                            ": até que exista, nenhum produto "
                            "alterado é enviado a esta plataforma (DATA_UPDATE fica onde está). Execute "
                            "service_tables.sql (ao lado do programa) no banco, ou:" + statements);
  return true;
}

void TChangedProductsPass::Sweep(const TUpload& AUpload) {
  // read before the selection (as the run began, or now): a change committed
  // after it carries a stamp no earlier
  std::optional<TChangeHorizon> horizon;
  if (FHorizon) {
    horizon = *FHorizon;
  } else if (const auto records = IntegrationRecordsShared()) {
    horizon = records->ChangeHorizon();
  }
  TPlace place = ReadPlace();
  // A SweepEnd of zero means no sweep is under way, so one starts here with an empty cursor. The
  // end is fixed once and carried through later passes of the same sweep: taking it afresh on
  // resuming could step over a change that commits with a stamp behind the cursor.
  if (place.SweepEnd <= 0) {
    place.SweepEnd = EarliestUncommittedStamp(horizon);
    place.AfterStamp = 0;
    place.AfterProduct.clear();
  }
  const bool seesEveryTransaction = !horizon || horizon->SeesEveryTransaction;
  TDateTime from = place.Since;
  // Only the selection reaches back. place.Since stays as stored, so the overlap does not add up
  // from pass to pass and promotions are still counted from the real start.
  if (!seesEveryTransaction) from = ReachedBack(from, FOverlap);

  const std::map<std::string, TOwed> owed = ReadOwed();
  const std::vector<TChanged> changed = SelectChanged(place, from);
  std::size_t handled = 0;
  for (const TChanged& product : changed) {
    // The stamps must match as well: a product owed for good that has changed since carries a new
    // stamp and is handled by the sweep again. One left out here still moves the cursor on.
    const auto o = owed.find(product.code);
    // owed for good for this change: tried at its own pace (RetryOwed), not by the sweep
    const bool outOfSweep = o != owed.end() && o->second.next > 0 && o->second.stamp == product.stamp;
    if (!outOfSweep) {
      TExportOutcome outcome = TExportOutcome::Retry;
      // The lambda keeps the result of Send in outcome, which stays Retry if Send never returns
      // one. A false from ExportProduct ends the batch before the cursor moves, so the next pass
      // begins with this same product.
      if (!FClient.ExportProduct(product.code, true, [&] { return outcome = Send(product, AUpload); })) break;
      // Taken and refused for good both settle the change and clear its debt. Otherwise the stamp
      // may hold the sweep's end: with an end of 45010 and a failed product stamped 45003, the end
      // drops to 45003 and the next sweep selects it again. A failure that is not about the
      // product holds the stamp without counting a try, because NotTaken is then not called.
      if (outcome == TExportOutcome::Taken || outcome == TExportOutcome::RefusedForGood) {
        KeepSent(product);
        if (o != owed.end()) DropOwed(product.code);
      } else if (product.stamp >= from && (!AboutTheProduct(outcome) || NotTaken(product, owed))) {
        // one not taken holds the stamp, unless its promotion alone brought it, or it is owed for good
        place.SweepEnd = std::min(place.SweepEnd, product.stamp);
      }
    }
    place.AfterStamp = product.stamp;
    place.AfterProduct = product.code;
    ++handled;
  }
  // read again: what the sweep sent or set aside now is as it left it
  if (handled == changed.size()) RetryOwed(ReadOwed(), AUpload);
  // A batch of exactly kRowsRead may have more behind it, so the sweep stays open and the cursor
  // is kept. If that was in fact the last batch, the next pass selects nothing, handles zero of
  // zero and closes the sweep here.
  if (handled == changed.size() && changed.size() < static_cast<std::size_t>(kRowsRead)) {
    // the end of the selection: the next pass starts a new sweep from the stamp
    place.Since = place.SweepEnd;
    place.SweepEnd = 0;
    place.AfterStamp = 0;
    place.AfterProduct.clear();
  }
  // Written once, after the sends and the retries. An exception before this point leaves the
  // stored place as it was, and the next pass resumes from the old cursor.
  KeepPlace(place);
  ReportLeftOut(from);
}

// Reads the debts of this FILIAL and ENVIRONMENT by product code. The last column is 0 only while
// the product still has the stamp it was owed for. A product gone from PRODUTO compares against
// 1900, so it normally counts as changed and RetryOwed passes it by.
std::map<std::string, TChangedProductsPass::TOwed> TChangedProductsPass::ReadOwed() const {
  const TOrvIntegrationAuth& a = FClient.Auth();
  std::map<std::string, TOwed> owed;
  TOrvQuery q(FClient.GetConnection());
  // changed since it was owed: its new change is the sweep's, as any other
  q.Open("select trim(D.PRODUTO), D.ALTERADO, D.TENTATIVAS, D.PROXIMA, iif(D.ALTERADO = coalesce(PR.EXPORTA, "
         "PR.CADASTRO, cast('01.01.1900' as timestamp)), 0, 1) from ORV_PRODUTOS_DEVIDOS D left join PRODUTO PR on "
         "(PR.CODIGO = D.PRODUTO) where D.FILIAL = " + std::to_string(a.CompanyID) + " and D.ENVIRONMENT = " +
         std::to_string(a.EnviromentID));
  // A null PROXIMA becomes 0, which marks a product still counting its tries in the sweep; a value
  // above 0 marks one owed for good.
  for (; !q.Eof(); q.Next())
    owed[q.Fields(0).AsString()] = TOwed{q.Fields(1).AsDateTime(), q.Fields(2).AsInteger(),
                                         q.Fields(3).IsNull() ? 0 : q.Fields(3).AsDateTime(),
                                         q.Fields(4).AsInteger() != 0};
  return owed;
}

// Decides whether a failure counts against the product. For outcomes other than Waits it relies on
// the client's last failure, so it has to be asked before another product is exported.
bool TChangedProductsPass::AboutTheProduct(TExportOutcome AOutcome) const {
  // the ERP not ready for it (a price list), or the platform's answer about it; never the road down
  return AOutcome == TExportOutcome::Waits || FClient.LastExportFailure() == TFailureScope::Item;
}

// Records one more failed try and returns whether the product should still hold the sweep's stamp:
// true while tries remain, false once it is owed for good.
bool TChangedProductsPass::NotTaken(const TChanged& AProduct, const std::map<std::string, TOwed>& AOwed) {
  const TOrvIntegrationAuth& a = FClient.Auth();
  const auto o = AOwed.find(AProduct.code);
  // Tries belong to one change: two earlier ones for the same stamp make this the third, while a
  // new stamp starts again at one.
  const int tries = (o != AOwed.end() && o->second.stamp == AProduct.stamp ? o->second.tries : 0) + 1;
  const bool forGood = tries >= kTriesBeforeOwed;
  // Hours become a fraction of a day, so a delay of 6 h would add 0.25. The null written before
  // the limit is what keeps the product in the sweep.
  const std::string next =
      forGood ? TOrvDatabase::SqlTimestamp(Now() + kOwedRetry.count() / 24.0) : std::string("null");
  if (!ExecuteSQL("update or insert into ORV_PRODUTOS_DEVIDOS (FILIAL, ENVIRONMENT, PRODUTO, ALTERADO, TENTATIVAS, "
                  "PROXIMA) values (" + std::to_string(a.CompanyID) + ", " + std::to_string(a.EnviromentID) + ", " +
                  SqlQuoted(AProduct.code) + ", " + TOrvDatabase::SqlTimestamp(AProduct.stamp) + ", " +
                  std::to_string(tries) + ", " + next + ") matching (FILIAL, ENVIRONMENT, PRODUTO)"))
    throw std::runtime_error("ORV_PRODUTOS_DEVIDOS do produto " + AProduct.code + " não gravado");
  if (!forGood) return true;
  // Equality, not "at least", so the move to the owed list is logged at the crossing and not for
  // higher counts.
  if (tries == kTriesBeforeOwed)
    FClient.LogChange("PROD", AProduct.code, AProduct.code,
                "MessageRet:  A plataforma não aceitou a alteração do produto " + AProduct.code + " em " +
                    std::to_string(tries) + " tentativas: ele sai da passagem dos produtos alterados para a lista de "
                    "produtos devidos (ORV_PRODUTOS_DEVIDOS) e é tentado de novo a cada " +
                    std::to_string(kOwedRetry.count()) + " h até a plataforma aceitá-lo ou ele mudar de novo; os "
                    "outros produtos seguem.\rProduto:  " + AProduct.code);
  return false;
}

void TChangedProductsPass::DropOwed(const std::string& ACode) const {
  const TOrvIntegrationAuth& a = FClient.Auth();
  if (!ExecuteSQL("delete from ORV_PRODUTOS_DEVIDOS where FILIAL = " + std::to_string(a.CompanyID) +
                  " and ENVIRONMENT = " + std::to_string(a.EnviromentID) + " and PRODUTO = " + SqlQuoted(ACode)))
    throw std::runtime_error("ORV_PRODUTOS_DEVIDOS do produto " + ACode + " não apagado");
}

// Tries products owed for good whose time has come, in code order. One still declined gets a later
// PROXIMA, which takes it out of the following passes and lets later codes have their turn.
void TChangedProductsPass::RetryOwed(const std::map<std::string, TOwed>& AOwed, const TUpload& AUpload) {
  const TOrvIntegrationAuth& a = FClient.Auth();
  int tried = 0;
  for (const auto& [code, o] : AOwed) {
    if (o.next <= 0 || o.next > Now() || o.changed) continue;
    // The count is compared before it grows: with a limit of 5, five products are tried and the
    // sixth due one ends the loop. Products skipped above use up none of it.
    if (tried++ == kOwedPerPass) break;
    // Carries the stamp the debt was recorded for, so KeepSent notes that change as sent and not a
    // later one.
    const TChanged product{code, o.stamp};
    TExportOutcome outcome = TExportOutcome::Retry;
    if (!FClient.ExportProduct(code, true, [&] { return outcome = Send(product, AUpload); })) break;
    if (outcome == TExportOutcome::Taken || outcome == TExportOutcome::RefusedForGood) {
      KeepSent(product);
      DropOwed(code);
    } else if (!AboutTheProduct(outcome)) {
      continue;  // the road down: tried again next pass, as any failure
    } else if (!ExecuteSQL("update ORV_PRODUTOS_DEVIDOS set PROXIMA = " +
                           TOrvDatabase::SqlTimestamp(Now() + kOwedRetry.count() / 24.0) + " where FILIAL = " +
                           std::to_string(a.CompanyID) + " and ENVIRONMENT = " + std::to_string(a.EnviromentID) +
                           " and PRODUTO = " + SqlQuoted(code))) {
      throw std::runtime_error("ORV_PRODUTOS_DEVIDOS do produto " + code + " não gravado");
    }
  }
}

TChangedProductsPass::TPlace TChangedProductsPass::ReadPlace() const {
  const TOrvIntegrationAuth& a = FClient.Auth();
  TOrvDMLOrvProdutosPassagemValues v;
  v.SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
  v.SetENVIRONMENT(a.EnviromentID);
  TOrvDMLOrvProdutosPassagem dml;
  if (!dml.Select(v)) {
    // Select returns false for a missing row as well as for a failure, and only the message tells
    // them apart. Treating a failure as a missing row would restart the sweep from DataUpdate and
    // lose the cursor.
    if (!dml.MessageResult().empty() && dml.MessageResult() != "Registro Não Encontrado!")
      throw std::runtime_error("ORV_PRODUTOS_PASSAGEM não lido: " + dml.FailureText());
    // With no stored place the first sweep starts from the client's DataUpdate, or from 0 if that
    // is not positive. The zero SweepEnd makes Sweep open a new one.
    return TPlace{a.DataUpdate.value > 0 ? a.DataUpdate.value : 0, 0, 0, {}};
  }
  return TPlace{v.DESDE(), v.ATE(), v.APOS_ALTERADO(), TrimText(v.APOS_PRODUTO())};
}

// The four values are stored together because they depend on each other: the cursor has meaning
// only within the sweep that SweepEnd keeps open.
void TChangedProductsPass::KeepPlace(const TPlace& APlace) const {
  const TOrvIntegrationAuth& a = FClient.Auth();
  TOrvDMLOrvProdutosPassagemValues v;
  v.SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
  v.SetENVIRONMENT(a.EnviromentID);
  v.SetDESDE(APlace.Since);
  v.SetATE(APlace.SweepEnd);
  v.SetAPOS_ALTERADO(APlace.AfterStamp);
  v.SetAPOS_PRODUTO(APlace.AfterProduct);
  TOrvDMLOrvProdutosPassagem dml;
  if (!dml.Insert(v, true)) throw std::runtime_error("ORV_PRODUTOS_PASSAGEM não gravado: " + dml.FailureText());
}

std::vector<TChangedProductsPass::TChanged> TChangedProductsPass::SelectChanged(const TPlace& APlace,
                                                                                TDateTime AFrom) const {
  const TOrvIntegrationAuth& a = FClient.Auth();
  auto q = TOrvDBQueryBase::Create<TOrvQryIntegrChangedProducts>(FClient.GetConnection());
  q->SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
  q->SetENVIRONMENT(a.EnviromentID);
  q->SetOnlyBaseReferences(FOnlyBaseReferences);
  q->SetCHANGED_FROM(AFrom);
  q->SetPROMOTIONS_SINCE(APlace.Since);
  q->SetNOW(Now());
  // The cursor is a pair because products can share a stamp: if A and B both carry 45003.5 and the
  // batch stops after A, the code is what lets the next one go on with B.
  q->SetAFTER(APlace.AfterStamp, APlace.AfterProduct);
  q->SetROWS(kRowsRead);
  std::vector<TChanged> changed;
  // No row gives an empty batch, which Sweep takes as the end of the selection.
  if (!FoundRow(*q)) return changed;
  q->Next([&] { changed.push_back({q->GetCODIGO_PRODUTO(), q->GetALTERADO()}); });
  return changed;
}

// Loads the product afresh for this company and environment and hands it to the upload. The Waits
// returned for a product not found counts as a failure about the product, so it uses up tries like
// a declined one.
TExportOutcome TChangedProductsPass::Send(const TChanged& AProduct, const TUpload& AUpload) {
  const TOrvIntegrationAuth& a = FClient.Auth();
  auto item = TOrvDBQueryBase::Create<TOrvQryItems>(FClient.GetConnection());
  item->IsSyncProduct = true;
  item->IsPhoto = false;
  item->SetIntegrRestCompanyID(a.CompanyID);
  item->SetIntegrRestEnvironmentID(a.EnviromentID);
  item->SKUCode = AProduct.code;
  // gone from the catalogue since it was selected: it waits, as one left out does
  if (!FoundRow(*item)) return TExportOutcome::Waits;
  return AUpload(*item, AProduct.code);
}

void TChangedProductsPass::KeepSent(const TChanged& AProduct) const {
  const TOrvIntegrationAuth& a = FClient.Auth();
  TOrvDMLOrvProdutosEnviadosValues v;
  v.SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
  v.SetENVIRONMENT(a.EnviromentID);
  v.SetPRODUTO(AProduct.code);
  // The stamp is the one selected, not read again after the upload: a change made meanwhile has a
  // different stamp and is not mistaken for the one sent.
  v.SetALTERADO(AProduct.stamp);
  v.SetENVIADO(Now());
  TOrvDMLOrvProdutosEnviados dml;
  if (!dml.Insert(v, true))
    throw std::runtime_error("ORV_PRODUTOS_ENVIADOS do produto " + AProduct.code + " não gravado: " +
                             dml.FailureText());
}

// Uses the same reached-back start as the selection. The list goes to the client even when it is
// empty.
void TChangedProductsPass::ReportLeftOut(TDateTime AFrom) {
  const TOrvIntegrationAuth& a = FClient.Auth();
  std::vector<std::string> codes;
  TOrvQuery q(FClient.GetConnection());
  q.Open(TOrvFactoryIntegrationBase::LeftOutSelect(a.CompanyID, a.EnviromentID, false, AFrom));
  for (; !q.Eof(); q.Next()) codes.push_back(TrimText(q.Fields(0).AsString()));
  FClient.ReportLeftOut(codes);
}

}  // namespace orv
