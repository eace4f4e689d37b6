/*
 * Sorts a Firebird failure by the gds codes of its status vector, so that callers can act on an
 * ErrorKind and not on single codes. classifyCodes gives the kind, FbError carries it beside the
 * codes, and UnavailableText reads it back to decide whether a failure gets the
 * database-unavailable text.
 */
#include "fb_error.h"

#include <algorithm>
#include <ibase.h>

#include "fb_unavailable.h"

namespace orv::fb {

const char* errorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::UniqueKey: return "unique key";
    case ErrorKind::ForeignKey: return "foreign key";
    case ErrorKind::Check: return "check";
    case ErrorKind::NotNull: return "not null";
    case ErrorKind::LockConflict: return "lock conflict";
    case ErrorKind::NotFound: return "object not found";
    case ErrorKind::Connection: return "connection";
    case ErrorKind::Other: return "other";
  }
  return "other";
}

bool FbError::hasCode(std::intptr_t code) const {
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

ErrorKind classifyCodes(const std::vector<std::intptr_t>& codes) {
  // The tests run in a fixed order and the first match wins, wherever the code stands in the
  // vector: one holding both isc_foreign_key and isc_deadlock is ForeignKey. An empty vector falls
  // through to Other.
  auto has = [&](std::intptr_t c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
  if (has(isc_unique_key_violation) || has(isc_no_dup)) return ErrorKind::UniqueKey;
  if (has(isc_foreign_key)) return ErrorKind::ForeignKey;
  if (has(isc_check_constraint)) return ErrorKind::Check;
  if (has(isc_not_valid_for) || has(isc_not_valid)) return ErrorKind::NotNull;
  if (has(isc_lock_conflict) || has(isc_deadlock) || has(isc_update_conflict) || has(isc_lock_timeout))
    return ErrorKind::LockConflict;
  if (has(isc_dsql_relation_err) || has(isc_dsql_field_err) || has(isc_dsql_procedure_err) ||
      has(isc_dsql_function_err) || has(isc_dsql_command_err))
    return ErrorKind::NotFound;
  if (has(isc_io_error) || has(isc_unavailable) || has(isc_network_error) || has(isc_net_connect_err) ||
      has(isc_net_lookup_err) || has(isc_login) || has(isc_bad_db_format) || has(isc_conn_lost) ||
      has(isc_shutdown) || has(isc_att_shutdown) || has(isc_network_error) || has(isc_net_read_err) ||
      has(isc_net_write_err) || has(isc_bad_db_handle))
    return ErrorKind::Connection;
  return ErrorKind::Other;
}

std::optional<std::string> UnavailableText(const std::exception& failure) {
  // The pointer form of the cast gives null for other exceptions instead of throwing, so they end
  // in nullopt, as does an FbError of another kind.
  const auto* error = dynamic_cast<const FbError*>(&failure);
  if (!error || error->kind() != ErrorKind::Connection) return std::nullopt;
  return std::string(kDatabaseUnavailable);
}

}  // namespace orv::fb
