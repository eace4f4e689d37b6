#pragma once
// Production-floor reporting (PPCP): smAdmPpcp, the programme lists the app
// fills its screens with; smAdmPpcpAptaProds and smAdmPpcpAptaOcorr, the
// recording of production and of stoppages. Each call reads or writes on its
// own data-access object; a list query the database refuses becomes the
// call's error answer.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

#include "remote_value.h"
#include "srv_mtd_base.h"

namespace orv {

class smAdmPpcp : public TOrvSrvMtdInvocation {
 public:
  boost::json::array PpcpClassifica();
  // The programmes of a day (any status), or the pending ones of every day
  // for the date 0; of one classification when AClassID is above 0.
  boost::json::array PpcpPends(remote::DateTime ADatePGR, std::int32_t AClassID);
  boost::json::array PpcpPgrOpers(std::int64_t AID);
  boost::json::array PpcpPgrProds(std::int64_t AID, std::int64_t AItemID, std::int64_t AOCP);
  // One row per product, the quantities summed.
  boost::json::array PpcpPgrProdsAgrup(std::int64_t AID, std::int64_t AItemID, std::int64_t AOCP);
  boost::json::array PpcpPgrPeriodos(std::int64_t AID);
  boost::json::array PpcpPgrOperacoes(std::string AProdutoID, std::int64_t AID);
  // The stoppage kinds (the name as the apps call it).
  boost::json::array PppcPgrOcorrencias();

  static const remote::ClassInfo& RemoteClass();
};

class smAdmPpcpAptaProds : public TOrvSrvMtdInvocation {
 public:
  // Records a production report (POST smAdmPpcpAptaProds/Apontamento):
  // {"completed", "message"}.
  boost::json::object updateApontamento(boost::json::object Value);

  static const remote::ClassInfo& RemoteClass();
};

class smAdmPpcpAptaOcorr : public TOrvSrvMtdInvocation {
 public:
  // Records a stoppage report (POST smAdmPpcpAptaOcorr/Ocorrencia):
  // {"completed", "message"}.
  boost::json::object updateOcorrencia(boost::json::object Value);

  static const remote::ClassInfo& RemoteClass();
};

}  // namespace orv
