/*
 * Asks the carrier for the tracking of one invoice and turns the answer into rows for
 * SaveTracking. GetTracking calls PrepareToken first, which keeps the stored token, obtains and
 * saves a new one, or records a failure that TokenReady then tells. Both requests take their
 * headers from GetRequestHeaders. Members are read through one TTypedAnswer that collects type
 * errors, and ReadFailed is asked before SaveTracking, so a malformed answer saves nothing.
 */
#include "carrier_patrus.h"

#include "debug_files.h"
#include "format_settings.h"
#include "json_text.h"
#include "lib_json.h"
#include "sql_text.h"
#include "tracking_fields.h"

namespace orv {
namespace {

constexpr std::int32_t kDelivered = 234;

// A date-time of the answer as text; "" when it is missing (no row then).
std::string DateText(TDateTime value) { return value > 0 ? DateTimeText(value) : std::string(); }

}  // namespace

void TOrvPatrusTransRESTV1::GetRequestHeaders(TOrvRestParamList& AHeaders) const {
  AHeaders.emplace_back("subscription", TRESTRequestParameterKind::pkHTTPHEADER, Auth().CodeApp.Reveal());
  // A token of blanks counts as none, so a first token request goes out with the subscription
  // header alone.
  if (!TrimText(Auth().AccessToken.Reveal()).empty())
    AHeaders.emplace_back("Authorization", TRESTRequestParameterKind::pkHTTPHEADER,
                          "Bearer " + Auth().AccessToken.Reveal());
}

void TOrvPatrusTransRESTV1::PrepareToken() {
  TOrvFactoryIntegrationBaseShippingCompany::PrepareToken();
  TOrvIntegrationAuth& auth = Auth();
  // A blank token is replaced whatever its expiry says; otherwise the stored one is used again
  // until it expires.
  if (!TrimText(auth.AccessToken.Reveal()).empty() && !IsExpired(auth.ExpirationAccessToken.value)) return;
  TOrvRestParamList headers;
  GetRequestHeaders(headers);
  std::string answer;
  // Taken before the request, so the time the answer needs makes the token end early by our clock
  // rather than late.
  const TDateTime asked = Now();
  const bool ok = PostFormFields(auth.BaseUrl + "/app_services/auth.oauth2.svc/token", headers,
                                 "application/x-www-form-urlencoded", answer,
                                 {"username=" + auth.ConsumerKey, "password=" + auth.ConsumerSecret.Reveal(),
                                  "grant_type=password"});
  json::Value parsed;
  std::string failure;
  if (!AnswerObject(ok, answer, parsed, failure)) {
    // Never the answer itself: a token endpoint may echo what it was sent.
    Log("LOGI", "Erro", "Erro", 0, failure);
    return SetTokenFailure(failure);
  }
  const TOrvJSONObject reply = TOrvJSONObject::ParseJson(&parsed);
  const std::string token = reply.GetValueStr("access_token");
  // A reply without a token also fails here, before the stored token and its dates are
  // overwritten.
  if (TrimText(token).empty()) {
    Log("LOGI", "Erro", "Erro", 0, kUnexpectedAnswer);
    return SetTokenFailure(kUnexpectedAnswer);
  }
  SetTokenFailure({});
  auth.AccessToken = SecretText(token);
  FExpiresIn = reply.GetValueI64("expires_in");
  auth.RefreshToken = SecretText(reply.GetValueStr("refresh_token"));
  // A TDateTime counts days: an expires_in of 3600 adds 3600 / 86400, about 0.0417, which is one
  // hour after the request.
  auth.ExpirationAccessToken = asked + static_cast<double>(FExpiresIn) / 86400.0;
  auth.ExpirationRefreshToken = auth.ExpirationAccessToken;
  SaveTokens();
}

bool TOrvPatrusTransRESTV1::GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe,
                                        const std::string& ANumeroNFe, const std::string&, std::string& MsgError) {
  MsgError.clear();
  if (!HasFreightBillInvoice(AConhecFreteID, ALctoNFe, ANumeroNFe, MsgError)) return false;
  PrepareToken();
  if (!TokenReady(MsgError)) return false;
  std::int64_t invoiceNumber = 0;
  // The request carries the parsed integer and not the caller's text, so the query needs no URL
  // escaping.
  if (!ParseInvoiceNumber(ANumeroNFe, invoiceNumber, MsgError)) return false;
  TOrvRestParamList headers;
  GetRequestHeaders(headers);
  std::string answer;
  if (!GetWithHeaders(Auth().GetUrl() + "logistica/crm/trackings?filtros.notaFiscal=" + std::to_string(invoiceNumber),
                      headers, "application/json", answer)) {
    MsgError = CallFailureMessage(answer);
    return false;
  }
  SaveDebugFile("_Patrus_Ocorrencias.json", TrimText(answer));
  std::optional<json::Array> items;
  // An answer that is no array leaves items empty, whether the parser returns none or throws
  // std::bad_cast; both end in the check below.
  try {
    items = ParseJsonArray(TrimText(answer));
  } catch (const std::bad_cast&) {
  }
  if (!items) {
    MsgError = kUnexpectedAnswer;
    return false;
  }
  // An empty list is a success: nothing is saved and the tracking rows kept so far stay.
  if (items->empty()) return true;
  // One element per invoice number is expected; with more, the first stands.
  TTypedAnswer read(Deadline());
  const json::Object* data = read.Object(read.Element((*items)[0], "trackings"), "Data");
  if (ReadFailed(read, MsgError)) return false;
  if (!data) {
    MsgError = kUnexpectedAnswer;
    return false;
  }
  const json::Object* transport = read.Object(data, "DocumentoTransporte");
  const json::Object* branch = read.Object(transport, "Filial");
  const json::Object* status = read.Object(transport, "Status");
  const json::Object* delivery = read.Object(data, "DadosEntrega");
  // dates as ISO 8601 texts
  read.Text(transport, "PrevisaoEntrega");
  read.Text(delivery, "DataEntrega");
  // The two texts read just above are dropped: reading them brings a wrong type to ReadFailed, and
  // MemberDate takes the values.
  const TDateTime forecast = MemberDate(transport, "PrevisaoEntrega");
  const TDateTime delivered = MemberDate(delivery, "DataEntrega");
  const std::string handleText = read.Code(status, "Handle");
  TOrvTrackingFieldWriter writer(false, 0);
  writer.SetDocument(AConhecFreteID, ALctoNFe);
  writer.SetKind(0);
  // A Handle of 234 with the Descricao "Entregue" becomes "234-Entregue"; without a Status the
  // text is empty.
  const std::string statusText = status ? handleText + "-" + read.Text(status, "Descricao") : "";
  const std::string branchText = branch ? read.Code(branch, "Handle") + "-" + read.Text(branch, "Sigla") + " - " +
                                              read.Text(branch, "Nome")
                                        : "";
  writer.AddTrackingField(nullptr, "cteStatusEntrega", "statusEntrega", statusText, "Status da Entrega");
  writer.AddTrackingField(nullptr, "cteDataPrevisaoEntrega", "previsaoEntrega", DateText(forecast),
                          "Previsão de Entrega");
  writer.AddTrackingField(nullptr, "cteDataChegadaEntrega", "dataEntrega", DateText(delivered), "Data da Entrega");
  writer.AddTrackingField(nullptr, "cteUltimaOcorrencia", "ultimaOcorrencia", branchText, "Ocorrência Atual");
  writer.AddTrackingField(nullptr, "cteNomeRecebedor", "RecebidoPor", read.Text(delivery, "RecebidoPor"),
                          "Recebido Por");
  std::vector<std::string> events;
  // Each event adds one entry to events and one to dates, undated ones too, so an index from
  // NewestEvents fits both lists.
  std::vector<TDateTime> dates;
  const json::Array* list = read.Array(data, "Eventos");
  read.Elements(list, "Eventos", [&](const json::Object* event) {
    read.Text(event, "Data");
    const TDateTime when = MemberDate(event, "Data");
    events.push_back((when > 0 ? FormatDateTime("dd/mm/yyyy hh:nn", when) + " - " : std::string()) +
                     read.Code(event, "Codigo") + ": " + read.Text(event, "Descricao") + " -> " +
                     read.Text(event, "Detalhe"));
    dates.push_back(when);
  });
  // a member of another type: the answer is none, and the tracking kept stands
  if (ReadFailed(read, MsgError)) return false;
  const std::vector<std::size_t> kept = NewestEvents(dates);
  TellEventsKept(events.size(), kept.size());
  if (list) writer.SetKind(1);
  int j = 0;
  for (const std::size_t at : kept)
    writer.AddTrackingField(nullptr, "cteDadosOcorrencia", EventFieldName(j++), events[at], "Ocorrência Atual");
  std::int32_t handle = 0;
  // A Handle that is not a number is no delivery, not an error.
  const bool arrived = status && TryStrToInt(handleText, handle) && handle == kDelivered;
  return SaveTracking(
      writer,
      [&](TOrvConnection& c) {
        if (arrived) SetFreightBillArrival(c, AConhecFreteID, delivered);
        // The forecast is handed on whatever the status; the delivery date of an undelivered
        // status ends up only as a row.
        SetFreightBillForecast(c, AConhecFreteID, forecast);
      },
      MsgError);
}

}  // namespace orv
