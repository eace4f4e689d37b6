#pragma once
// Bases of the table-write classes: one class per table with a value holder.
// Each insert, update, delete and select runs on a new connection of its own,
// each write in a transaction of its own, whatever connection the object was
// made with. Statements are written by a builder, one clause a line, values
// through the literal helpers.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db_command_base.h"
#include "orv_database.h"
#include "orv_query.h"

namespace orv {

// Writes a statement into its lines (and parameters; selects get none).
using TOrvDMLBuilder = std::function<void(std::vector<std::string>& sql, TOrvParams* params)>;
// Copies the current row of a select into a value holder.
using TOrvDMLDataSetProc = std::function<void(TOrvQuery& dataSet)>;

class TOrvDMLBase : public TOrvDatabase {
 public:
  // The connection is not used: every statement makes its own.
  explicit TOrvDMLBase(TOrvConnection* connection = nullptr);

  // The key returned by the last insert that asked for one; -1 otherwise.
  std::int64_t Sequence() const { return FSequence; }

  // From now on every statement runs on `connection`, inside the transaction
  // the caller opened there and will commit or roll back: a select sees what
  // that transaction wrote, and a refused statement gives False with its
  // reason and leaves the transaction open. Running without an open
  // transaction throws std::logic_error. The connection must outlive the object.
  void JoinTransaction(TOrvConnection& connection) { FJoined = &connection; }

 protected:
  // "update or insert" when set, else "insert".
  std::string InsertVerb() const;
  // "matching(<fields>)" when update-or-insert is set, else empty.
  std::string MatchingClause(const std::string& fields) const;
  // "returning <field> { into :Identity }": the key comes back as Sequence.
  std::string ReturningClause(const std::string& field) const;
  void SetIsUpdateOrInsert(bool value) { FIsUpdateOrInsert = value; }

  // Each runs the builder's statement on a new connection and returns whether
  // it changed a row (or, for a select, found one, handing it to dataSet).
  // Builder exceptions and connection failures reach the caller.
  bool DMLInsert(const TOrvDMLBuilder& builder);
  bool DMLUpdate(const TOrvDMLBuilder& builder);
  bool DMLDelete(const TOrvDMLBuilder& builder);
  bool DMLSelect(const TOrvDMLBuilder& builder, const TOrvDMLDataSetProc& dataSet);

  std::int64_t FSequence = -1;
  bool FIsUpdateOrInsert = false;

 private:
  bool runWrite(TOrvDBCommandType type, const TOrvDMLBuilder& builder);
  bool runJoinedWrite(TOrvDBCommandType type, const TOrvDMLBuilder& builder);
  TOrvConnection& joinedConnection() const;

  TOrvConnection* FJoined = nullptr;
};

class TOrvDMLValuesBase {
 public:
  virtual ~TOrvDMLValuesBase() = default;

 protected:
  // The first `len` characters, then trimmed at both ends.
  static std::string TruncateText(std::string_view s, std::size_t len);
};

}  // namespace orv
