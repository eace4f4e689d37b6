/*
 * Runs the statements of the table-write classes, either on a fresh connection or on the one given
 * to JoinTransaction. A write on its own connection is started, executed and committed here; a
 * joined write leaves commit and rollback to the caller. In both cases the outcome is copied from
 * the command or query object into this one before that local object goes away.
 */
#include "dml_base.h"

#include <stdexcept>

#include "database_manager.h"
#include "db_query_base.h"
#include "sql_text.h"
#include "codepage.h"

namespace orv {

TOrvDMLBase::TOrvDMLBase(TOrvConnection* /*connection*/) {}

std::string TOrvDMLBase::InsertVerb() const { return FIsUpdateOrInsert ? "update or insert" : "insert"; }

std::string TOrvDMLBase::MatchingClause(const std::string& fields) const {
  // Without the flag this is an empty string, which callers may still add as a blank line of the
  // statement.
  return FIsUpdateOrInsert ? "matching(" + CheckSqlNameList(fields) + ")" : std::string();
}

std::string TOrvDMLBase::ReturningClause(const std::string& field) const {
  return "returning " + CheckSqlName(field) + " { into :Identity }";
}

// Call only when FJoined is set; the check runs at each statement, since the caller may have ended
// the transaction since the last one.
TOrvConnection& TOrvDMLBase::joinedConnection() const {
  if (!FJoined->InTransaction()) throw std::logic_error("table write joined to a connection without a transaction");
  return *FJoined;
}

bool TOrvDMLBase::runJoinedWrite(TOrvDBCommandType type, const TOrvDMLBuilder& builder) {
  TOrvDBCommandBase cmd(joinedConnection());
  cmd.SetCommandType(type);
  builder(cmd.SQL(), &cmd.Params());
  const bool result = cmd.ExecuteCmd();
  TakeResult(cmd);
  if (type == TOrvDBCommandType::ctInsert) FSequence = cmd.Sequence();
  return result;
}

bool TOrvDMLBase::runWrite(TOrvDBCommandType type, const TOrvDMLBuilder& builder) {
  // Message and key are cleared first, so a builder that throws cannot leave those of an earlier
  // write behind.
  SetMessageResult("");
  if (type == TOrvDBCommandType::ctInsert) FSequence = -1;
  if (FJoined) return runJoinedWrite(type, builder);
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  TOrvDBCommandBase cmd(*conn);
  conn->StartTransaction();
  cmd.SetCommandType(type);
  builder(cmd.SQL(), &cmd.Params());
  bool result = false;
  try {
    result = cmd.ExecuteCmd();
    // Commit follows a refused statement too, as ExecuteCmd reports that by returning False rather
    // than by throwing.
    conn->Commit();
  } catch (...) {
    // the commit failed: nothing was written, whatever the command said
    try {
      conn->Rollback();
    } catch (...) {
    }
    result = false;
    // The command may already hold a success text and a new key; both are dropped so that
    // TakeResult and Sequence don't report a row that was never committed.
    cmd.SetMessageResult("");
    cmd.SetSequence(-1);
    try {
      throw;
    } catch (const std::exception& e) {
      SaveErrorLog(e.what());
    } catch (...) {
    }
  }
  TakeResult(cmd);
  if (type == TOrvDBCommandType::ctInsert) FSequence = cmd.Sequence();
  return result;
}

bool TOrvDMLBase::DMLInsert(const TOrvDMLBuilder& builder) { return runWrite(TOrvDBCommandType::ctInsert, builder); }
bool TOrvDMLBase::DMLUpdate(const TOrvDMLBuilder& builder) { return runWrite(TOrvDBCommandType::ctUpdate, builder); }
bool TOrvDMLBase::DMLDelete(const TOrvDMLBuilder& builder) { return runWrite(TOrvDBCommandType::ctDelete, builder); }

bool TOrvDMLBase::DMLSelect(const TOrvDMLBuilder& builder, const TOrvDMLDataSetProc& dataSet) {
  // Declared before the query so that it is destroyed after it: the query only borrows the
  // connection.
  std::unique_ptr<TOrvConnection> own;
  if (!FJoined) own = TOrvDatabaseManager::NewConnectionMain();
  auto query = TOrvDBQueryBase::Create(FJoined ? joinedConnection() : *own);
  query->SQL().clear();
  builder(query->SQL(), nullptr);
  // The plain base class has an empty BuildSQL, so Open runs the lines the builder has just
  // written.
  const bool result = query->Open([&] { dataSet(query->DataSet()); });
  TakeResult(*query);  // the database's own text with it, not only the kind's
  return result;
}

std::string TOrvDMLValuesBase::TruncateText(std::string_view s, std::size_t len) {
  return TrimText(text::utf8Left(s, len));
}

}  // namespace orv
