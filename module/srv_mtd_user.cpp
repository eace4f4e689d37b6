/*
 * Answers the calls about the user through a login data-access object made for each call. User and
 * UserPermiss take the id from the session and not from the caller, while updateRegister works
 * from the posted object alone.
 */
#include "srv_mtd_user.h"

#include "dao_adm_user_login.h"
#include "json_bridge.h"
#include "srv_mtd_about.h"

namespace orv {

boost::json::object smAdmUser::User() {
  TOrvDAOAdmUserLogin login;
  return ToBoostJson(login.User(UserID()));
}

boost::json::array smAdmUser::UserPermiss() {
  TOrvDAOAdmUserLogin login;
  return ToBoostJson(login.Permiss(UserID()));
}

std::string smAdmUser::Test() { return std::string(TOrvMakerInfo::kCompany); }

boost::json::object smAdmUser::updateRegister(boost::json::object Value) {
  TOrvDAOAdmUserLogin login;
  // Success carries an empty message; on failure the reason is read from the same object that
  // refused the registration.
  if (login.RegisterUser(FromBoostJson(Value))) return ResultMessage(true, "");
  return ResultMessage(false, login.MessageResult());
}

const remote::ClassInfo& smAdmUser::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmUser>(
      "smAdmUser", {remote::Method("User", &smAdmUser::User), remote::Method("UserPermiss", &smAdmUser::UserPermiss),
                    remote::Method("Test", &smAdmUser::Test),
                    remote::Method("updateRegister", &smAdmUser::updateRegister)});
  return info;
}

}  // namespace orv
