#pragma once
// smAdmCustomers: customer lists, the last purchases, the company registry's
// record of a tax number, the sales regions and the address of a postal code.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

#include "srv_mtd_base.h"

namespace orv {

class smAdmCustomers : public TOrvSrvMtdInvocation {
 public:
  // The address of the postal code; the empty address for a code of 0 or
  // less or when the lookup fails.
  boost::json::object ZipCode(std::int32_t AZipCode);
  boost::json::array LastWish(remote::DateTime ALastDate);
  boost::json::object PeopleFedReg(std::string AFedReg);
  // {"recordCount", "data"} of the page the filter ("recsSkip", "salesManID",
  // "dateUpdate") selects.
  boost::json::object updateList(boost::json::object AFilter);
  boost::json::object updateRegions(boost::json::object AFilter);

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
