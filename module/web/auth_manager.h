#pragma once
// Who a REST caller is and whether the call may run, decided from the path
// and the headers before any body is read.
//
// Authentication (HTTP Basic credentials, when the call opens its session):
// - both blank: valid, the role "NoAuth" (every call is then refused);
// - one blank: refused;
// - exactly the registration pair of the settings: valid, "registerUser"
//   true, no user (only "smAdmUser.updateRegister" may then run);
// - otherwise the login (token, then password): valid with "userID" and
//   "registerUser" false when it succeeds.
// Failed logins are slowed by the rule of TLoginAttempt (failed_logins.h): a
// login it holds back is refused as a wrong password is, without being looked
// at; the one table of the whole server (SharedTable), with the login record
// the service shares. A caller's device key (the X-Orv-Device header) is its
// place as an address is; a login that succeeds with one the name does not
// know leaves a new key in the session's data (kDeviceKeyData) for the answer.
//
// Authorisation, in order: a registered webhook class (exact name; none
// yet) runs; a "NoAuth" caller, a method the module does not have, and a
// registration-pair caller calling anything but the device registration are
// refused with "Acesso Negado"; then the class's permission rule and the
// method's, the class's first, each must be granted ("Sim" in the user's rule
// row), else "Acesso Restrito. Permissão: <rule>". Refusals are status 401
// with the text as reason phrase and body.
#include <optional>
#include <string>
#include <string_view>

#include "failed_logins.h"
#include "remote_server.h"
#include "remote_session.h"

namespace orv {

class TOrvAuthManager {
 public:
  static constexpr std::string_view kAccessDenied = "Acesso Negado";
  static constexpr std::string_view kAuthenticationFailed = "Usuário ou senha inválidos";
  static constexpr const char* kDeviceKeyData = "deviceKey";

  // Failures of the database or the settings behind a decision go to `report`
  // (never a credential); the decision is then a refusal, but for the
  // database out of reach, which is thrown on (fb::FbError) for the server
  // to answer as such, and counts as no failed login.
  // The failed logins are kept in `failed` on `clock` (a test's own; the
  // process's table on the monotonic clock by default) and in `record` (none:
  // the table alone).
  explicit TOrvAuthManager(remote::ErrorSink report, TFailedLogins* failed = nullptr,
                           std::function<TFailedLogins::Millis()> clock = TFailedLogins::Now,
                           TLoginRecord* record = nullptr)
      : FReport(std::move(report)),
        FFailed(failed ? failed : &SharedTable()),
        FClock(std::move(clock)),
        FRecord(record) {}

  // The failed logins of the process, which the web server's parent puts in
  // memory its children share.
  static TFailedLogins& SharedTable();

  // DSAuthenticationManagerUserAuthenticate: nothing when the caller is valid
  // (the session then holds what was learnt), else the refusal text.
  std::optional<std::string> UserAuthenticate(const remote::Credentials& credentials, remote::Session& session) const;
  // DSAuthenticationManagerUserAuthorize: nothing when the call may run, else the refusal.
  std::optional<std::string> UserAuthorize(remote::Session& session, std::string_view className,
                                           std::string_view methodName) const;

  // The webhook classes that run without credentials, matched exactly; none yet.
  static bool IsWebhookClass(std::string_view className);

 private:
  void Report(std::string_view text) const;

  remote::ErrorSink FReport;
  TFailedLogins* FFailed;
  std::function<TFailedLogins::Millis()> FClock;
  TLoginRecord* FRecord;
};

}  // namespace orv
