#include "rest_handler.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "ascii.h"
#include "rest_path.h"

namespace orv::remote {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// User and password of a Basic Authorization header; empty ones when absent or malformed.
Credentials BasicCredentials(std::string_view header) {
  Credentials c;
  c.protocol = "http";
  header = Trim(header);
  if (header.size() < 6 || !EqualsNoCase(header.substr(0, 6), "basic ")) return c;
  std::string decoded;
  try {
    decoded = Base64Decode(Trim(header.substr(6)));
  } catch (const BadValue&) {
    return c;
  }
  const auto colon = decoded.find(':');
  if (colon == std::string::npos) return c;
  c.user = decoded.substr(0, colon);
  c.password = decoded.substr(colon + 1);
  return c;
}

RestReply Error(RemoteServer& server, unsigned status, std::string_view text, std::string sessionId = {}) {
  server.ReportError(text);
  return {status, ErrorBody(text), std::move(sessionId), false};
}

}  // namespace

std::string ErrorBody(std::string_view text) {
  return boost::json::serialize(boost::json::object{{"error", text}});
}

std::string_view SessionIdOf(std::string_view pragma) {
  while (!pragma.empty()) {
    const auto comma = pragma.find(',');
    const auto item = Trim(pragma.substr(0, comma));
    if (item.size() > 10 && EqualsNoCase(item.substr(0, 10), "dssession=")) return item.substr(10);
    if (comma == std::string_view::npos) break;
    pragma.remove_prefix(comma + 1);
  }
  return {};
}

RestAdmission AdmitRest(RemoteServer& server, std::string_view context, const RestRequest& request) {
  const auto refuse = [](RestReply reply) { return RestAdmission{nullptr, std::move(reply)}; };
  const auto verb = ParseRestVerb(request.method);
  if (!verb) return refuse(Error(server, 405, "Método HTTP não suportado: " + std::string(request.method)));
  RestTarget target;
  switch (ParseRestTarget(request.target, context, target)) {
    case RestParse::Ok: break;
    case RestParse::Malformed: return refuse(Error(server, 400, "Caminho inválido"));
    case RestParse::OutsideContext:
      return refuse(Error(server, 404, "Caminho não encontrado: " + std::string(request.target)));
  }
  if (const auto id = SessionIdOf(request.pragma); !id.empty()) {
    auto session = server.FindSession(id);
    if (session) return {std::move(session), {}};
    auto reply = Error(server, 401, "Sessão expirada ou inválida");
    reply.askCredentials = true;
    return refuse(std::move(reply));
  }
  auto opened = server.OpenSession(BasicCredentials(request.authorization));
  if (opened.session) return {std::move(opened.session), {}};
  const auto status = static_cast<unsigned>(HttpStatus(opened.status));
  return refuse({status, ErrorBody(opened.error), {}, status == 401});
}

std::optional<RestReply> CheckRestMethod(RemoteServer& server, std::string_view context, const RestRequest& request) {
  const auto verb = ParseRestVerb(request.method);
  RestTarget target;
  if (!verb || ParseRestTarget(request.target, context, target) != RestParse::Ok) {
    return Error(server, 400, "Caminho inválido");  // AdmitRest refuses these first
  }
  auto refused = server.Refusal(target.className, RestMethodName(*verb, target.methodName));
  if (!refused) return std::nullopt;
  return RestReply{static_cast<unsigned>(HttpStatus(refused->status)), ErrorBody(refused->error), {}, false};
}

RestReply HandleRest(RemoteServer& server, std::string_view context, const RestRequest& request,
                     const std::shared_ptr<Session>& session) {
  const auto verb = ParseRestVerb(request.method);
  RestTarget target;
  if (!verb || ParseRestTarget(request.target, context, target) != RestParse::Ok) {
    return Error(server, 400, "Caminho inválido", session->Id());  // AdmitRest refuses these first
  }
  std::vector<Argument> args(std::make_move_iterator(target.arguments.begin()),
                             std::make_move_iterator(target.arguments.end()));
  if (*verb != RestVerb::Get && !Trim(request.body).empty()) {
    boost::system::error_code ec;
    auto json = boost::json::parse(request.body, ec);
    if (ec) return Error(server, 400, "O corpo da requisição não é JSON válido", session->Id());
    args.emplace_back(std::move(json));
  }

  auto result = server.Call(session, target.className, RestMethodName(*verb, target.methodName), std::move(args));
  RestReply reply;
  if (!result.sessionClosed) reply.sessionId = session->Id();
  reply.status = static_cast<unsigned>(HttpStatus(result.status));
  if (result.status != CallStatus::Ok) {
    reply.body = ErrorBody(result.error);
  } else if (result.responseContent) {
    reply.body = std::move(*result.responseContent);
  } else {
    boost::json::array values;
    if (result.result) values.push_back(std::move(*result.result));
    reply.body = boost::json::serialize(boost::json::object{{"result", std::move(values)}});
  }
  return reply;
}

RestReply HandleRest(RemoteServer& server, std::string_view context, const RestRequest& request) {
  auto admitted = AdmitRest(server, context, request);
  if (!admitted.session) return std::move(admitted.refusal);
  return HandleRest(server, context, request, admitted.session);
}

}  // namespace orv::remote
