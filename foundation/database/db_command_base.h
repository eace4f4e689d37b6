#pragma once
// One command on a borrowed connection, for the single statements of the
// data-access objects and the writes of the table-write classes.
#include <cstdint>
#include <string>
#include <vector>

#include "orv_command.h"
#include "orv_database.h"

namespace orv {

enum class TOrvDBCommandType { ctUnknown, ctDelete, ctInsert, ctUpdate, ctUpdateInsert };

class TOrvDBCommandBase : public TOrvDatabase {
 public:
  explicit TOrvDBCommandBase(TOrvConnection& connection);

  std::vector<std::string>& SQL() { return FCmd.CommandText(); }
  TOrvParams& Params() { return FCmd.Params(); }

  TOrvDBCommandType CommandType() const { return FCommandType; }
  void SetCommandType(TOrvDBCommandType value);
  // The key returned by the last insert; -1 when none.
  std::int64_t Sequence() const { return FSequence; }
  void SetSequence(std::int64_t value) { FSequence = value; }

  // Runs the command once; True when it changed at least one row, with the
  // success text of its kind in MessageResult. A statement the database
  // refuses gives False with its translated reason in MessageResult and its
  // text in the "LogDB_" file.
  bool ExecuteCmd();
  // Whether the last ExecuteCmd failed (refused, or not run at all), as
  // opposed to running and changing no row.
  bool Refused() const { return FRefused; }

 protected:
  virtual void BeforeExecute() {}

 private:
  TOrvCommand FCmd;
  TOrvDBCommandType FCommandType = TOrvDBCommandType::ctUnknown;
  std::int64_t FSequence = -1;
  bool FRefused = false;
};

}  // namespace orv
