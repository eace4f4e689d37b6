#include "changed_since.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "fb_connection.h"
#include "fb_error.h"
#include "ini_file.h"
#include "orv_database.h"
#include "sql_text.h"
#include "text_utils.h"
#include "warning_log.h"

namespace orv {
namespace {

std::atomic<long> g_overlap{kDefaultChangeOverlap.count()};
std::atomic<bool> g_unwrittenTold{false};
std::atomic<bool> g_heldTold{false};
std::atomic<double> g_pruned{0};  // when the old moments were last cleared, by the database's clock
std::mutex g_aheadMutex;
std::set<std::pair<std::string, long>> g_aheadTold;  // caller and day

// Tries of a note another session's write of the same moment held.
constexpr int kNoteTries = 3;

TDateTime WholeSecond(TDateTime value) { return std::floor(value * 86400.0 + 1e-6) / 86400.0; }

const char* const kNoteMoment =
    "merge into ORV_SINCRONIA_HORIZONTE H "
    "using (select cast(? as timestamp) as MOMENTO, cast(? as timestamp) as DESDE from RDB$DATABASE) N "
    "on H.MOMENTO = N.MOMENTO "
    "when matched and H.DESDE > N.DESDE then update set DESDE = N.DESDE "
    "when not matched then insert (MOMENTO, DESDE) values (N.MOMENTO, N.DESDE)";

// Once a process, with the database's words.
void TellUnwritten(const std::string& ACause) {
  if (g_unwrittenTold.exchange(true)) return;
  LogWarning("ORV_SINCRONIA_HORIZONTE não lida ou não gravada (" + ACause + "): as leituras incrementais dos apps voltam " +
             std::to_string(SyncOverlap().count()) +
             " min antes da data que eles informam ([Integracao] TransacaoMaisLonga); execute service_tables.sql");
}

// Once a process: a moment held by another transaction past every try.
void TellHeld(TDateTime AMoment, const std::string& ACause) {
  if (g_heldTold.exchange(true)) return;
  LogWarning("ORV_SINCRONIA_HORIZONTE: o momento " + TOrvDatabase::SqlDateTime(AMoment) + " preso por outra transação após " +
             std::to_string(kNoteTries) + " tentativas (" + ACause +
             "); a leitura seguiu sem anotá-lo, e as seguintes voltam ao momento anotado antes dele");
}

// Once a caller and day of the database's clock.
void TellAhead(std::string_view ACaller, TDateTime ASince, TDateTime ADatabaseNow) {
  {
    const long day = static_cast<long>(std::floor(ADatabaseNow));
    std::lock_guard lock(g_aheadMutex);
    std::erase_if(g_aheadTold, [day](const auto& told) { return told.second != day; });
    if (!g_aheadTold.emplace(std::string(ACaller), day).second) return;
  }
  const long ahead = std::lround((ASince - ADatabaseNow) * 86400.0);
  LogWarning(std::string(ACaller) + ": data de sincronização " + std::to_string(ahead) +
             " s à frente do relógio do banco de dados (relógio do aparelho adiantado?); lidas as alterações desde " +
             std::to_string(SyncOverlap().count()) + " min antes de agora ([Integracao] TransacaoMaisLonga)");
}

void NoteMoment(fb::Transaction& tx, TDateTime AMoment, TDateTime ADesde) {
  for (int attempt = 1;; ++attempt) {
    try {
      fb::Statement note(tx, kNoteMoment);
      note.setDateTime(0, AMoment);
      note.setDateTime(1, ADesde);
      note.execute();
      return;
    } catch (const fb::FbError& e) {
      // another read of the same second wrote it first: merged over its row next time
      const bool raced = e.kind() == fb::ErrorKind::LockConflict || e.kind() == fb::ErrorKind::UniqueKey;
      if (!raced || attempt == kNoteTries) throw;
    }
  }
}

}  // namespace

const char* const kChangeHorizonSelect =
    "select current_timestamp, (select min(T.MON$TIMESTAMP) from MON$TRANSACTIONS T "
    "where T.MON$READ_ONLY = 0 and T.MON$TRANSACTION_ID <> current_transaction), current_user, current_role, "
    "D.MON$OWNER from MON$DATABASE D";

TChangeHorizon ChangeHorizonOf(TDateTime ADatabaseNow, std::optional<TDateTime> AOldestOpenWrite,
                               const std::string& AUser, const std::string& ARole, const std::string& AOwner) {
  TChangeHorizon h;
  h.DatabaseNow = ADatabaseNow;
  h.OldestOpenWrite = AOldestOpenWrite;
  h.User = TrimText(AUser);
  // the monitoring tables show every attachment to these alone
  h.SeesEveryTransaction =
      SameText(h.User, "SYSDBA") || SameText(h.User, TrimText(AOwner)) || SameText(TrimText(ARole), "RDB$ADMIN");
  return h;
}

TDateTime EarliestUncommittedStamp(const std::optional<TChangeHorizon>& AHorizon) {
  TDateTime stamp = Now();
  if (AHorizon) {
    stamp = std::min(stamp, AHorizon->DatabaseNow);
    // a user that sees only its own transactions learns nothing of the ERP's from them
    if (AHorizon->SeesEveryTransaction && AHorizon->OldestOpenWrite)
      stamp = std::min(stamp, *AHorizon->OldestOpenWrite);
  }
  return WholeSecond(stamp);
}

TDateTime ReachedBack(TDateTime ASince, std::chrono::minutes AOverlap) {
  if (ASince <= 0) return ASince;
  return std::max<TDateTime>(1, ASince - static_cast<double>(AOverlap.count()) / 1440.0);
}

std::chrono::minutes ReadLongestTransaction(const std::string& AIniPath, std::string* ANote) {
  const auto text = TIniFile(AIniPath).Read("Integracao", "TransacaoMaisLonga");
  if (!text) return kDefaultChangeOverlap;
  const auto minutes = ParseIniInteger(*text);
  const int ceiling = static_cast<int>(kMaxLongestTransaction.count());
  std::chrono::minutes used = kDefaultChangeOverlap;
  if (minutes && *minutes >= 1) used = std::chrono::minutes(std::min(*minutes, ceiling));
  if ((!minutes || *minutes < 1 || *minutes > ceiling) && ANote)
    *ANote = "[Integracao] TransacaoMaisLonga=" + *text + " recusado: deve ser um inteiro de 1 a " +
             std::to_string(ceiling) + " min; usado " + std::to_string(used.count());
  return used;
}

void SetSyncOverlap(std::chrono::minutes AOverlap) { g_overlap = AOverlap.count(); }
std::chrono::minutes SyncOverlap() { return std::chrono::minutes(g_overlap.load()); }

TDateTime ChangedSinceStart(fb::Connection& AConnection, TDateTime ASince, std::string_view ACaller) {
  if (ASince <= 0) return ASince;
  auto tx = AConnection.begin();
  std::optional<TChangeHorizon> horizon;
  {
    fb::Statement read(*tx, kChangeHorizonSelect);
    auto r = read.open();
    if (r->next())
      horizon = ChangeHorizonOf(r->getDateTime(0), r->isNull(1) ? std::nullopt : std::optional(r->getDateTime(1)),
                                r->getString(2), r->isNull(3) ? std::string() : r->getString(3), r->getString(4));
  }
  TDateTime since = ASince;
  bool ahead = false;
  if (horizon && WholeSecond(ASince) > horizon->DatabaseNow) {
    TellAhead(ACaller, ASince, horizon->DatabaseNow);
    since = horizon->DatabaseNow;
    ahead = true;
  }
  const TDateTime overlapped = WholeSecond(ReachedBack(since, SyncOverlap()));
  if (!horizon || !horizon->SeesEveryTransaction) {
    tx->commit();
    return overlapped;
  }
  const TDateTime moment = WholeSecond(horizon->DatabaseNow);
  try {
    NoteMoment(*tx, moment, EarliestUncommittedStamp(horizon));
    // cleared once an hour a process: a commit less for each read
    if (double pruned = g_pruned; moment - pruned >= 1.0 / 24 && g_pruned.compare_exchange_strong(pruned, moment)) {
      fb::Statement prune(*tx, "delete from ORV_SINCRONIA_HORIZONTE where MOMENTO < ?");
      prune.setDateTime(0, ReachedBack(moment, SyncOverlap()));
      prune.execute();
    }
  } catch (const fb::FbError& e) {
    if (e.kind() == fb::ErrorKind::LockConflict || e.kind() == fb::ErrorKind::UniqueKey)
      TellHeld(moment, e.what());
    else
      TellUnwritten(e.what());
  } catch (const std::exception& e) {
    TellUnwritten(e.what());
  }
  TDateTime start = overlapped;
  if (!ahead) {
    try {
      fb::Statement read(*tx,
                         "select first 1 DESDE from ORV_SINCRONIA_HORIZONTE where MOMENTO < ? order by MOMENTO desc");
      read.setDateTime(0, WholeSecond(ASince));
      auto r = read.open();
      // a transaction open longer than the site expects is not waited for
      if (r->next() && !r->isNull(0)) start = std::min(WholeSecond(ASince), std::max(r->getDateTime(0), overlapped));
    } catch (const std::exception& e) {
      TellUnwritten(e.what());
    }
  }
  tx->commit();
  return start;
}

}  // namespace orv
