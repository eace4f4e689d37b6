#pragma once
// smAdmStore: the branches the user may use, a branch's e-mail base document
// (Base64) and a branch's logo (a data URI).
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>

#include "srv_mtd_base.h"

namespace orv {

class smAdmStore : public TOrvSrvMtdInvocation {
 public:
  // [{"codigo", "fantasia", "cidadeUF"}] of the session's user.
  boost::json::array Companies();
  // {"data": Base64 of the base document of mail source 1}.
  boost::json::object DocBasMail(std::int32_t AStoreID);
  // {"logo": data URI, empty without a logo file}.
  boost::json::object Logo(std::int32_t AStoreID);

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
