#pragma once
// The login of the apps' users and what hangs on it: the check of the
// credentials (by access token or by password), the user's rights, one right
// of one rule, and the registration of the device the app runs on.
//
// Login names, passwords and tokens reach the statements only through the
// literal helpers, and never a message or a log line.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dao_base.h"
#include "json_value.h"
#include "model_user_current.h"

namespace orv {

class TOrvDAOAdmUserLogin : public TOrvDAOBase {
 public:
  // True with the user's id: by the access token of "<LOGIN>:<password>"
  // (a sales-app user), else by the password digest the client sends (the
  // lower-case hex SHA-256 of the upper-cased password) against the stored
  // password of the unblocked user. False with AUserID -1 and the reason in
  // MessageResult. The token route needs the module's token key. The
  // database out of reach is thrown (fb::FbError), never answered False.
  bool Login(std::string_view ALogin, std::string_view APws, std::int64_t& AUserID);

  // Registers the device of the request {"userToken", "os", "id", "host",
  // "imei", "number", "model", "token"}; False with the reason in MessageResult.
  bool RegisterUser(const json::Object& Value);

  // [{"isBlocked": B}, {"ID", "enabled", then the granted rights}...]; B is
  // true when the user has no rule rows (blocked, absent or without rights).
  json::Array Permiss(std::int64_t UserID);

  // Whether the right of the kind (0 to 9) is "Sim" in the rule row of that
  // key ("<user>-<rule>"). A kind outside 0 to 9 is False without a statement;
  // a failed query is False, but for the database out of reach, which is
  // thrown (fb::FbError).
  bool PermissByID(const std::string& APermissID, std::int16_t APermissType);

  // The current-user document of the user, owned by the caller. A query that
  // fails leaves its part empty; nothing is reported.
  std::unique_ptr<TOrvModelUserCurrent> UserCurrent(std::int64_t UserID);
  // The same as a JSON object.
  json::Object User(std::int64_t UserID);
};

}  // namespace orv
