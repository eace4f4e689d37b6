/*
 * Gets a postal object's tracking in two steps: PrepareToken trades the posting card and API
 * account for a bearer token held in Auth(), and GetTrackingSRO sends that token and moves the
 * answer's JSON object to the caller untouched. TokenReady stands between them, so a token failure
 * noted by the first becomes the message of the second.
 */
#include "carrier_correios.h"

#include "json_text.h"
#include "lib_json.h"
#include "sql_text.h"
#include "tracking_fields.h"
#include "url.h"

namespace orv {

void TOrvCorreiosRESTV1::PrepareToken() {
  TOrvFactoryIntegrationBaseShippingCompany::PrepareToken();
  TOrvIntegrationAuth& auth = Auth();
  // Without a posting card there is nothing to ask a token with: the token and any failure stay as
  // the base class left them.
  if (TrimText(auth.CodeApp.Reveal()).empty()) return;
  // The stored token serves up to its expiry, that moment included.
  if (!auth.AccessToken.empty() && !IsExpired(auth.ExpirationAccessToken.value)) return;
  json::Object body;
  body.Add("numero", json::Value(auth.CodeApp.Reveal()));
  std::string answer;
  // A token not given is what the clerk is told; nothing is asked without one.
  json::Value parsed;
  std::string failure;
  if (!AnswerObject(PostJsonWithBasicAuth(auth.GetUrl() + "token/v1/autentica/cartaopostagem", json::Write(body),
                                          auth.ConsumerKey, auth.ConsumerSecret.Reveal(), answer),
                    answer, parsed, failure))
    return SetTokenFailure(failure);
  const TOrvJSONObject reply = TOrvJSONObject::ParseJson(&parsed);
  if (TrimText(reply.GetValueStr("token")).empty()) return SetTokenFailure(kUnexpectedAnswer);
  SetTokenFailure({});
  auth.AccessToken = SecretText(reply.GetValueStr("token"));
  // The answer is read for one token only, so access and refresh hold the same text and expiry.
  auth.RefreshToken = auth.AccessToken;
  auth.ExpirationAccessToken = reply.GetValue("expiraEm") ? MemberDate(reply.GetObject(), "expiraEm") : 0;
  auth.ExpirationRefreshToken = auth.ExpirationAccessToken;
  SaveTokens();
}

bool TOrvCorreiosRESTV1::GetTracking(std::int64_t, std::int64_t, const std::string&, const std::string&,
                                     std::string& MsgError) {
  MsgError = "Correios não rastreia Nota Fiscal nem Conhecimento de Frete (use RastroSRO): não foi consultada";
  return false;
}

bool TOrvCorreiosRESTV1::GetTrackingSRO(std::int64_t, const std::string& ANumeroObjeto,
                                        std::optional<json::Object>& DataRet) {
  const std::string url =
      Auth().GetUrl() + "srorastro/v1/objetos/" + http::EncodePathSegment(TrimText(ANumeroObjeto));
  std::string answer;
  std::string message;
  json::Value parsed;
  // The order matters: when TokenReady is false, && skips the request and its message is the one
  // kept.
  const bool ok = TokenReady(message) &&
                  AnswerObject(GetWithBearer(url, Auth().AccessToken.Reveal(), answer), answer, parsed, message);
  if (ok) DataRet = std::move(parsed.AsObject());
  SetLastError(message);
  // A failed call still hands back an object, empty unless the caller's already had one.
  if (!ok && !DataRet) DataRet = json::Object{};
  return ok;
}

}  // namespace orv
