#pragma once
// "What changed since": the rule of every read that hands an app the rows
// changed since a date it gives (the service's reps' sync classes, the
// module's lists), with the horizon the stores' passes read too.
//
// - Stamps. An ERP screen stamps its change with the database's clock inside
//   its own transaction, which may commit after a read. The dates compared
//   are the database's: the app's date is the moment its last sync began, by
//   the database's clock (a date the rows it was sent carry).
// - Moments. Each read notes, for its whole second of the database's clock
//   (ORV_SINCRONIA_HORIZONTE: MOMENTO, DESDE), the earliest stamp a change not
//   yet committed then may carry (EarliestUncommittedStamp). A moment keeps
//   the earliest DESDE any read of that second found: a later read never
//   moves it forward.
// - Selection. A read from the app's date selects from the DESDE of the
//   latest moment of a whole second before the date's (every read of that
//   second was over before the app's), when that is earlier than the date,
//   by the longest transaction the site expects at most (SyncOverlap): a
//   change committed late comes in the next sync.
// - Reach-back. Where no such moment is noted, the database user cannot see
//   the other users' transactions, or the table is missing (said once), the
//   selection starts SyncOverlap before the date. A date later than the
//   database's now (a device's clock ahead) starts SyncOverlap before the
//   database's now, said once a caller and day.
// - Served. A device's read of one list with its arguments (TServedList)
//   also starts no later than the horizon of the first answer of that list
//   to the device for the date it gave last (ORV_SINCRONIA_SERVIDA),
//   whatever its clock says: the app's date only reaches further back. A read that gives that same
//   date again (the next page, a retry of an answer lost) starts no later
//   than the horizon served before it. The horizon also holds the oldest
//   transaction that could still commit a write then: a row written by it or
//   a later one (RDB$RECORD_VERSION) counts as changed, stamp or not; with
//   nothing served on record yet, every row does. A horizon past the
//   reader's own transaction (a database restored from a backup since, its
//   transactions numbered anew) makes the read a full one, of every list.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "date_time.h"

namespace orv {

namespace fb {
class Connection;
}

// What the database tells of the stamps its changes not yet committed may
// carry: an ERP screen stamps a change with the database's clock inside its
// own transaction, no earlier than that transaction began.
struct TChangeHorizon {
  TDateTime DatabaseNow = 0;
  // The start of the oldest read-write transaction still open, other than
  // the reader's own; none when no other is open.
  std::optional<TDateTime> OldestOpenWrite;
  // False when the monitoring tables show the database user its own
  // attachments alone (neither SYSDBA nor the database's owner nor in the
  // RDB$ADMIN role): another user's open transaction is then not seen.
  bool SeesEveryTransaction = true;
  std::string User;  // the database user the program connects as
  // The oldest transaction that may still commit a write: the oldest
  // read-write one open other than the reader's (the oldest active one the
  // database tells, for a user that sees only its own), else the reader's
  // own; 0 where the statement did not tell.
  std::int64_t OldestWriter = 0;
};

// The statement that reads the horizon, one row: the database's clock, the
// start of the oldest read-write transaction open other than the reader's
// own, the user, its role and the database's owner; and that row made a
// TChangeHorizon.
extern const char* const kChangeHorizonSelect;
TChangeHorizon ChangeHorizonOf(TDateTime ADatabaseNow, std::optional<TDateTime> AOldestOpenWrite,
                               const std::string& AUser, const std::string& ARole, const std::string& AOwner);

// The latest stamp a read that begins now may select from next time: our
// clock, the database's, or the start of the oldest read-write transaction
// still open, whichever is earliest, to the whole second below. Without a
// horizon, our clock alone; for a database user that sees only its own
// transactions, the clocks alone.
TDateTime EarliestUncommittedStamp(const std::optional<TChangeHorizon>& AHorizon);

// ASince less AOverlap, day 1 at the earliest; 0 (every row) stays 0.
TDateTime ReachedBack(TDateTime ASince, std::chrono::minutes AOverlap);

// The longest transaction the site expects: [Integracao] TransacaoMaisLonga
// of the INI file AIniPath, 1 to kMaxLongestTransaction minutes (more is
// taken as the most), kDefaultChangeOverlap without it; a refused value is
// told in ANote.
inline constexpr std::chrono::minutes kDefaultChangeOverlap{1440};
inline constexpr std::chrono::minutes kMaxLongestTransaction{10080};
std::chrono::minutes ReadLongestTransaction(const std::string& AIniPath, std::string* ANote);

// How far back the reads for the apps reach; process-wide, set as the
// program starts.
void SetSyncOverlap(std::chrono::minutes AOverlap);
std::chrono::minutes SyncOverlap();

// One device's list of what changed, as ORV_SINCRONIA_SERVIDA keys it.
struct TServedList {
  std::int64_t User = 0;  // none (0 or less): nothing is served on record
  std::string_view Name;  // the list
  // What the list was asked for (the price tables, the branch); empty: all.
  std::string_view Arguments;
  // The digest of the key the caller's device brought; empty: none (the
  // user's reads share one record, said once).
  std::string_view Device;
};

// The LISTA of a list and its arguments: as written where it fits 64
// characters, else its start and a digest of the whole.
std::string ServedListKey(std::string_view AName, std::string_view AArguments);

// Where a selection of what changed since an app's date starts.
struct TChangedSince {
  // The rows stamped at it or later, to the whole second; 0 or less (every
  // row: a full read) as the app gave it.
  TDateTime Start = 0;
  // The rows written by this transaction or a later one (RDB$RECORD_VERSION)
  // count as changed too; 0: every row (nothing served on record yet, or a
  // database restored since). None where the record is not kept (a look-up,
  // the table missing): the stamps alone.
  std::optional<std::int64_t> Writer;
  // The database was restored from a backup since the device's last read:
  // Start is day 1 (31/12/1899), every row stamped comes.
  bool Restored = false;
};

// The start of the selection of the rows changed since ASince, the date an
// app gave (see above). The moment is noted and read, and what AList was
// served read and recorded, on AConnection in a transaction of its own; ACaller
// names who asked in the line a date ahead of the database's gets.
TChangedSince ChangedSinceStart(fb::Connection& AConnection, TDateTime ASince, std::string_view ACaller,
                                const std::optional<TServedList>& AList = std::nullopt);

// The conditions of one rule on both roads: a value a list returns is
// selected by every stamp it changes with.
//
// The product AProduct (an alias of PRODUTO) stamped since AStart.
std::string ProductStampSince(std::string_view AProduct, TDateTime AStart);
// The row AAlias (of any table) written by ASince's transaction or a later
// one; none without it.
std::optional<std::string> RowWrittenSince(std::string_view AAlias, const TChangedSince& ASince);
// The price row APrice (an alias of PROD_TAB) changed since ASince: its own
// stamp (LOG_EMISSAO, the price screen's) or its write (a batch update, a
// stamp set in the past).
std::string PriceRowChangedSince(std::string_view APrice, const TChangedSince& ASince);
// A promotion of AProduct that began (PROMOCAO 'SIM', from INICIO_PROMOCAO)
// or ended (the day after TERMINO_PROMOCAO) after ASince and by ANow, the
// clock of the machine that serves the read, as the stores' passes judge it
// (literals as given).
std::string PromotionTurnedBetween(std::string_view AProduct, const std::string& ASince, const std::string& ANow);
// A product's prices changed since ASince: the product's stamp, its price
// rows changed (APriceRows, a condition), or its promotion turned by the
// machine's clock now.
std::string PriceChangedSince(std::string_view AProduct, const std::string& APriceRows, const TChangedSince& ASince);

}  // namespace orv
