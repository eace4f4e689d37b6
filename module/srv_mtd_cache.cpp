#include "srv_mtd_cache.h"

#include "dao_adm_cache.h"
#include "json_bridge.h"

namespace orv {

boost::json::array smAdmCache::Countries() { return ToBoostJson(TOrvDAOAdmCache::GetInstance().GetCountries()); }
boost::json::array smAdmCache::States() { return ToBoostJson(TOrvDAOAdmCache::GetInstance().GetStates()); }
boost::json::array smAdmCache::Cities() { return ToBoostJson(TOrvDAOAdmCache::GetInstance().GetCities()); }

const remote::ClassInfo& smAdmCache::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmCache>(
      "smAdmCache", {remote::Method("Countries", &smAdmCache::Countries), remote::Method("States", &smAdmCache::States),
                     remote::Method("Cities", &smAdmCache::Cities)});
  return info;
}

}  // namespace orv
