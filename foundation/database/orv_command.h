#pragma once
// The command component of the domain layer: statement lines and named
// parameters run once on a connection. An insert whose text ends in
// "returning X { into :Identity }" gives the returned key back through
// IdentitySequence.
#include <cstdint>
#include <string>
#include <vector>

#include "orv_connection.h"
#include "orv_params.h"

namespace orv {

enum class TOrvCommandKind { skUnknown, skDelete, skInsert, skUpdate };

class TOrvCommand {
 public:
  explicit TOrvCommand(TOrvConnection& connection) : conn_(connection) {}

  TOrvConnection& Connection() const { return conn_; }
  std::vector<std::string>& CommandText() { return text_; }
  TOrvParams& Params() { return params_; }
  TOrvCommandKind CommandKind() const { return kind_; }
  void SetCommandKind(TOrvCommandKind kind) { kind_ = kind; }

  // Runs the statement in the connection's transaction or, without one, in a
  // transaction of its own that commits at once. Returns the rows changed;
  // throws fb::FbError when the database refuses the statement.
  std::int64_t Execute();
  std::int64_t RowsAffected() const { return rowsAffected_; }

  // The value returned into the parameter "Identity" when the kind is insert;
  // -1 when there is no such parameter or it holds nothing.
  std::int64_t IdentitySequence() const;

 private:
  TOrvConnection& conn_;
  std::vector<std::string> text_;
  TOrvParams params_;
  TOrvCommandKind kind_ = TOrvCommandKind::skUnknown;
  std::int64_t rowsAffected_ = 0;
};

}  // namespace orv
