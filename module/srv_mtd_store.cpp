/*
 * Answers the branch calls from a data-access object made for each call. Companies depends on the
 * session's user, while DocBasMail and Logo select by the branch id they are given.
 */
#include "srv_mtd_store.h"

#include "dao_adm_stores.h"
#include "json_bridge.h"

namespace orv {

boost::json::array smAdmStore::Companies() {
  TOrvDAOAdmStores stores;
  // Companies takes no argument, so the user must be on the object before it is called.
  stores.SetUserCurrentID(UserID());
  return ToBoostJson(stores.Companies());
}

boost::json::object smAdmStore::DocBasMail(std::int32_t AStoreID) {
  TOrvDAOAdmStores stores;
  return ResultData(stores.GetDocBasMailB64(AStoreID, 1));
}

boost::json::object smAdmStore::Logo(std::int32_t AStoreID) {
  TOrvDAOAdmStores stores;
  // The braces build an object with the single key "logo".
  return boost::json::object{{"logo", stores.GetLogoBase64(AStoreID)}};
}

const remote::ClassInfo& smAdmStore::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmStore>(
      "smAdmStore", {remote::Method("Companies", &smAdmStore::Companies),
                     remote::Method("DocBasMail", &smAdmStore::DocBasMail), remote::Method("Logo", &smAdmStore::Logo)});
  return info;
}

}  // namespace orv
