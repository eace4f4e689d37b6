/*
 * Answers the remote calls about customers by handing the arguments to a fresh data-access object,
 * or to TOrvLibServices for a postal code, and converting the result to Boost JSON. No state is
 * kept between calls apart from the static method table. updateList and updateRegions first give
 * their object the session's user and device; the other calls work from their argument alone.
 */
#include "srv_mtd_customers.h"

#include "dao_adm_customers.h"
#include "json_bridge.h"
#include "lib_services.h"
#include "remote_session.h"

namespace orv {

boost::json::object smAdmCustomers::ZipCode(std::int32_t AZipCode) {
  auto address = TOrvLibServices::ZipeCodeViaCEP(AZipCode);
  // A failed lookup gives a null pointer; the default-built address takes its place, so the
  // dereference below is valid and the caller still gets an object.
  if (!address) address = std::make_unique<TOrvModelPeopleAddress>();
  return ToBoostJson(address->ToJsonObject());
}

boost::json::array smAdmCustomers::LastWish(remote::DateTime ALastDate) {
  TOrvDAOAdmCustomers customers;
  return ToBoostJson(customers.LastWish(ALastDate.days));
}

boost::json::object smAdmCustomers::PeopleFedReg(std::string AFedReg) {
  TOrvDAOAdmCustomers customers;
  // The lookup comes before the stop check because a stop may arrive while it runs; a check made
  // only beforehand would miss that.
  auto answer = ToBoostJson(customers.GetSOAPeople(AFedReg));
  remote::ThrowIfStopRequested();  // a lookup the stop cut answers nothing of the registry
  return answer;
}

boost::json::object smAdmCustomers::updateList(boost::json::object AFilter) {
  TOrvFilterCustomer filter;
  ReadModel(filter, AFilter);
  TOrvDAOAdmCustomers customers;
  // Set before List runs, since the filter carries neither the user nor the device.
  customers.SetUserCurrentID(UserID());
  customers.SetDeviceCurrent(DeviceDigest());
  return ToBoostJson(customers.List(filter));
}

boost::json::object smAdmCustomers::updateRegions(boost::json::object AFilter) {
  TOrvDAOAdmCustomers customers;
  customers.SetUserCurrentID(UserID());
  customers.SetDeviceCurrent(DeviceDigest());
  return ToBoostJson(customers.Regions(FromBoostJson(AFilter)));
}

const remote::ClassInfo& smAdmCustomers::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmCustomers>(
      "smAdmCustomers", {remote::Method("ZipCode", &smAdmCustomers::ZipCode),
                         remote::Method("LastWish", &smAdmCustomers::LastWish),
                         remote::Method("PeopleFedReg", &smAdmCustomers::PeopleFedReg),
                         remote::Method("updateList", &smAdmCustomers::updateList),
                         remote::Method("updateRegions", &smAdmCustomers::updateRegions)});
  return info;
}

}  // namespace orv
