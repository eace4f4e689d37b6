/*
 * Decides who a REST caller is and then whether his call may run; both steps return nothing for
 * yes and a text for no. UserAuthenticate leaves its finding in the session: the role "NoAuth",
 * the registration mark, or the user id with that mark off. UserAuthorize bases its decision on
 * these entries, so it has to come second and on the same session.
 */
#include "auth_manager.h"

#include <array>
#include <exception>
#include <memory>

#include "dao_adm_user_login.h"
#include "module_auth_settings.h"
#include "sql_text.h"
#include "srv_mtd_table.h"
#include "ssn_user_session.h"
#include "text_utils.h"

namespace orv {
namespace {

constexpr const char* kRole = "role";
constexpr const char* kNoAuth = "NoAuth";
constexpr std::string_view kRegisterAlias = "smAdmUser.updateRegister";
constexpr std::string_view kRestricted = "Acesso Restrito.";

// Exact class names of the webhook classes the module publishes.
constexpr std::array<std::string_view, 0> kWebhookClasses{};

// An empty rule id gives the bare "Acesso Restrito."; the id "R7" gives "Acesso Restrito.
// Permissão: R7".
std::string RestrictedMessage(const std::string& ruleID) {
  std::string text(kRestricted);
  if (!ruleID.empty()) text += " Permissão: " + ruleID;
  return text;
}

}  // namespace

TFailedLogins& TOrvAuthManager::SharedTable() {
  static auto* table = new TFailedLogins();  // lives as long as the process: children keep using it to the end
  return *table;
}

bool TOrvAuthManager::IsWebhookClass(std::string_view className) {
  // With an array of size 0 the loop body does not run and the answer is false. Adding a name also
  // means raising the size in the array's type.
  for (const auto name : kWebhookClasses)
    if (name == className) return true;
  return false;
}

void TOrvAuthManager::Report(std::string_view text) const {
  if (!FReport) return;
  // Whatever the sink throws is swallowed, so a failure to report cannot replace the decision
  // being made.
  try {
    FReport(text);
  } catch (...) {
  }
}

std::optional<std::string> TOrvAuthManager::UserAuthenticate(const remote::Credentials& credentials,
                                                             remote::Session& session) const {
  // Trimming serves the blank test only; the login below gets user and password as they were sent.
  const bool userBlank = TrimText(credentials.user).empty();
  const bool passwordBlank = TrimText(credentials.password).empty();
  if (userBlank && passwordBlank) {
    session.PutData(kRole, kNoAuth);
    return std::nullopt;
  }
  if (userBlank || passwordBlank) return std::string(kAuthenticationFailed);
  TLoginAttempt attempt(*FFailed, FRecord, credentials.user, credentials.address, credentials.device, FClock(),
                        TLoginAttempt::Pause);
  // Asked before the registration pair and the password are looked at, so a held-back attempt
  // reaches neither. It answers the same text as a wrong password.
  if (!attempt.Admitted()) return std::string(kAuthenticationFailed);
  if (TOrvModuleAuthSettings::Current()->IsRegistrationPair(credentials.user, credentials.password)) {
    TOrvSsnUserSession::SaveRegisterUser(session, true);
    return std::nullopt;
  }
  try {
    TOrvDAOAdmUserLogin login;
    std::int64_t userID = -1;
    if (!login.Login(credentials.user, credentials.password, userID)) {
      attempt.Failed();
      return std::string(kAuthenticationFailed);
    }
    // A new key goes to two entries: kDeviceKeyData for the answer, and kSessionDevice for later
    // calls that ask for the device. An empty key leaves both untouched.
    if (const std::string device = attempt.Succeeded(); !device.empty()) {
      session.PutData(kDeviceKeyData, device);
      session.PutData(remote::kSessionDevice, device);  // the device is known by its new key from now on
    }
    TOrvSsnUserSession::SaveUserID(session, userID);
    TOrvSsnUserSession::SaveRegisterUser(session, false);
    return std::nullopt;
  } catch (const std::exception& e) {
    Report(std::string("Autenticação não concluída: ") + e.what());
  }
  return std::string(kAuthenticationFailed);
}

std::optional<std::string> TOrvAuthManager::UserAuthorize(remote::Session& session, std::string_view className,
                                                          std::string_view methodName) const {
  if (IsWebhookClass(className)) return std::nullopt;
  const TOrvSrvMtdDef* method = FindServerMethod(className, methodName);
  // A session without any role compares unequal to "NoAuth" and passes this test; only the
  // explicit role is refused.
  bool valid = method != nullptr && session.GetData(kRole) != std::optional<std::string>(kNoAuth);
  // The test of valid comes first because method may be null, and only a valid one may be
  // dereferenced for its alias.
  if (valid && TOrvSsnUserSession::IsUserRegistred(session) && MethodAlias(*method) != kRegisterAlias) valid = false;
  if (!valid) return std::string(kAccessDenied);

  const auto rules = RulesOf(*method);
  // A method without rules runs for any caller who got this far.
  if (rules.empty()) return std::nullopt;
  std::string ruleID;
  try {
    TOrvDAOAdmUserLogin login;
    const std::string user = std::to_string(TOrvSsnUserSession::GetUserID(session));
    for (const auto& rule : rules) {
      ruleID = rule.ID();
      // The lookup key joins user and rule: user 12 and rule "R7" give "12-R7". Every rule must be
      // granted, and the first one that is not ends the loop and is named in the refusal.
      if (!login.PermissByID(user + "-" + rule.ID(), static_cast<std::int16_t>(rule.Kind()))) {
        return RestrictedMessage(ruleID);
      }
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    Report(std::string("Autorização não concluída: ") + e.what());
  }
  return RestrictedMessage(ruleID);
}

}  // namespace orv
