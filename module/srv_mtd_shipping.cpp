/*
 * Runs the freight-carrier calls through one shared routine, RunShipping, which receives the
 * operation as a member pointer of TOrvDAOShipping. The public methods differ only in that pointer
 * and in whether a failure may carry data. RunShipping collects the result, reports the object's
 * given-up lines, and then builds the completion answer or throws if a stop cut the work.
 */
#include "srv_mtd_shipping.h"

#include "json_bridge.h"
#include "remote_session.h"
#include "server_container.h"

namespace orv {

boost::json::object TOrvSrvMtdShipping::RunShipping(TOperation AOperation, const boost::json::object& AFilter,
                                                    bool ADataOnFailure) {
  std::optional<json::Object> data;
  bool ok = false;
  std::string message;
  {
    // The inner block ends the object's life before the answer is built; data, ok and message are
    // declared outside because they must outlast it.
    TOrvDAOShipping dao;
    dao.SetUserCurrentID(UserID());
    // A stop of the web server's child ends the carriers' waits (its calls
    // are answered 503, not with the carriers' result).
    dao.SetStopCheck(remote::StopRequested);
    ok = (dao.*AOperation)(FromBoostJson(AFilter), data);
    message = dao.MessageResult();
    // Reported before the stop check below, as its throw would otherwise lose these lines. Without
    // a container instance they are skipped.
    if (TServerContainer* container = TServerContainer::Instance())
      for (const std::string& line : dao.GivenUp()) container->ReportFailure(line);
    if (dao.CutByStop()) throw remote::StopRequestedError();
  }
  // A success without data still answers an empty object under the data argument.
  if (ok) return ResultCompletedData(true, "OK", data ? ToBoostJson(*data) : boost::json::object{});
  if (ADataOnFailure && data) return ResultCompletedData(false, message, ToBoostJson(*data));
  return ResultCompleted(false, message);
}

boost::json::object smAdmShipping::updateSendOrder(boost::json::object Filter) {
  // True lets a failed send return the data it produced; the two other operations answer a failure
  // with the message alone.
  return RunShipping(&TOrvDAOShipping::SendOrder, Filter, true);
}

boost::json::object smAdmShipping::updateTracking(boost::json::object Filter) {
  return RunShipping(&TOrvDAOShipping::Tracking, Filter, false);
}

boost::json::object smAdmCorreios::updateRastroSRO(boost::json::object Data) {
  return RunShipping(&TOrvDAOShipping::CorreioRastroSRO, Data, false);
}

const remote::ClassInfo& smAdmShipping::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmShipping>(
      "smAdmShipping", {remote::Method("updateSendOrder", &smAdmShipping::updateSendOrder),
                        remote::Method("updateTracking", &smAdmShipping::updateTracking)});
  return info;
}

const remote::ClassInfo& smAdmCorreios::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmCorreios>(
      "smAdmCorreios", {remote::Method("updateRastroSRO", &smAdmCorreios::updateRastroSRO)});
  return info;
}

}  // namespace orv
