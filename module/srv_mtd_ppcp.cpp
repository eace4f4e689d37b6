/*
 * Passes the production-floor calls on to data-access objects that live for one call only. The
 * list methods of smAdmPpcp convert rows to Boost JSON and set no user. The two recording classes
 * set the session's user first, insert the report, and turn the outcome into a completion answer
 * whose text is either the fixed success message or the object's own reason.
 */
#include "srv_mtd_ppcp.h"

#include "dao_adm_ppcp.h"
#include "dao_adm_ppcp_apontam.h"
#include "json_bridge.h"

namespace orv {
namespace {

// Shared by production and stoppage reports, so a change of wording shows in both answers.
constexpr std::string_view kIncluded = "Registro Incluido com Sucesso!";

}  // namespace

// The temporary object lives until the end of the whole expression, so the conversion to JSON is
// finished before it is destroyed. The other list methods here rely on the same rule.
boost::json::array smAdmPpcp::PpcpClassifica() { return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpClassifica()); }

boost::json::array smAdmPpcp::PpcpPends(remote::DateTime ADatePGR, std::int32_t AClassID) {
  return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpPends(ADatePGR.days, AClassID));
}

boost::json::array smAdmPpcp::PpcpPgrOpers(std::int64_t AID) {
  return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpPgrOperadores(AID));
}

boost::json::array smAdmPpcp::PpcpPgrProds(std::int64_t AID, std::int64_t AItemID, std::int64_t AOCP) {
  // The last argument is the only difference from PpcpPgrProdsAgrup: false keeps the rows apart,
  // true groups them by product.
  return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpPgrProdutos(AID, AItemID, AOCP, false));
}

boost::json::array smAdmPpcp::PpcpPgrProdsAgrup(std::int64_t AID, std::int64_t AItemID, std::int64_t AOCP) {
  return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpPgrProdutos(AID, AItemID, AOCP, true));
}

boost::json::array smAdmPpcp::PpcpPgrPeriodos(std::int64_t AID) {
  return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpPgrPeriodos(AID));
}

boost::json::array smAdmPpcp::PpcpPgrOperacoes(std::string AProdutoID, std::int64_t AID) {
  return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpPgrOperacoes(AProdutoID, static_cast<std::int32_t>(AID)));
}

boost::json::array smAdmPpcp::PppcPgrOcorrencias() { return ToBoostJson(TOrvDAOAdmPpcp().GetPpcpPgrOcorrencias()); }

const remote::ClassInfo& smAdmPpcp::RemoteClass() {
  // Built once, on the first call, and then returned by reference for the rest of the process. The
  // text names are what a caller uses, so they must stay as they are even if a member is renamed.
  static const auto info = remote::ClassInfo::Of<smAdmPpcp>(
      "smAdmPpcp", {remote::Method("PpcpClassifica", &smAdmPpcp::PpcpClassifica),
                    remote::Method("PpcpPends", &smAdmPpcp::PpcpPends),
                    remote::Method("PpcpPgrOpers", &smAdmPpcp::PpcpPgrOpers),
                    remote::Method("PpcpPgrProds", &smAdmPpcp::PpcpPgrProds),
                    remote::Method("PpcpPgrProdsAgrup", &smAdmPpcp::PpcpPgrProdsAgrup),
                    remote::Method("PpcpPgrPeriodos", &smAdmPpcp::PpcpPgrPeriodos),
                    remote::Method("PpcpPgrOperacoes", &smAdmPpcp::PpcpPgrOperacoes),
                    remote::Method("PppcPgrOcorrencias", &smAdmPpcp::PppcPgrOcorrencias)});
  return info;
}

boost::json::object smAdmPpcpAptaProds::updateApontamento(boost::json::object Value) {
  TOrvDAOAdmPpcpApontam dao;
  // The user must be set before the insert, because the report is passed on without him.
  dao.SetUserCurrentID(UserID());
  if (dao.InsertApontamProduto(FromBoostJson(Value))) return ResultCompleted(true, kIncluded);
  // The reason is read from the same object that refused the insert, which is why it is a named
  // variable and not a temporary.
  return ResultCompleted(false, dao.MessageResult());
}

const remote::ClassInfo& smAdmPpcpAptaProds::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmPpcpAptaProds>(
      "smAdmPpcpAptaProds", {remote::Method("updateApontamento", &smAdmPpcpAptaProds::updateApontamento)});
  return info;
}

boost::json::object smAdmPpcpAptaOcorr::updateOcorrencia(boost::json::object Value) {
  TOrvDAOAdmPpcpApontam dao;
  dao.SetUserCurrentID(UserID());
  // Same course as updateApontamento, with the stoppage insert in place of the production one.
  if (dao.InsertApontamOcorrencias(FromBoostJson(Value))) return ResultCompleted(true, kIncluded);
  return ResultCompleted(false, dao.MessageResult());
}

const remote::ClassInfo& smAdmPpcpAptaOcorr::RemoteClass() {
  static const auto info = remote::ClassInfo::Of<smAdmPpcpAptaOcorr>(
      "smAdmPpcpAptaOcorr", {remote::Method("updateOcorrencia", &smAdmPpcpAptaOcorr::updateOcorrencia)});
  return info;
}

}  // namespace orv
