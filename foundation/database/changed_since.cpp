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
#include "lib_hash.h"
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
    "select current_timestamp, T.OLDEST, current_user, current_role, D.MON$OWNER, current_transaction, T.WRITER, "
    "D.MON$OLDEST_ACTIVE from MON$DATABASE D cross join (select min(MON$TIMESTAMP) as OLDEST, "
    "min(MON$TRANSACTION_ID) as WRITER from MON$TRANSACTIONS where MON$READ_ONLY = 0 and "
    "MON$TRANSACTION_ID <> current_transaction) T";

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

namespace {

// What a user's list was served before a read: the horizon its next read
// starts no later than.
struct TServedHorizon {
  std::optional<TDateTime> Stamp;
  std::optional<std::int64_t> Writer;
};

// Dates the app gives again as the same (the next page, a retry): a
// millisecond apart at most, the precision of its text.
constexpr double kSameDate = 0.001 / 86400;
// A user's list not read for this long leaves the record.
constexpr double kServedKeptDays = 31;

std::atomic<bool> g_servedTold{false};
std::atomic<bool> g_noDeviceTold{false};

// Once a process: an app that brings no device key.
void TellNoDevice(std::string_view ACaller) {
  if (g_noDeviceTold.exchange(true)) return;
  LogWarning(std::string(ACaller) +
             ": leitura incremental sem chave de aparelho (X-Orv-Device): os aparelhos de um mesmo usuário que "
             "não a enviam partilham o registro do que foi servido (ORV_SINCRONIA_SERVIDA) e cada um conta só pela "
             "sua data; um app que guarda a chave que o login lhe dá e a envia tem o seu");
}

void TellServedUnwritten(const std::string& ACause) {
  if (g_servedTold.exchange(true)) return;
  LogWarning("ORV_SINCRONIA_SERVIDA não lida ou não gravada (" + ACause +
             "): as leituras incrementais dos apps partem só da data que eles informam, e as de preços trazem "
             "só o que um carimbo indica (não uma atualização em lote); execute service_tables.sql");
}

std::int64_t OldestWriterOf(const TChangeHorizon& AHorizon, std::int64_t AOwn, std::optional<std::int64_t> AOpenWriter,
                            std::optional<std::int64_t> AOldestActive) {
  std::int64_t writer = AOwn;
  if (AHorizon.SeesEveryTransaction) {
    if (AOpenWriter) writer = std::min(writer, *AOpenWriter);
  } else if (AOldestActive) {
    writer = std::min(writer, *AOldestActive);
  }
  return writer;
}

// The stamp a list served now holds: no change not yet committed carries an
// earlier one, within the longest transaction the site expects.
TDateTime ServedHorizonOf(const TChangeHorizon& AHorizon) {
  const TDateTime stamp = EarliestUncommittedStamp(AHorizon);
  if (!AHorizon.SeesEveryTransaction) return WholeSecond(ReachedBack(stamp, SyncOverlap()));
  return std::max(stamp, WholeSecond(ReachedBack(AHorizon.DatabaseNow, SyncOverlap())));
}

// The start the app's date ASince gives (see the header), with this read's moment noted.
TDateTime FromAppsDate(fb::Transaction& tx, TDateTime ASince, std::string_view ACaller,
                       const std::optional<TChangeHorizon>& AHorizon) {
  TDateTime since = ASince;
  bool ahead = false;
  if (AHorizon && WholeSecond(ASince) > AHorizon->DatabaseNow) {
    TellAhead(ACaller, ASince, AHorizon->DatabaseNow);
    since = AHorizon->DatabaseNow;
    ahead = true;
  }
  const TDateTime overlapped = WholeSecond(ReachedBack(since, SyncOverlap()));
  if (!AHorizon || !AHorizon->SeesEveryTransaction) return overlapped;
  const TDateTime moment = WholeSecond(AHorizon->DatabaseNow);
  try {
    NoteMoment(tx, moment, EarliestUncommittedStamp(AHorizon));
  } catch (const fb::FbError& e) {
    if (e.kind() == fb::ErrorKind::LockConflict || e.kind() == fb::ErrorKind::UniqueKey)
      TellHeld(moment, e.what());
    else
      TellUnwritten(e.what());
  } catch (const std::exception& e) {
    TellUnwritten(e.what());
  }
  if (ahead) return overlapped;
  TDateTime start = overlapped;
  try {
    fb::Statement read(tx, "select first 1 DESDE from ORV_SINCRONIA_HORIZONTE where MOMENTO < ? order by MOMENTO desc");
    read.setDateTime(0, WholeSecond(ASince));
    auto r = read.open();
    // a transaction open longer than the site expects is not waited for
    if (r->next() && !r->isNull(0)) start = std::min(WholeSecond(ASince), std::max(r->getDateTime(0), overlapped));
  } catch (const std::exception& e) {
    TellUnwritten(e.what());
  }
  return start;
}

// Records the first read of the date ADate the app had not given (it gave
// AGiven last): its horizon, and the one served before.
void RecordServed(fb::Transaction& tx, std::int64_t AUser, const std::string& ADevice, const std::string& AName,
                  std::optional<TDateTime> AGiven, TDateTime ADate, TDateTime AStamp, std::int64_t AWriter,
                  const TServedHorizon& ABefore, TDateTime ADatabaseNow) {
  fb::Statement update(tx,
                       "update ORV_SINCRONIA_SERVIDA set DATA_APP = ?, DESDE = ?, TRANSACAO = ?, DESDE_ANTES = ?, "
                       "TRANSACAO_ANTES = ?, LIDA = ? where USUARIO = ? and DISPOSITIVO = ? and LISTA = ? and "
                       "DATA_APP is not distinct from ?");
  update.setDateTime(0, ADate);
  update.setDateTime(1, AStamp);
  update.setInt(2, AWriter);
  const auto setOrNull = [&update](std::size_t i, const auto& value, auto set) {
    if (value)
      (update.*set)(i, *value);
    else
      update.setNull(i);
  };
  setOrNull(3, ABefore.Stamp, &fb::Statement::setDateTime);
  setOrNull(4, ABefore.Writer, &fb::Statement::setInt);
  update.setDateTime(5, ADatabaseNow);
  update.setInt(6, AUser);
  update.setString(7, ADevice);
  update.setString(8, AName);
  setOrNull(9, AGiven, &fb::Statement::setDateTime);
  update.execute();
}

// What AList was served before this read of ASince, with this read recorded:
// the first read of a date the app had not given sets the horizon its next
// date starts from, keeping the one before for a read of this date again.
// A row another read holds or wrote meanwhile is left to it. None where the
// record could not be read (told).
std::optional<TServedHorizon> ServeList(fb::Transaction& tx, const TServedList& AList, TDateTime ASince, TDateTime AStamp,
                         std::int64_t AWriter, TDateTime ADatabaseNow) {
  const TDateTime date = std::max<TDateTime>(ASince, 0);
  const std::string name = ServedListKey(AList.Name, AList.Arguments);
  const std::string device(AList.Device.substr(0, 64));
  try {
    fb::Statement read(tx,
                       "select DATA_APP, DESDE, TRANSACAO, DESDE_ANTES, TRANSACAO_ANTES from ORV_SINCRONIA_SERVIDA "
                       "where USUARIO = ? and DISPOSITIVO = ? and LISTA = ?");
    read.setInt(0, AList.User);
    read.setString(1, device);
    read.setString(2, name);
    auto r = read.open();
    const auto stamp = [&r](int i) { return r->isNull(i) ? std::nullopt : std::optional(r->getDateTime(i)); };
    const auto writer = [&r](int i) { return r->isNull(i) ? std::nullopt : std::optional(r->getInt64(i)); };
    if (!r->next()) {
      fb::Statement insert(tx,
                           "insert into ORV_SINCRONIA_SERVIDA (USUARIO, DISPOSITIVO, LISTA, DATA_APP, DESDE, "
                           "TRANSACAO, LIDA) values (?, ?, ?, ?, ?, ?, ?)");
      insert.setInt(0, AList.User);
      insert.setString(1, device);
      insert.setString(2, name);
      insert.setDateTime(3, date);
      insert.setDateTime(4, AStamp);
      insert.setInt(5, AWriter);
      insert.setDateTime(6, ADatabaseNow);
      insert.execute();
      return TServedHorizon{};
    }
    const std::optional<TDateTime> given = stamp(0);
    if (given && std::abs(*given - date) < kSameDate) return TServedHorizon{stamp(3), writer(4)};
    const TServedHorizon before{stamp(1), writer(2)};
    try {
      RecordServed(tx, AList.User, device, name, given, date, AStamp, AWriter, before, ADatabaseNow);
    } catch (const fb::FbError& e) {
      // another read of the list wrote it meanwhile: its record stands
      if (e.kind() != fb::ErrorKind::LockConflict && e.kind() != fb::ErrorKind::UniqueKey)
        TellServedUnwritten(e.what());
    }
    return before;
  } catch (const fb::FbError& e) {
    // another read of the list inserted it first: its record stands
    if (e.kind() == fb::ErrorKind::LockConflict || e.kind() == fb::ErrorKind::UniqueKey) return TServedHorizon{};
    TellServedUnwritten(e.what());
  } catch (const std::exception& e) {
    TellServedUnwritten(e.what());
  }
  return std::nullopt;
}

// Once an hour a process: a commit less for each read.
void PruneOnceAnHour(fb::Transaction& tx, TDateTime ADatabaseNow) {
  double pruned = g_pruned;
  if (ADatabaseNow - pruned < 1.0 / 24 || !g_pruned.compare_exchange_strong(pruned, ADatabaseNow)) return;
  const std::pair<const char*, TDateTime> tables[] = {
      {"delete from ORV_SINCRONIA_HORIZONTE where MOMENTO < ?", ReachedBack(ADatabaseNow, SyncOverlap())},
      {"delete from ORV_SINCRONIA_SERVIDA where LIDA < ?", ADatabaseNow - kServedKeptDays}};
  for (const auto& [statement, before] : tables) {
    try {
      fb::Statement prune(tx, statement);
      prune.setDateTime(0, before);
      prune.execute();
    } catch (const std::exception&) {
      // told by the read or the note of the same table
    }
  }
}

}  // namespace

