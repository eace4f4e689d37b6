/*
 * Moves user accounts between the model and the USERS row through short-lived values and
 * table-write objects made per call. The password field changes meaning on the way: clear text
 * going into an insert, the stored hash on an update and after a select, so a loaded model can be
 * saved again unchanged.
 */
#include "dao_users.h"

#include <stdexcept>

#include "database_manager.h"
#include "lib_hash.h"
#include "text_utils.h"

namespace orv {

TOrvDAOUsers::TOrvDAOUsers()
    : FValue(std::make_unique<TOrvDMLUsersValues>()), FDml(std::make_unique<TOrvDMLUsers>()) {
  ConnectionUsers();
}

TOrvDAOUsers::~TOrvDAOUsers() = default;

bool TOrvDAOUsers::Save(const TOrvModelUser& Value) {
  TOrvDMLUsersValues values;
  values.SetUSR_ID(Value.Id);
  values.SetUSR_NAME(UpperCase(Value.Name));
  // Set before the password, whose hash takes the upper-cased login read back from values.
  values.SetUSR_LOGIN(UpperCase(Value.Login));
  // Id 0 counts as existing: -1 inserts, 0 and 7 update.
  const bool isNew = Value.Id < 0;
  // every insert stores the hash, whatever the negative id
  values.SetUSR_PWS(isNew ? TOrvLibHash::UserPws(values.USR_LOGIN(), Value.Pws.Reveal()) : Value.Pws.Reveal());
  values.SetUSR_ACTIVE(Value.Active);
  TOrvDMLUsers dml;
  const bool result = isNew ? dml.Insert(values, false) : dml.Update(values);
  if (!result) SetMessageResult(dml.MessageResult());
  return result;
}

bool TOrvDAOUsers::Select(TOrvModelUser& Value) {
  if (Value.Id <= 0) return false;
  TOrvDMLUsersValues values;
  values.SetUSR_ID(Value.Id);
  TOrvDMLUsers dml;
  // Returning before the setters leaves the caller's model untouched.
  if (!dml.Select(values)) return false;
  Value.SetName(values.USR_NAME());
  Value.SetLogin(values.USR_LOGIN());
  Value.SetPws(values.USR_PWS());
  Value.SetActive(values.USR_ACTIVE());
  return true;
}

void TOrvDAOUsers::SetUserDefault() {
  const auto manager = TDmdManagerConn::Instance();
  if (!manager) throw std::runtime_error("the connection manager has not been created");
  TOrvModelUser user;
  user.SetId(1);
  user.SetName("ADMIN");
  user.SetLogin("ADMIN");
  user.SetPws(manager->DefaultAdminPassword());
  user.SetActive(true);
  TOrvDAOUsers dao;
  if (!dao.Select(user)) {
    // With id 1 kept, Save would update and store the clear password as if hashed.
    user.SetId(-1);
    dao.Save(user);
  }
  user.Clear();  // the clear password goes no further
}

}  // namespace orv
