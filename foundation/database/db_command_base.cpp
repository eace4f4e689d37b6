/*
 * Runs a command and turns its outcome into a yes or no with a message for the user.
 * SetCommandType sets the kind on FCmd, and ExecuteCmd reads it back to choose the success
 * message, so the type has to be set before the run.
 */
#include "db_command_base.h"

namespace orv {

TOrvDBCommandBase::TOrvDBCommandBase(TOrvConnection& connection) : FCmd(connection) {}

void TOrvDBCommandBase::SetCommandType(TOrvDBCommandType value) {
  FCommandType = value;
  switch (value) {
    case TOrvDBCommandType::ctDelete: FCmd.SetCommandKind(TOrvCommandKind::skDelete); break;
    case TOrvDBCommandType::ctInsert: FCmd.SetCommandKind(TOrvCommandKind::skInsert); break;
    case TOrvDBCommandType::ctUpdate:
    case TOrvDBCommandType::ctUpdateInsert: FCmd.SetCommandKind(TOrvCommandKind::skUpdate); break;
    case TOrvDBCommandType::ctUnknown: FCmd.SetCommandKind(TOrvCommandKind::skUnknown); break;
  }
}

bool TOrvDBCommandBase::ExecuteCmd() {
  bool ok = false;
  // Cleared at the start so that the flag speaks of this run alone.
  FRefused = false;
  try {
    BeforeExecute();
    try {
      FCmd.Execute();
    } catch (...) {
      // a refused statement gives False with the database's reason, translated
      FRefused = true;
      HandleException(std::current_exception());
    }
    FSequence = FCmd.IdentitySequence();
    // A statement that ran but touched no row gives false with FRefused still false, which sets it
    // apart from a refusal.
    ok = FCmd.RowsAffected() > 0;
    if (ok) {
      switch (FCmd.CommandKind()) {
        case TOrvCommandKind::skDelete: SetMessageResult("Registro Excluido com Sucesso!"); break;
        case TOrvCommandKind::skInsert: SetMessageResult("Registro Inserido com Sucesso!"); break;
        case TOrvCommandKind::skUpdate: SetMessageResult("Registro Atualizado com Sucesso!"); break;
        default: break;
      }
    }
  } catch (...) {
    // Also reached when BeforeExecute throws, in which case the statement was never sent.
    ok = false;
    FRefused = true;
    HandleException(std::current_exception());
  }
  return ok;
}

}  // namespace orv
