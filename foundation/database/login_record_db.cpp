#include "login_record_db.h"

#include <ibase.h>

#include <chrono>
#include <exception>

#include "database_manager.h"
#include "fb_error.h"
#include "background_runner.h"
#include "lib_hash.h"

namespace orv {
namespace {

constexpr double kMillisADay = 86'400'000.0;
constexpr double kEpochDays = 25'569.0;  // 1970-01-01 in days since 1899-12-30
constexpr int kWriteTries = 3;

double Days(TLoginRecord::Millis ms) { return static_cast<double>(ms) / kMillisADay + kEpochDays; }
TLoginRecord::Millis MillisOf(double days) {
  return static_cast<TLoginRecord::Millis>((days - kEpochDays) * kMillisADay + 0.5);
}

// Printable ASCII, cut to the column.
std::string Readable(std::string_view text, std::size_t most) {
  std::string out;
  for (const char c : text.substr(0, most)) out += c >= 0x20 && c < 0x7f ? c : '?';
  return out;
}

std::unique_ptr<TOrvConnection> Connection() {
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  connection->Open();
  return connection;
}

}  // namespace

TLoginRecordDb::TLoginRecordDb(std::function<void(std::string_view)> tell, Clock clock, Post post)
    : FTell(std::move(tell)), FClock(std::move(clock)), FPost(std::move(post)) {
  if (!FPost) FPost = [](std::function<void()> task) { return BackgroundRunner::Instance().Post(std::move(task)); };
}

TLoginRecord::Millis TLoginRecordDb::Now() {
  if (FClock) return FClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool TLoginRecordDb::Off() { return Now() < FOffUntil.load(); }

bool TLoginRecordDb::Failed(const std::exception& e) {
  const auto* error = dynamic_cast<const fb::FbError*>(&e);
  if (!error || (error->kind() != fb::ErrorKind::NotFound && !error->hasCode(isc_no_priv))) {
    FOffUntil = Now() + kRestAfterFailure;  // the login that needs the database tells the rest
    return false;
  }
  FOffUntil = Now() + kLookAgainAfter;
  if (FTell && !FTold.exchange(true))
    FTell(std::string(kLoginRecordTable) + " inacessível (" + e.what() +
          "): cada processo do módulo e do serviço conta só os seus logins que falharam, e onde cada usuário "
          "entrou se perde ao reiniciar; execute service_tables.sql no banco e dê ao usuário do banco os "
          "direitos sobre a tabela");
  return false;
}

std::optional<std::vector<TLoginRecord::Millis>> TLoginRecordDb::Read(const std::vector<std::string>& keys) {
  if (keys.empty() || Off()) return std::nullopt;
  try {
    auto connection = Connection();
    auto tx = connection->Attachment().begin(fb::Access::ReadOnly);
    std::string sql = "select CHAVE, ATE from " + std::string(kLoginRecordTable) + " where CHAVE in (?";
    for (std::size_t i = 1; i < keys.size(); ++i) sql += ", ?";
    fb::Statement read(*tx, sql + ")");
    std::vector<std::string> digests;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      digests.push_back(TOrvLibHash::Sha256Hex(keys[i]));
      read.setString(i, digests.back());
    }
    std::vector<Millis> until(keys.size(), 0);
    auto rows = read.open();
    while (rows->next()) {
      const std::string digest = rows->getString(0);
      for (std::size_t i = 0; i < keys.size(); ++i)
        if (digests[i] == digest) until[i] = MillisOf(rows->getDateTime(1));
    }
    return until;
  } catch (const std::exception& e) {
    Failed(e);
    return std::nullopt;
  }
}

bool TLoginRecordDb::Write(const std::function<void(fb::Transaction&)>& write) {
  if (Off()) return false;
  try {
    auto connection = Connection();
    for (int tries = 1;; ++tries) {
      try {
        auto tx = connection->Attachment().begin();
        write(*tx);
        tx->commit();
        break;
      } catch (const fb::FbError& e) {
        // another of our writers made or moved the key meanwhile: once more over it
        const bool again = e.kind() == fb::ErrorKind::UniqueKey || e.kind() == fb::ErrorKind::LockConflict;
        if (!again || tries == kWriteTries) throw;
      }
    }
    PurgeWhenDue();
    return true;
  } catch (const std::exception& e) {
    return Failed(e);
  }
}

void TLoginRecordDb::PurgeWhenDue() {
  const Millis now = Now();
  Millis purged = FPurgedAt.load();
  if (now - purged < kPurgeEvery || !FPurgedAt.compare_exchange_strong(purged, now)) return;
  // the task holds nothing of this object: it may outlive it
  const bool taken = FPost([cutoff = Days(now)] {
    try {
      auto connection = Connection();
      auto tx = connection->Attachment().begin();
      fb::Statement purge(*tx, "delete from " + std::string(kLoginRecordTable) + " where ATE < ?");
      purge.setDateTime(0, cutoff);
      purge.execute();
      tx->commit();
    } catch (const std::exception&) {
      // another process's purge under way, or the database away: the next one takes what is left
    }
  });
  if (!taken) FPurgedAt = purged;  // the runner full: the next write hands it again
}

bool TLoginRecordDb::Hold(const TKey& key, Millis until) {
  return Write([&](fb::Transaction& tx) {
    fb::Statement hold(tx, "update or insert into " + std::string(kLoginRecordTable) +
                               " (CHAVE, NOME, LUGAR, ATE) values (?, ?, ?, ?) matching (CHAVE)");
    hold.setString(0, TOrvLibHash::Sha256Hex(key.key));
    hold.setString(1, Readable(key.name, 60));
    hold.setString(2, Readable(key.place, 60));
    hold.setDateTime(3, Days(until));
    hold.execute();
  });
}

bool TLoginRecordDb::HoldDevice(const TKey& key, Millis until, int most) {
  return Write([&](fb::Transaction& tx) {
    const std::string name = Readable(key.name, 60);
    fb::Statement hold(tx, "update or insert into " + std::string(kLoginRecordTable) +
                               " (CHAVE, NOME, LUGAR, ATE) values (?, ?, ?, ?) matching (CHAVE)");
    hold.setString(0, TOrvLibHash::Sha256Hex(key.key));
    hold.setString(1, name);
    hold.setString(2, Readable(key.place, 60));
    hold.setDateTime(3, Days(until));
    hold.execute();
    // the name's other devices beyond the newest `most` go
    const std::string table(kLoginRecordTable), device = "'" + std::string(kDevicePlace) + "'";
    fb::Statement drop(tx, "delete from " + table + " L where L.NOME = ? and L.LUGAR starting with " + device +
                               " and L.CHAVE not in (select first (?) D.CHAVE from " + table +
                               " D where D.NOME = ? and D.LUGAR starting with " + device +
                               " order by D.ATE desc, D.CHAVE)");
    drop.setString(0, name);
    drop.setInt(1, most);
    drop.setString(2, name);
    drop.execute();
  });
}

void TLoginRecordDb::Extend(const TKey& key, Millis now, Millis wait, Millis most) {
  Write([&](fb::Transaction& tx) {
    const std::string digest = TOrvLibHash::Sha256Hex(key.key);
    fb::Statement extend(tx, "merge into " + std::string(kLoginRecordTable) +
                                 " L using RDB$DATABASE on L.CHAVE = ? "
                                 "when matched then update set L.ATE = "
                                 "minvalue(dateadd(? millisecond to maxvalue(L.ATE, ?)), ?) "
                                 "when not matched then insert (CHAVE, NOME, LUGAR, ATE) values (?, ?, null, ?)");
    extend.setString(0, digest);
    extend.setInt(1, wait);
    extend.setDateTime(2, Days(now));
    extend.setDateTime(3, Days(now + most));
    extend.setString(4, digest);
    extend.setString(5, Readable(key.name, 60));
    extend.setDateTime(6, Days(now + wait));
    extend.execute();
  });
}

}  // namespace orv
