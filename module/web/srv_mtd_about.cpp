#include "srv_mtd_about.h"

#include <boost/json/parse.hpp>

#include "model_about.h"

namespace orv {

boost::json::object smAbout::App() {
  TOrvModelAbout about;
  about.SetVersion("1.6");
  about.SetAppName(std::string(TOrvMakerInfo::kAppName));
  about.SetCompany(std::string(TOrvMakerInfo::kCompany));
  about.SetPhone(std::string(TOrvMakerInfo::kPhone));
  about.SetSite(std::string(TOrvMakerInfo::kSite));
  about.SetEmail(std::string(TOrvMakerInfo::kEmail));
  return boost::json::parse(about.ToJSON()).as_object();
}

const remote::ClassInfo& smAbout::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAbout>("smAbout", {remote::Method("App", &smAbout::App)});
  return info;
}

}  // namespace orv