TChangedSince ChangedSinceStart(fb::Connection& AConnection, TDateTime ASince, std::string_view ACaller,
                                const std::optional<TServedList>& AList) {
  const bool served = AList && AList->User > 0;
  if (ASince <= 0 && !served) return {ASince, std::nullopt};
  auto tx = AConnection.begin();
  std::optional<TChangeHorizon> horizon;
  std::int64_t own = 0;  // this read's transaction: later than any a read before it recorded
  {
    fb::Statement read(*tx, kChangeHorizonSelect);
    auto r = read.open();
    if (r->next()) {
      horizon = ChangeHorizonOf(r->getDateTime(0), r->isNull(1) ? std::nullopt : std::optional(r->getDateTime(1)),
                                r->getString(2), r->isNull(3) ? std::string() : r->getString(3), r->getString(4));
      own = r->getInt64(5);
      horizon->OldestWriter = OldestWriterOf(*horizon, own,
                                             r->isNull(6) ? std::nullopt : std::optional(r->getInt64(6)),
                                             r->isNull(7) ? std::nullopt : std::optional(r->getInt64(7)));
    }
  }
  TChangedSince result{ASince <= 0 ? ASince : FromAppsDate(*tx, ASince, ACaller, horizon), std::nullopt};
  if (served && AList->Device.empty()) TellNoDevice(ACaller);
  if (served && horizon) {
    const std::optional<TServedHorizon> before =
        ServeList(*tx, *AList, ASince, ServedHorizonOf(*horizon), horizon->OldestWriter, horizon->DatabaseNow);
    if (before) {
      if (ASince > 0 && before->Stamp) result.Start = std::min(result.Start, *before->Stamp);
      // a writer past this very transaction: the database was restored since (its transactions
      // numbered anew), and every list reads it all again
      result.Restored = before->Writer && *before->Writer > own;
      if (result.Restored && ASince > 0) result.Start = 1;  // the first day a literal holds: every stamp
      // nothing served on record (a first read, none for a month) or restored: every row counts as written
      result.Writer = before->Writer && !result.Restored ? *before->Writer : 0;
    }
  }
  if (horizon) PruneOnceAnHour(*tx, horizon->DatabaseNow);
  tx->commit();
  return result;
}

