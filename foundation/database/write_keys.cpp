#include "write_keys.h"

#include <ibase.h>

#include <atomic>
#include <vector>

#include "fb_error.h"
#include "warning_log.h"

namespace orv {
namespace {

std::atomic<bool> g_missingReported{false};

// A database without the table, or a user who may not write it.
bool Unusable(const fb::FbError& error) {
  return error.kind() == fb::ErrorKind::NotFound || error.hasCode(isc_no_priv);
}

}  // namespace

bool HoldWriteKey(fb::Transaction& tx, std::string_view key) {
  const std::string table(kWriteKeysTable);
  try {
    // A row left by hand is taken over; a key another transaction wrote is waited for.
    fb::Statement hold(tx, "update or insert into " + table + " (CHAVE) values (?) matching (CHAVE)");
    hold.setString(0, key);
    hold.execute();
  } catch (const fb::FbError& error) {
    if (Unusable(error)) {
      if (!g_missingReported.exchange(true))
        LogWarning(table + " inacessível (" + error.what() +
                   "): as gravações de um mesmo cliente novo ou pedido do app esperam umas pelas outras no país "
                   "23 ou no vendedor, como antes; execute service_tables.sql no banco");
      return false;
    }
    // The key is still another of our writes': it met that writer.
    if (error.kind() == fb::ErrorKind::UniqueKey) {
      std::vector<std::intptr_t> codes{isc_lock_conflict};
      codes.insert(codes.end(), error.codes().begin(), error.codes().end());
      throw EWriteKeyHeld(error.what(), std::move(codes), error.sqlCode(), fb::ErrorKind::LockConflict);
    }
    if (error.kind() == fb::ErrorKind::LockConflict)
      throw EWriteKeyHeld(error.what(), error.codes(), error.sqlCode(), fb::ErrorKind::LockConflict);
    throw;
  }
  fb::Statement release(tx, "delete from " + table + " where CHAVE = ?");
  release.setString(0, key);
  release.execute();
  return true;
}

bool IsWriteKeyHeld(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const EWriteKeyHeld&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string WriteKeyRow(std::string_view key) { return std::string(kWriteKeysTable) + " " + std::string(key); }

}  // namespace orv
