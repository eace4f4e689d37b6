#pragma once
// Writers of one thing at once (a new customer's document, one order of an
// app sent twice), in any process on the database, take turns on a row of the
// service's own table ORV_GRAVACOES_EM_CURSO keyed by that thing, and on
// nothing else: writers of different things never wait for each other.
//
// The row is written and deleted again in the writer's transaction, so the
// table stays empty; what stays until that transaction ends is its key, which
// another transaction writing the same key waits for (its lock time-out) and
// then goes on, or, without waiting, fails with a lock conflict
// (IsLockConflict), as on any row another transaction holds.
//
// Only our own processes write the table: a key met held is one of our
// writes, about to end, never an ERP screen left open. Its conflict is an
// EWriteKeyHeld, which TLockAttempts runs again within the write's own
// deadline without taking a place of the held-row share (held_row_share.h).
#include <exception>
#include <string>
#include <string_view>

#include "fb_connection.h"

namespace orv {

inline constexpr std::string_view kWriteKeysTable = "ORV_GRAVACOES_EM_CURSO";

// The lock conflict of a key another of our writes holds.
class EWriteKeyHeld : public fb::FbError {
 public:
  using fb::FbError::FbError;
};

// Whether `failure` is an EWriteKeyHeld.
bool IsWriteKeyHeld(std::exception_ptr failure);

// Holds `key` in `tx` until it ends. False, holding nothing, on a database
// without the table or a user who may not write it (logged once in the
// process, with what to do): the caller takes turns on another row.
bool HoldWriteKey(fb::Transaction& tx, std::string_view key);

// The row of a key, as a lock warning names it ("ORV_GRAVACOES_EM_CURSO CLIENTE 123.456.789-09").
std::string WriteKeyRow(std::string_view key);

}  // namespace orv
