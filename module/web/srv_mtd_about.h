#pragma once
// smAbout: the product information of the app's about screen; no database.
#include <boost/json/object.hpp>

#include <string_view>

#include "srv_mtd_base.h"

namespace orv {

// The maker's data the about screen shows; the fixed page's title is kCompany.
struct TOrvMakerInfo {
  static constexpr std::string_view kAppName = "Orvane ADM";
  static constexpr std::string_view kCompany = "Orvane Sistemas";
  static constexpr std::string_view kEmail = "suporte@orvane.com.br";
  static constexpr std::string_view kSite = "https://www.orvane.com.br";
  static constexpr std::string_view kPhone = "55 11 3456-7890";
};

class smAbout : public TOrvSrvMtdInvocation {
 public:
  // {"version":"1.6","appName",...,"phone"}
  boost::json::object App();

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