std::string ServedListKey(std::string_view AName, std::string_view AArguments) {
  std::string key(AName);
  if (!AArguments.empty()) key += "(" + std::string(AArguments) + ")";
  if (key.size() <= 64) return key;
  // the start and a digest of the whole: one key for one list and arguments
  return key.substr(0, 47) + "#" + TOrvLibHash::Sha256Hex(key).substr(0, 16);
}

std::string ProductStampSince(std::string_view AProduct, TDateTime AStart) {
  const std::string p(AProduct);
  return "coalesce(" + p + ".EXPORTA, " + p + ".CADASTRO) >= " + TOrvDatabase::SqlDateTime(AStart);
}

std::optional<std::string> RowWrittenSince(std::string_view AAlias, const TChangedSince& ASince) {
  if (!ASince.Writer) return std::nullopt;
  return std::string(AAlias) + ".RDB$RECORD_VERSION >= " + std::to_string(std::max<std::int64_t>(*ASince.Writer, 0));
}

std::string PriceRowChangedSince(std::string_view APrice, const TChangedSince& ASince) {
  const std::string stamped = std::string(APrice) + ".LOG_EMISSAO >= " + TOrvDatabase::SqlDateTime(ASince.Start);
  const auto written = RowWrittenSince(APrice, ASince);
  return written ? "(" + stamped + " or " + *written + ")" : stamped;
}

std::string PromotionTurnedBetween(std::string_view AProduct, const std::string& ASince, const std::string& ANow) {
  const std::string p(AProduct);
  return "(" + p + ".PROMOCAO = 'SIM' and " + p + ".INICIO_PROMOCAO > " + ASince + " and " + p +
         ".INICIO_PROMOCAO <= " + ANow + ") or (" + p + ".TERMINO_PROMOCAO + 1 > " + ASince + " and " + p +
         ".TERMINO_PROMOCAO + 1 <= " + ANow + ")";
}

std::string PriceChangedSince(std::string_view AProduct, const std::string& APriceRows, const TChangedSince& ASince) {
  return "(" + ProductStampSince(AProduct, ASince.Start) + " or " + APriceRows + " or " +
         PromotionTurnedBetween(AProduct, TOrvDatabase::SqlDateTime(ASince.Start), TOrvDatabase::SqlDateTime(Now())) +
         ")";
}

}  // namespace orv
