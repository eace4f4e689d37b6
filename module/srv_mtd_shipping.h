#pragma once
// The app's freight-carrier methods: smAdmShipping sends shipment orders and
// asks the carriers for tracking (written to the tracking rows, not
// answered); smAdmCorreios hands on the Correios tracking of an object.
// Each answers {"completed", "message"} and, where there is one, "data".
#include <boost/json/object.hpp>

#include <optional>

#include "dao_shipping.h"
#include "srv_mtd_base.h"

namespace orv {

// What the carrier methods share: one operation of a shipping data-access
// object of the calling user, turned into the completion answer ("data" on
// success; on failure only when asked for and produced).
class TOrvSrvMtdShipping : public TOrvSrvMtdInvocation {
 protected:
  using TOperation = bool (TOrvDAOShipping::*)(const json::Object&, std::optional<json::Object>&);
  static boost::json::object RunShipping(TOperation AOperation, const boost::json::object& AFilter,
                                         bool ADataOnFailure);
};

class smAdmShipping : public TOrvSrvMtdShipping {
 public:
  // POST smAdmShipping/SendOrder.
  boost::json::object updateSendOrder(boost::json::object Filter);
  // POST smAdmShipping/Tracking.
  boost::json::object updateTracking(boost::json::object Filter);

  static const remote::ClassInfo& RemoteClass();
};

class smAdmCorreios : public TOrvSrvMtdShipping {
 public:
  // POST smAdmCorreios/RastroSRO.
  boost::json::object updateRastroSRO(boost::json::object Data);

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
