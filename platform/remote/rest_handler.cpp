#include "rest_handler.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "ascii.h"
#include "plain_text.h"
#include "remote_json.h"
#include "rest_path.h"
#include "safe_text.h"
#include "session_checks.h"

namespace orv::remote {
namespace {

using text::TrimBlanks;

// User and password of a Basic Authorization header; empty ones when absent or malformed.
Credentials BasicCredentials(std::string_view header, std::string_view address, std::string_view device) {
  Credentials c;
  c.protocol = "http";
  c.address = address;
  c.device = device;
  header = TrimBlanks(header);
  if (header.size() < 6 || !EqualsNoCase(header.substr(0, 6), "basic ")) return c;
  std::string decoded;
  try {
    decoded = Base64Decode(TrimBlanks(header.substr(6)));
  } catch (const BadValue&) {
    return c;
  }
  const auto colon = decoded.find(':');
  if (colon == std::string::npos) return c;
  c.user = decoded.substr(0, colon);
  c.password = decoded.substr(colon + 1);
  return c;
}

bool AllBlank(std::span<const std::string_view> pieces) {
  for (const auto piece : pieces) {
    if (!TrimBlanks(piece).empty()) return false;
  }
  return true;
}

RestReply Error(RemoteServer& server, unsigned status, std::string_view text, std::string sessionId = {}) {
  server.ReportError(text);
  return {status, ErrorBody(text), std::move(sessionId), false, {}};
}

}  // namespace

std::string ErrorBody(std::string_view text) {
  // JSON text is UTF-8: a byte from outside that is not gets written \xHH.
  return boost::json::serialize(boost::json::object{{"error", ValidUtf8(text)}});
}

std::string_view SessionIdOf(std::string_view pragma) {
  while (!pragma.empty()) {
    const auto comma = pragma.find(',');
    const auto item = TrimBlanks(pragma.substr(0, comma));
    if (item.size() > 10 && EqualsNoCase(item.substr(0, 10), "dssession=")) return item.substr(10);
    if (comma == std::string_view::npos) break;
    pragma.remove_prefix(comma + 1);
  }
  return {};
}

namespace {

// The verb and the target of a request, read once; a refusal when either is
// not valid.
struct ParsedRest {
  std::optional<RestVerb> verb;
  RestTarget target;
};

std::optional<RestReply> ParseRest(RemoteServer& server, std::string_view context, const RestRequest& request,
                                   ParsedRest& out) {
  out.verb = ParseRestVerb(request.method);
  if (!out.verb) return Error(server, 405, "Método HTTP não suportado: " + SafeText(request.method));
  switch (ParseRestTarget(request.target, context, out.target)) {
    case RestParse::Ok: return std::nullopt;
    case RestParse::Malformed: return Error(server, 400, "Caminho inválido");
    case RestParse::OutsideContext: return Error(server, 404, "Caminho não encontrado: " + SafeText(request.target));
  }
  return Error(server, 400, "Caminho inválido");
}

RestAdmission Admit(RemoteServer& server, const RestRequest& request, const ParsedRest& parsed) {
  const auto refuse = [](RestReply reply) { return RestAdmission{nullptr, std::move(reply)}; };
  const auto& target = parsed.target;
  const auto verb = parsed.verb;
  const auto authorized = [&](std::shared_ptr<Session> session, bool opened) {
    std::optional<std::string> refusal;
    try {
      refusal = server.Authorize(*session, target.className, RestMethodName(*verb, target.methodName));
    } catch (const AuthorizeUnavailable& e) {
      if (opened) server.CloseSession(*session);
      return refuse({static_cast<unsigned>(HttpStatus(CallStatus::Unavailable)), ErrorBody(e.what()), {}, false, {}});
    }
    if (!refusal) return RestAdmission{std::move(session), {}};
    if (opened) server.CloseSession(*session);
    return refuse({401, *refusal, {}, false, *refusal});
  };
  if (const auto id = SessionIdOf(request.pragma); !id.empty()) {
    auto session = server.FindSession(id);
    // Credentials sent along are checked all the same: wrong ones are refused.
    if (session && !TrimBlanks(request.authorization).empty()) {
      if (auto refusal = server.Authenticate(BasicCredentials(request.authorization, request.address, request.device))) {
        return refuse({401, ErrorBody(*refusal), {}, true});
      }
    }
    if (session) return authorized(std::move(session), false);
    auto reply = Error(server, 401, "Sessão expirada ou inválida");
    reply.askCredentials = true;
    return refuse(std::move(reply));
  }
  auto opened = server.OpenSession(BasicCredentials(request.authorization, request.address, request.device));
  if (opened.session) return authorized(std::move(opened.session), true);
  const auto status = static_cast<unsigned>(HttpStatus(opened.status));
  return refuse({status, ErrorBody(opened.error), {}, status == 401, {}});
}

// The call of an admitted request; its target's arguments are moved out.
RestReply Handle(RemoteServer& server, ParsedRest& parsed, const std::shared_ptr<Session>& session,
                 std::span<const std::string_view> bodyPieces, boost::json::storage_ptr storage) {
  auto& target = parsed.target;
  const auto verb = parsed.verb;
  std::vector<Argument> args(std::make_move_iterator(target.arguments.begin()),
                             std::make_move_iterator(target.arguments.end()));
  if (*verb != RestVerb::Get && !AllBlank(bodyPieces)) {
    auto json = ReadJson(bodyPieces, nullptr, std::move(storage));
    if (!json) return Error(server, 400, "O corpo da requisição não é JSON válido", session->Id());
    args.emplace_back(std::move(*json));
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
    reply.body = AnswerText(result);
  }
  return reply;
}

}  // namespace

RestAdmission AdmitRest(RemoteServer& server, std::string_view context, const RestRequest& request) {
  ParsedRest parsed;
  if (auto refusal = ParseRest(server, context, request, parsed)) return {nullptr, std::move(*refusal)};
  return Admit(server, request, parsed);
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
  return HandleRest(server, context, request, session, std::span<const std::string_view>(&request.body, 1), {});
}

RestReply HandleRest(RemoteServer& server, std::string_view context, const RestRequest& request,
                     const std::shared_ptr<Session>& session, std::span<const std::string_view> bodyPieces,
                     boost::json::storage_ptr storage) {
  ParsedRest parsed;
  parsed.verb = ParseRestVerb(request.method);
  if (!parsed.verb || ParseRestTarget(request.target, context, parsed.target) != RestParse::Ok) {
    return Error(server, 400, "Caminho inválido", session->Id());  // AdmitRest refuses these first
  }
  return Handle(server, parsed, session, bodyPieces, std::move(storage));
}

RestReply HandleRest(RemoteServer& server, std::string_view context, const RestRequest& request) {
  // the target read once for both steps
  ParsedRest parsed;
  if (auto refusal = ParseRest(server, context, request, parsed)) return std::move(*refusal);
  auto admitted = Admit(server, request, parsed);
  if (!admitted.session) return std::move(admitted.refusal);
  return Handle(server, parsed, admitted.session, std::span<const std::string_view>(&request.body, 1), {});
}

}  // namespace orv::remote
