#include "srv_mtd_base.h"

#include <boost/json/parse.hpp>

#include <stdexcept>

#include "lib_hash.h"
#include "model_message_response.h"
#include "remote_session.h"
#include "ssn_user_session.h"

namespace orv {
namespace {

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::string_view RuleKindColumn(TORVRuleKind kind) {
  static constexpr std::string_view kColumns[] = {"HABILITA", "INCLUIR",  "ALTERAR",  "EXCLUIR",   "CONSULTA",
                                                  "BAIXAR",   "ESTORNO",  "CANCELAR", "ESTORNO_C", "IMPRIMIR"};
  return kColumns[static_cast<std::size_t>(kind)];
}

TORVRuleUser::TORVRuleUser(std::string_view AID, TORVRuleKind AKind) : FID(Trim(AID)), FKind(AKind) {}

std::int64_t TOrvSrvMtdBase::UserID() { return TOrvSsnUserSession::GetUserID(); }

std::string TOrvSrvMtdBase::DeviceDigest() {
  const auto session = remote::CurrentSession();
  const auto key = session ? session->GetData(remote::kSessionDevice) : std::nullopt;
  return key && !key->empty() ? TOrvLibHash::Sha256Hex(*key) : std::string();
}

boost::json::object TOrvSrvMtdBase::ResultData(std::string_view Value) { return {{"data", Value}}; }

boost::json::object TOrvSrvMtdBase::ResultMessage(bool ASuccess, std::string_view AMessage, std::string_view AId,
                                                  std::string_view AIntegrationID) {
  TOrvModelMessageResponse response(ASuccess);
  response.AddMessage(AMessage);
  response.SetId(std::string(Trim(AId)));
  response.SetIntegrationID(std::string(Trim(AIntegrationID)));
  return boost::json::parse(response.ToJSON()).as_object();
}

boost::json::object TOrvSrvMtdBase::ResultCompleted(bool AValue, std::string_view AMessage) {
  return {{"completed", AValue}, {"message", Trim(AMessage)}};
}

boost::json::object TOrvSrvMtdBase::ResultCompletedData(bool AValue, std::string_view AMessage,
                                                        boost::json::object AData) {
  auto out = ResultCompleted(AValue, AMessage);
  out.emplace("data", std::move(AData));
  return out;
}

TOrvSrvMtdInvocation::~TOrvSrvMtdInvocation() { remote::GetInvocationMetadata().CloseSession = true; }

TOrvServerClass::TOrvServerClass(remote::RemoteServer& AServer, const remote::ClassInfo& AClass,
                                 std::string_view ALifeCicle)
    : FClassName(AClass.Name()) {
  const auto lifeCycle = remote::ParseLifeCycle(ALifeCicle.empty() ? std::string_view("Session") : ALifeCicle);
  if (!lifeCycle) throw std::invalid_argument("unknown life cycle " + std::string(ALifeCicle));
  FLifeCycle = *lifeCycle;
  AServer.Bind(AClass, FLifeCycle);
}

std::vector<TOrvServerClass> TOrvLoadServerClass::Load(remote::RemoteServer& AServer,
                                                       const std::vector<TOrvServerMethodClass>& AClasses) {
  std::vector<TOrvServerClass> bound;
  for (const auto& c : AClasses) {
    if (c.lifeCycle) bound.emplace_back(AServer, *c.info, remote::LifeCycleName(*c.lifeCycle));
  }
  return bound;
}

}  // namespace orv
