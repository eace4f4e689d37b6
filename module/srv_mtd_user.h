#pragma once
// smAdmUser: the logged-in user's rights, the device registration and a
// probe of the service.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <string>

#include "srv_mtd_base.h"

namespace orv {

class smAdmUser : public TOrvSrvMtdInvocation {
 public:
  // The current-user document of the session's user.
  boost::json::object User();
  // The rights of the session's user ([{"isBlocked":...}, ...]).
  boost::json::array UserPermiss();
  // The maker's company name.
  std::string Test();
  // Registers the app's device (POST smAdmUser/Register): a message response,
  // "success" false with the reason as its only message.
  boost::json::object updateRegister(boost::json::object Value);

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
