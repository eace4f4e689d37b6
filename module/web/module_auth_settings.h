#pragma once
// The module's login secrets, deployment settings never built into the
// program: the registration pair the app uses only to register a device (a
// user name and a password of 64 lower-case hexadecimal digits each), and the
// key text of the access tokens the ERP's other programs store in
// USUARIOS_TOKEN.
//
// They live in ConfigDB/OrvServerAdmAuth.cfg beside the module, one
// "Name=Value" line each (names without regard to case, values trimmed):
//
//   RegisterUser=<64 hex>
//   RegisterPassword=<64 hex>
//   TokenKey=<the ERP's key text>
//
// The file must be readable by the web server's user only (no rights for
// group or others); a file open to others is not read. Without a usable pair
// no caller is taken for the registration pair; without a key the token route
// of the login is skipped. The values are never logged: a problem is reported
// by its kind only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "secret_text.h"

namespace orv {

using TOrvSettingsReport = std::function<void(std::string_view)>;

struct TOrvModuleAuthSettings {
  static constexpr std::string_view kFileName = "OrvServerAdmAuth.cfg";

  SecretText RegisterUser;      // both empty or both 64 lower-case hex digits
  SecretText RegisterPassword;
  SecretText TokenKey;          // empty: no token route

  // Reads the file; a missing file gives empty settings without a report.
  static TOrvModuleAuthSettings Load(const std::string& file, const TOrvSettingsReport& report);
  // ConfigDB/OrvServerAdmAuth.cfg beside the program.
  static std::string DefaultFile();

  // The process's settings (empty until set); a caller keeps its copy for its call.
  static std::shared_ptr<const TOrvModuleAuthSettings> Current();
  static void SetCurrent(TOrvModuleAuthSettings settings);

  // The caller's credentials are exactly the registration pair (compared in
  // constant time); never for an unset pair.
  bool IsRegistrationPair(std::string_view user, std::string_view password) const;
};

}  // namespace orv
