#pragma once
// smAdmCache: countries, states and cities of the process's reference-data
// cache (filled on first use), each answer a copy of the cached array.
#include <boost/json/array.hpp>

#include "srv_mtd_base.h"

namespace orv {

class smAdmCache : public TOrvSrvMtdInvocation {
 public:
  boost::json::array Countries();
  boost::json::array States();
  boost::json::array Cities();

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
