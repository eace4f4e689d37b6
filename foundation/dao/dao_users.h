#pragma once
// Data-access object of USERS, the system's own accounts. A new user is
// stored with the hash of his password, never the password itself.
#include <memory>

#include "dao_base.h"
#include "dml_users.h"
#include "model_user.h"

namespace orv {

class TOrvDAOUsers : public TOrvDAOBase {
 public:
  TOrvDAOUsers();
  ~TOrvDAOUsers() override;

  // A negative Id inserts (name and login upper-cased, the password hashed;
  // the new key is not copied back into the model); any other Id updates every
  // column, taking Pws as the stored hash. On failure MessageResult holds the
  // write's message.
  bool Save(const TOrvModelUser& Value);
  // Name, login, hash and active flag of the user Value.Id; False without a
  // statement for an Id of 0 or less, False for a user not found.
  bool Select(TOrvModelUser& Value);

  // Makes sure the default administrator exists (USERS id 1, "ADMIN"); a new
  // one gets the connection module's DefaultAdminPassword, stored only as its
  // hash. Whether the save worked is not looked at; nothing at start calls it.
  static void SetUserDefault();

 private:
  std::unique_ptr<TOrvDMLUsersValues> FValue;
  std::unique_ptr<TOrvDMLUsers> FDml;
};

}  // namespace orv
