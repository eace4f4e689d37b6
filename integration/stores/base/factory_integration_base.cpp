#include "base/factory_integration_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "background_runner.h"
#include "database_manager.h"
#include "base/day_log_file.h"
#include "base/nfe_xml_file.h"
#include "format_settings.h"
#include "base/integration_records.h"
#include "codepage.h"
#include "json_text.h"
#include "redact.h"
#include "sql_text.h"
#include "text_utils.h"
#include "url.h"

namespace orv {
namespace {

constexpr char kCR = '\r';
constexpr std::chrono::milliseconds kLogPause{300};

http::Method ToHttp(TRESTRequestMethod m) {
  switch (m) {
    case TRESTRequestMethod::rmPOST: return http::Method::Post;
    case TRESTRequestMethod::rmPUT: return http::Method::Put;
    case TRESTRequestMethod::rmGET: return http::Method::Get;
    case TRESTRequestMethod::rmDELETE: return http::Method::Delete;
    case TRESTRequestMethod::rmPATCH: return http::Method::Patch;
  }
  return http::Method::Get;
}

bool SendsBodyFor(TRESTRequestMethod m) { return m != TRESTRequestMethod::rmGET && m != TRESTRequestMethod::rmDELETE; }

// Base URL and resource joined by one "/".
std::string JoinUrl(std::string base, std::string_view resource) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (!resource.empty() && resource.front() == '/') resource.remove_prefix(1);
  if (resource.empty()) return base;
  return base + "/" + std::string(resource);
}

std::string FormPair(const TOrvRestParams& p) {
  return http::EncodeQueryValue(p.Name) + "=" + http::EncodeQueryValue(p.Value);
}

// One multipart/form-data body of text fields.
std::string MultipartBody(const std::vector<const TOrvRestParams*>& fields, const std::string& boundary) {
  std::string body;
  for (const auto* f : fields) {
    std::string name = f->Name;
    for (char& c : name)
      if (c == '"' || c == '\r' || c == '\n') c = '_';
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + f->Value + "\r\n";
  }
  return body + "--" + boundary + "--\r\n";
}

// The log rows waiting for the background, written in the order logged by
// one writer task at a time. The queue is bounded: past its bound
// (the database hanging while the clients go on logging) a row is dropped and
// counted, and the count goes to the day file once the writer catches up. A
// row the database refuses goes to the day file with the database's reason.
constexpr std::size_t kMaxPendingLogRows = TOrvFactoryIntegrationBase::kMaxPendingLogRows;

struct PendingLogRow {
  std::shared_ptr<IIntegrationRecords> records;
  TIntegrationLogRow row;
  std::string folder;  // of the client's day file
};

struct PendingLogRows {
  std::mutex mutex;
  std::deque<PendingLogRow> rows;
  bool writing = false;  // a writer task is running
  std::size_t dropped = 0;
  std::string droppedFolder;
};

PendingLogRows& PendingLogs() {
  static PendingLogRows pending;
  return pending;
}

// One line of the day file from the background; nowhere else to go when the
// file cannot be written either.
void AppendBackgroundLine(const std::string& folder, const std::string& line) {
  try {
    AppendDayLogLines(folder, Date(), {FormatDateTime("", Now()) + " " + line});
  } catch (const std::exception&) {
  }
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

void LogRefusedRow(const PendingLogRow& ARow, const std::string& AReason) {
  const TIntegrationLogRow& r = ARow.row;
  AppendBackgroundLine(ARow.folder, "Log de integração recusado pelo banco de dados -> [" + OneLine(AReason) + "] " +
                                        r.TIPO + " " + r.CODIGO + " " + r.INTEGRACAO + " STATUS " +
                                        std::to_string(r.STATUS) + ": " + OneLine(r.MENSAGEM));
}

// The writer: one at a time takes the rows in turn (a second one started
// meanwhile leaves at once), and it stops being the writer in the same step
// that finds the queue empty, so a row queued then has a writer posted for it.
void WritePendingLogs() {
  auto& pending = PendingLogs();
  {
    std::lock_guard lock(pending.mutex);
    if (pending.writing) return;
    pending.writing = true;
  }
  struct Writer {
    PendingLogRows& pending;
    bool done = false;
    ~Writer() {
      if (done) return;
      std::lock_guard lock(pending.mutex);
      pending.writing = false;
    }
  } writer{pending};
  for (;;) {
    PendingLogRow next;
    std::size_t dropped = 0;
    std::string droppedFolder;
    {
      std::lock_guard lock(pending.mutex);
      if (pending.rows.empty()) {
        dropped = std::exchange(pending.dropped, 0);
        droppedFolder = std::move(pending.droppedFolder);
        pending.writing = false;
        writer.done = true;
      } else {
        next = std::move(pending.rows.front());
        pending.rows.pop_front();
      }
    }
    if (writer.done) {
      if (dropped > 0)
        AppendBackgroundLine(droppedFolder, "Log de integração: " + std::to_string(dropped) +
                                                " linha(s) descartada(s), fila de gravação cheia (" +
                                                std::to_string(kMaxPendingLogRows) + " linhas)");
      return;
    }
    next.row.DATA_REGISTRO = Now();
    try {
      next.records->InsertLog(next.row);
    } catch (const std::exception& e) {
      LogRefusedRow(next, e.what());
    } catch (...) {
      LogRefusedRow(next, "erro desconhecido");
    }
  }
}

// The platform's own error text in an answer, as the logs carry it: at most
// this many characters.
constexpr std::size_t kErrorMessageLimit = 300;

// The members platforms put their error text in, the most telling first.
constexpr std::string_view kErrorMembers[] = {"error_description", "message", "mensagem", "msg",     "error",
                                              "errors",            "erro",    "erros",    "causes",  "detail",
                                              "details",           "retorno", "title",    "description"};

std::string ErrorTextOf(const json::Value& v, int depth) {
  if (depth > 8) return {};
  if (v.IsString()) return v.AsString();
  if (const json::Array* list = v.IfArray()) {
    std::string text;
    for (const json::Value& e : *list) {
      const std::string one = ErrorTextOf(e, depth + 1);
      if (!one.empty()) text += (text.empty() ? "" : "; ") + one;
    }
    return text;
  }
  if (const json::Object* o = v.IfObject()) {
    for (const std::string_view name : kErrorMembers) {
      const json::Value* member = o->Find(name);
      if (!member) continue;
      std::string text = ErrorTextOf(*member, depth + 1);
      if (text.empty()) continue;
      // A bare message beside its causes ("Unauthorized" and "Consumer key
      // ou code invalido"): the causes say why, so both go.
      if (name == "message" || name == "mensagem" || name == "msg")
        for (const std::string_view detail : {"causes", "errors", "erros", "details", "detail"})
          if (const json::Value* more = o->Find(detail)) {
            const std::string why = ErrorTextOf(*more, depth + 1);
            if (!why.empty() && why != text) return text + ": " + why;
          }
      return text;
    }
  }
  return {};
}

// A body that is not JSON (an HTML error page): its text without the tags.
std::string TextWithoutTags(std::string_view body) {
  std::string text;
  bool inTag = false;
  for (char c : body) {
    if (c == '<') inTag = true;
    else if (c == '>' && inTag) { inTag = false; text += ' '; }
    else if (!inTag) text += c;
  }
  return text;
}

// The platform's error message in an answer: its error member when the body
// is JSON, else the body's text; one line, redacted, cut.
std::string ErrorMessageOf(std::string_view body, const http::Redactor& ARedact) {
  json::Value v;
  const std::string raw = json::TryParse(body, v) ? ErrorTextOf(v, 0) : TextWithoutTags(body);
  std::string line;
  for (char c : raw) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!blank) line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  }
  line = ARedact(TrimText(line));  // before the cut, so no secret is cut in half past the redactor
  if (text::utf8Left(line, kErrorMessageLimit).size() < line.size())
    line = text::utf8Left(line, kErrorMessageLimit) + "...";
  return line;
}

}  // namespace

TOrvFactoryIntegrationBase::TOrvFactoryIntegrationBase()
    : FAuth(std::make_unique<TOrvIntegrationAuth>()),
      FHttp(std::make_unique<http::HttpClient>()),
      FLogFileDate(Date()) {}

TOrvFactoryIntegrationBase::~TOrvFactoryIntegrationBase() = default;

void TOrvFactoryIntegrationBase::SetAuth(std::unique_ptr<TOrvIntegrationAuth> value) {
  FAuth = std::move(value);
  FTokensRead = {FAuth->AccessToken, FAuth->RefreshToken, FAuth->StoreId};
}

void TOrvFactoryIntegrationBase::SetHttpSettings(http::HttpSettings settings) {
  FHttpSettings = std::move(settings);
  FHttp->SetSettings(FHttpSettings);
}

void TOrvFactoryIntegrationBase::SetStopCheck(TStopCheck check) {
  FStop = std::move(check);
  FHttp->SetCancelCheck(FStop);
}

TOrvConnection& TOrvFactoryIntegrationBase::GetConnection() {
  if (!FConnection) FConnection = TOrvDatabaseManager::NewConnectionMain();
  return *FConnection;
}

void TOrvFactoryIntegrationBase::ClearRequestParams() { FRequest.Params.clear(); }

void TOrvFactoryIntegrationBase::PrepareAuth() {
  if (!FIsPrepareAuth) return;
  ClearRequestParams();
  FBaseURL = FAuth->BaseUrl + FAuth->ResourceURI;
  if (FAuth->Authentication == 2)
    FCustomAuth = http::BasicCredentials{FAuth->ConsumerKey, FAuth->ConsumerSecret.Reveal()};
  else
    FCustomAuth.reset();
}

void TOrvFactoryIntegrationBase::ResetRequest() {
  FRequest = TOrvRestRequest{};
  PrepareRequest();
  FContentType = "application/json";
}

std::optional<json::Value> TOrvFactoryIntegrationBase::ParseResponse(bool AKeepBadText) {
  json::Value v;
  std::string why;
  if (AKeepBadText ? json::TryParseKeepingBadText(FJsonResponse, v, &why) : json::TryParse(FJsonResponse, v, &why))
    return v;
  // A failed request was logged by ExecuteRequest; an empty answer has nothing to read.
  if (!IsStatusSuccess(FResponse.Status) || TrimText(FJsonResponse).empty()) return std::nullopt;
  ReportUnreadable(why);
  return std::nullopt;
}

void TOrvFactoryIntegrationBase::ReportUnreadable(const std::string& AWhy) {
  if (FUnreadableReported) return;
  FUnreadableReported = true;
  const std::string code = std::to_string(FResponse.Status);
  Log("JSON", code, FRequest.Resource, 0,
      "Resposta não lida: " + AWhy + kCR + " Resource: " + FRequest.Resource);
  AppendLogLine(FormatDateTime("", Now()) + " Resposta não lida -> [" + FRequest.Resource + ": " + AWhy + "]");
  SaveLogFile();
}

TDateTime TOrvFactoryIntegrationBase::OrdersSince(double AMarginDays) const {
  const TDateTime stamp = FAuth->DataUpdate.value;
  return stamp > 0 ? stamp - AMarginDays : Now() - kFirstPassDays;
}

void TOrvFactoryIntegrationBase::KeepDataUpdateForWaitingOrder() {
  const TDateTime stamp = FAuth->DataUpdate.value;
  if (stamp <= 0 || stamp >= Now() - kFirstPassDays) KeepDataUpdate();
}

std::optional<json::Value> TOrvFactoryIntegrationBase::OrderListAnswer(bool ARequestOk, bool AArray) {
  if (!ARequestOk) {
    KeepDataUpdate();
    return std::nullopt;
  }
  json::Value list;
  std::string why;
  if (!json::TryParseKeepingBadText(FJsonResponse, list, &why))
    why = TrimText(FJsonResponse).empty() ? std::string("resposta vazia") : why;
  else if (AArray != list.IsArray() || (!AArray && !list.IsObject()))
    why = AArray ? "a resposta não é uma lista" : "a resposta não é um objeto";
  else
    return list;
  ReportUnreadable(why);
  KeepDataUpdate();
  return std::nullopt;
}

std::optional<json::Array> TOrvFactoryIntegrationBase::OrderListArray(bool ARequestOk) {
  auto list = OrderListAnswer(ARequestOk, true);
  if (!list) return std::nullopt;
  return std::move(list->AsArray());
}

std::optional<json::Object> TOrvFactoryIntegrationBase::OrderListObject(bool ARequestOk) {
  auto list = OrderListAnswer(ARequestOk, false);
  if (!list) return std::nullopt;
  return std::move(list->AsObject());
}

std::optional<std::string> TOrvFactoryIntegrationBase::InvoiceXml(std::int64_t AOrder, std::int32_t AInvoice,
                                                                  const std::string& ANumber, TDateTime AIssue,
                                                                  const std::string& AKey) {
  const std::string xml = ReadNfeXmlFile(FAuth->PathNfe, AIssue, AKey);
  if (!xml.empty()) return xml;
  const std::string path = NfeXmlFilePath(FAuth->PathNfe, AIssue, AKey);
  std::string why;
  if (!path.empty())
    why = "XML da NF-e não encontrado em " + path;
  else if (TrimText(FAuth->PathNfe).empty())
    why = "a pasta dos XML da NF-e (PATH_NFE_BASE) não está configurada";
  else
    why = "a chave de acesso \"" + TrimText(AKey) + "\" ou a data de emissão não nomeiam um XML da NF-e";
  LogRefusedOrder(std::to_string(AOrder), std::to_string(AInvoice),
                  "Nota Fiscal " + TrimText(ANumber) + " da fatura " + std::to_string(AInvoice) + " não enviada: " +
                      why + "; ela é enviada quando o XML estiver lá");
  return std::nullopt;
}

std::optional<json::Value> TOrvFactoryIntegrationBase::GetResponseJsonKeepingBadText() { return ParseResponse(true); }

std::optional<json::Array> TOrvFactoryIntegrationBase::GetResponseJsonArray() {
  auto v = ParseResponse();
  if (!v || !v->IsArray()) return std::nullopt;
  return std::move(v->AsArray());
}

std::optional<json::Object> TOrvFactoryIntegrationBase::GetResponseJsonObject() {
  auto v = ParseResponse();
  if (!v || !v->IsObject()) return std::nullopt;
  return std::move(v->AsObject());
}

// ---------------------------------------------------------------------------
// Requests

bool TOrvFactoryIntegrationBase::RequestGet(const std::string& AResource) { return RequestGetEx(AResource, true); }

TOrderDetail TOrvFactoryIntegrationBase::ReadOrderAt(const std::string& AResource,
                                                     const std::function<bool()>& ARequest) {
  TOrderDetail failed;
  failed.what = "o pedido";
  failed.resource = AResource;
  if (!(ARequest ? ARequest() : RequestGet(AResource))) {
    failed.why = LastRequestFailure().empty() ? std::string("sem resposta") : LastRequestFailure();
    failed.transient = !IsStatusRefusedForGood(GetStatusCode());
    return failed;
  }
  auto order = GetResponseJsonKeepingBadText();
  if (!order || !order->IsObject()) {
    failed.why = "resposta que não é JSON";
    return failed;
  }
  return TOrderDetail::Of(std::move(*order));
}

bool TOrvFactoryIntegrationBase::RequestGetEx(const std::string& AResource, bool ALogOnFailure) {
  ResetRequest();
  return ExecuteRequest(AResource, TRESTRequestMethod::rmGET, ALogOnFailure);
}

bool TOrvFactoryIntegrationBase::RequestGetParams(const std::string& AResource, TOrvRestParamList& AParams,
                                                  bool ALogOnFailure) {
  ResetRequest();
  for (auto& p : AParams) FRequest.Params.push_back(std::move(p));
  AParams.clear();
  return ExecuteRequest(AResource, TRESTRequestMethod::rmGET, ALogOnFailure);
}

bool TOrvFactoryIntegrationBase::RequestDelete(const std::string& AResource) {
  ResetRequest();
  return ExecuteRequest(AResource, TRESTRequestMethod::rmDELETE, true);
}

bool TOrvFactoryIntegrationBase::RequestSend(const std::string& AResource, const std::string& ABody,
                                             TRESTRequestMethod AMethod) {
  ResetRequest();
  if (AMethod == TRESTRequestMethod::rmPOST || AMethod == TRESTRequestMethod::rmPUT)
    FRequest.AddBody(ABody, "application/json");
  return ExecuteRequest(AResource, AMethod, true);
}

// POST and PUT: a content type given becomes the client's and the body's.
bool TOrvFactoryIntegrationBase::RequestWithBody(TRESTRequestMethod AMethod, const std::string& AResource,
                                                 const std::string& ABody, TOrvRestParamList& AParams,
                                                 const std::string& AContentType) {
  ResetRequest();
  for (auto& p : AParams) FRequest.Params.push_back(std::move(p));
  AParams.clear();
  if (!TrimText(AContentType).empty()) {
    FContentType = AContentType;
    FRequest.AddBody(ABody, AContentType);
  } else {
    FRequest.AddBody(ABody, "application/json");
  }
  return ExecuteRequest(AResource, AMethod, true);
}

bool TOrvFactoryIntegrationBase::RequestPost(const std::string& AResource, const std::string& ABody,
                                             TOrvRestParamList& AParams, const std::string& AContentType) {
  return RequestWithBody(TRESTRequestMethod::rmPOST, AResource, ABody, AParams, AContentType);
}

bool TOrvFactoryIntegrationBase::RequestPut(const std::string& AResource, const std::string& ABody,
                                            TOrvRestParamList& AParams, const std::string& AContentType) {
  return RequestWithBody(TRESTRequestMethod::rmPUT, AResource, ABody, AParams, AContentType);
}

bool TOrvFactoryIntegrationBase::RequestPatch(const std::string& AResource, const std::string& ABody,
                                              TOrvRestParamList& AParams, const std::string& AContentType) {
  ResetRequest();
  for (auto& p : AParams) FRequest.Params.push_back(std::move(p));
  AParams.clear();
  FRequest.AddBody(ABody, TrimText(AContentType).empty() ? std::string("application/json") : AContentType);
  return ExecuteRequest(AResource, TRESTRequestMethod::rmPATCH, true);
}

bool TOrvFactoryIntegrationBase::RequestPutJson(const std::string& AResource, const std::string& ABody) {
  ResetRequest();
  FRequest.AddBody(ABody, "application/json");
  return ExecuteRequest(AResource, TRESTRequestMethod::rmPUT, true);
}

bool TOrvFactoryIntegrationBase::RequestPostUtf8(const std::string& AResource, const std::string& ABody) {
  TOrvRestParamList none;
  return RequestPostUtf8Params(AResource, ABody, none);
}

bool TOrvFactoryIntegrationBase::RequestPostUtf8Params(const std::string& AResource, const std::string& ABody,
                                                       TOrvRestParamList& AParams) {
  return RequestPost(AResource, ABody, AParams, "");
}

bool TOrvFactoryIntegrationBase::RequestPostForm(const std::string& AResource, const std::string& AName,
                                                 const std::string& AValue) {
  ResetRequest();
  ClearRequestParams();
  FContentType = "multipart/form-data";
  FRequest.AddParameter(AName, AValue, TRESTRequestParameterKind::pkGETorPOST);
  return ExecuteRequest(AResource, TRESTRequestMethod::rmPOST, true);
}

http::HttpRequest TOrvFactoryIntegrationBase::BuildHttpRequest(const TOrvRestRequest& request,
                                                               const std::string& baseUrl) const {
  std::string resource = request.Resource;
  http::QueryParams query;
  std::vector<const TOrvRestParams*> form;
  std::string cookies;
  http::HttpRequest out;
  out.Verb = ToHttp(request.Method);
  bool hasAccept = false;
  std::optional<std::string> body = request.Body;
  std::string bodyType = request.BodyContentType;
  for (const auto& p : request.Params) {
    switch (p.Kind) {
      case TRESTRequestParameterKind::pkHTTPHEADER:
        if (SameText(p.Name, "Accept")) hasAccept = true;
        out.Fields.emplace_back(p.Name, p.Value);
        break;
      case TRESTRequestParameterKind::pkCOOKIE:
        cookies += (cookies.empty() ? "" : "; ") + p.Name + "=" + p.Value;
        break;
      case TRESTRequestParameterKind::pkURLSEGMENT:
        resource = ReplaceAll(resource, "{" + p.Name + "}", http::EncodePathSegment(p.Value));
        break;
      case TRESTRequestParameterKind::pkQUERY:
        query.emplace_back(p.Name, p.Value);
        break;
      case TRESTRequestParameterKind::pkREQUESTBODY:
        body = p.Value;
        bodyType = FContentType;
        break;
      case TRESTRequestParameterKind::pkGETorPOST:
      case TRESTRequestParameterKind::pkFILE:
        if (SendsBodyFor(request.Method) && !request.Body) form.push_back(&p);
        else query.emplace_back(p.Name, p.Value);
        break;
    }
  }
  if (!form.empty() && !body) {
    if (StartsWithText(FContentType, "multipart/form-data")) {
      const std::string boundary = "----OrvFormBoundary7d1f3a9c5e";
      body = MultipartBody(form, boundary);
      bodyType = "multipart/form-data; boundary=" + boundary;
    } else {
      std::string text;
      for (const auto* f : form) text += (text.empty() ? "" : "&") + FormPair(*f);
      body = text;
      bodyType = "application/x-www-form-urlencoded";
    }
  }
  out.Url = http::AppendQuery(JoinUrl(baseUrl, resource), query);
  if (!hasAccept) out.Fields.emplace_back("Accept", "application/json");
  if (!cookies.empty()) out.Fields.emplace_back("Cookie", cookies);
  if (body && SendsBodyFor(request.Method)) {
    out.Fields.emplace_back("Content-Type", bodyType.empty() ? FContentType : bodyType);
    out.Body = std::move(body);
  }
  out.Basic = FCustomAuth;
  out.Credentials = Credentials();
  return out;
}

bool TOrvFactoryIntegrationBase::ExecuteRequest(const std::string& AResource, TRESTRequestMethod AMethod,
                                                bool ALogOnFailure) {
  AnswerTaken();  // the answer before, read by no rule
  FJsonResponse.clear();
  FLastFailure.clear();
  FUnreadableReported = false;
  FFailureKey.clear();
  FFailureRepeat = false;
  FCutByStop = false;
  FRequest.Method = AMethod;
  FRequest.Resource = AResource;
  if (RoadHeld()) {
    // the platform asked to be left alone: nothing goes, nothing is counted
    FResponse = http::HttpResponse{};
    FLastFailure = "a plataforma pediu para aguardar (Retry-After)";
    ExportFailed(TFailureScope::Road);
    return false;
  }
  try {
    FResponse = FHttp->Perform(BuildHttpRequest(FRequest, FBaseURL));
    FJsonResponse = FResponse.Body;
    HoldRoadAsAsked(AResource, FResponse);
    const bool ok = IsStatusSuccess(FResponse.Status);
    if (ok) {
      // a product's answer is read before its episode ends (AnswerTaken, AnswerFailed)
      if (FExportingProduct.empty()) {
        SuccessOf(AResource);
      } else {
        FAnswerPendingKey = FailureKey(AResource);
        FAnswerPendingResource = AResource;
      }
      return true;
    }
    FLastFailure = TrimText("HTTP " + std::to_string(FResponse.Status) + " " + FResponse.StatusText);
    ExportFailed(HttpFailureScope(FResponse.Status));
    if (FHoldBack401 && IsStatusUnauthorized(FResponse.Status)) return false;  // the caller renews its token
    FailureOf(AResource);
    if (ALogOnFailure) {
      const std::string code = std::to_string(FResponse.Status);
      Log("JSON", code, code, 0,
          FResponse.StatusText + ": " + ErrorMessageOf(FJsonResponse, Secrets()) + kCR + " Resource: " + AResource + kCR +
              FJsonResponse);
    }
    return false;
  } catch (const std::exception& e) {
    FResponse = http::HttpResponse{};
    FLastFailure = Redacted(e.what());
    if (CutByStop(e)) {
      FCutByStop = true;
      LogCutByStop(AResource);
    } else {
      ExportFailed(HttpFailureScope(0));  // no answer came
      FailureOf(AResource);
      LogNoAnswer(AResource, e.what());
    }
    return false;
  }
}

std::string TOrvFactoryIntegrationBase::RoadKey() const {
  return std::to_string(FAuth->EnviromentID) + "\n" + std::to_string(FAuth->CompanyID);
}

bool TOrvFactoryIntegrationBase::RoadHeld() {
  if (!FRoadHeld && FRoadHolds->HeldUntil(RoadKey(), Now()) > 0) {
    FRoadHeld = true;
    KeepDataUpdate();
  }
  return FRoadHeld;
}

void TOrvFactoryIntegrationBase::HoldRoadAsAsked(const std::string& AResource, const http::HttpResponse& AAnswer) {
  if (AAnswer.Status != 429 && AAnswer.Status != 503) return;
  const auto wait = http::RetryAfter(AAnswer.Field("Retry-After"), SystemClock().now());
  if (!wait || wait->count() <= 0) return;
  FRoadHolds->Hold(RoadKey(), Now(), *wait);
  FRoadHeld = true;
  KeepDataUpdate();
  const TDateTime until = FRoadHolds->HeldUntil(RoadKey(), Now());
  try {
    AppendLogLine(FormatDateTime("", Now()) + " Retry-After -> [" + AResource + ": HTTP " +
                  std::to_string(AAnswer.Status) + ", a plataforma pediu " + std::to_string(wait->count()) +
                  " s; nada é enviado a ela até " + FormatDateTime("dd/mm/yyyy hh:nn:ss", until) + "]");
    SaveLogFile();
  } catch (const std::exception&) {
    // the day file is a help: the hold stands without it
  }
}

void TOrvFactoryIntegrationBase::OutsideReadFailed(const std::string& AResource, const std::string& ACode,
                                                   const std::string& AMessage) {
  BeginOutsideRead(AResource);
  FLastFailure = Redacted(AMessage);
  FailureOf(AResource);
  Log("LOGI", ACode, AResource, 0, AMessage + kCR + " Resource: " + AResource);
  if (FFailureRepeat) return;
  AppendLogLine(FormatDateTime("", Now()) + " Execute Resource -> [" + AResource + ": " + AMessage + "]");
  SaveLogFile();
}

void TOrvFactoryIntegrationBase::OutsideReadAnswered(const std::string& AResource) {
  BeginOutsideRead(AResource);
  SuccessOf(AResource);
}

void TOrvFactoryIntegrationBase::BeginOutsideRead(const std::string& AResource) {
  FLastFailure.clear();
  FFailureKey.clear();
  FFailureRepeat = false;
  FCutByStop = false;
  FRequest.Method = TRESTRequestMethod::rmGET;
  FRequest.Resource = AResource;
}

void TOrvFactoryIntegrationBase::LogNoAnswer(const std::string& AResource, const std::string& ACause) {
  Log("LOGI", FBaseURL, AResource, 0, ACause + kCR + " Resource: " + AResource);
  if (FFailureRepeat) return;  // counted in the day file by FailureOf
  AppendLogLine(FormatDateTime("", Now()) + " Execute Resource -> [" + AResource + ": " + ACause + "]");
  SaveLogFile();
}

const http::Redactor& TOrvFactoryIntegrationBase::Secrets() const {
  for (const auto& c : Credentials()) FSecrets.Add(c.Value);
  return FSecrets;
}

std::string TOrvFactoryIntegrationBase::Redacted(std::string_view AText) const { return Secrets()(AText); }

std::vector<http::NamedCredential> CredentialsOf(const TOrvIntegrationAuth& ASettings) {
  return {{"CONSUMER_KEY", ASettings.ConsumerKey},
          {"CONSUMER_SECRET", ASettings.ConsumerSecret.Reveal()},
          {"ACCESS_TOKEN", ASettings.AccessToken.Reveal()},
          {"REFRESH_TOKEN", ASettings.RefreshToken.Reveal()},
          {"CODE_APP", ASettings.CodeApp.Reveal()}};
}

http::Redactor SecretsOf(const TOrvIntegrationAuth& ASettings) {
  http::Redactor out;
  for (const auto& c : CredentialsOf(ASettings)) out.Add(c.Value);
  return out;
}

std::vector<http::NamedCredential> TOrvFactoryIntegrationBase::Credentials() const { return CredentialsOf(*FAuth); }

std::string TOrvFactoryIntegrationBase::FailureKey(const std::string& AResource) const {
  // a product's requests are an episode of their own: another product taken
  // on the same resource does not end it
  return std::to_string(FAuth->EnviromentID) + "\n" + std::to_string(FAuth->CompanyID) + "\n" +
         std::string(http::MethodName(ToHttp(FRequest.Method))) + " " + AResource +
         (FExportingProduct.empty() ? "" : "\nproduto " + FExportingProduct);
}

void TOrvFactoryIntegrationBase::FailureOf(const std::string& AResource) { FailureOf(AResource, FailureKey(AResource)); }

void TOrvFactoryIntegrationBase::FailureOf(const std::string& AResource, const std::string& AKey) {
  FFailureKey = AKey;
  const FailureEpisodes::Failure f = FEpisodes->Failed(FFailureKey, Now());
  FFailureRepeat = f.Reported;
  if (!f.Reported) return;
  const std::string since = FormatDateTime("dd/mm/yyyy hh:nn:ss", f.Since);
  try {
    AppendLogLine(FormatDateTime("", Now()) + " Falha repetida (" + std::to_string(f.Count) + " desde " + since +
                  ") -> [" + AResource + ": " + FLastFailure + "]");
    SaveLogFile();
  } catch (const std::exception&) {
    // the day file is a help: the count goes on without it
  }
  if (f.CountDue)
    QueueRow("LOGI", FBaseURL, AResource, 0,
        "Resource: " + AResource + " ainda falha: " + std::to_string(f.Count) + " falha(s) seguida(s) desde " + since +
            " (" + FLastFailure + ")");
}

void TOrvFactoryIntegrationBase::SuccessOf(const std::string& AResource) { SuccessOf(AResource, FailureKey(AResource)); }

void TOrvFactoryIntegrationBase::SuccessOf(const std::string& AResource, const std::string& AKey) {
  const auto ended = FEpisodes->Succeeded(AKey);
  if (!ended) return;
  Log(ended->Type, ended->Code, AResource, 1,
      "Resource: " + AResource + " voltou a responder depois de " + std::to_string(ended->Count) +
          " falha(s) seguida(s) desde " + FormatDateTime("dd/mm/yyyy hh:nn:ss", ended->Since));
}

bool TOrvFactoryIntegrationBase::FailureRowHeldBack(const std::string& AType, std::int32_t AStatus) const {
  if (AStatus != 0) return false;
  if (FCutByStop || FTokenLost) return true;  // the lost token's own row tells what did not go
  return FFailureRepeat && AType != "PEDI";
}

bool TOrvFactoryIntegrationBase::CutByStop(const std::exception& e) const {
  const auto* http = dynamic_cast<const http::HttpError*>(&e);
  return (http && http->kind() == http::HttpError::Kind::Cancelled) || StopRequested();
}

void TOrvFactoryIntegrationBase::LogCutByStop(const std::string& AResource) {
  try {
    AppendLogLine(FormatDateTime("", Now()) + " Service stop -> [request cancelled: " + AResource + "]");
    SaveLogFile();
  } catch (const std::exception&) {
    // the day file is a help: a stop goes on without it
  }
}

// ---------------------------------------------------------------------------
// Token, log, settings

bool TOrvFactoryIntegrationBase::RequestOAuth2Token(const std::string& ABaseURL, const std::string& AResource,
                                                    TRESTRequestMethod AMethod,
                                                    const std::function<void(TOrvRestRequest&)>& AProcRequest,
                                                    const std::function<bool(TOrvJSONObject&)>& AFuncResponse,
                                                    bool ASpendsTokens) {
  FFailureKey.clear();
  FFailureRepeat = false;
  FCutByStop = false;
  // Every grant (a new token, a refresh) is one request as far as its
  // failures go: a key refused pass after pass is one episode.
  const std::string key = std::to_string(FAuth->EnviromentID) + "\n" + std::to_string(FAuth->CompanyID) + "\nOAuth2 " + AResource;
  try {
    http::HttpClient client(FHttpSettings);
    client.SetCancelCheck(FStop);
    TOrvRestRequest request;
    request.Method = AMethod;
    request.Resource = AResource;
    if (AProcRequest) AProcRequest(request);
    http::HttpRequest out = BuildHttpRequest(request, ABaseURL);
    out.Basic.reset();  // the token request carries its own credentials
    // the token's request takes the row's road as every other does
    if (RoadHeld()) {
      FLastFailure = "a plataforma pediu para aguardar (Retry-After)";
      return false;
    }
    const http::HttpResponse answer = client.Perform(out);
    HoldRoadAsAsked(AResource, answer);
    TOrvJSONObject parsed = TOrvJSONObject::ParseJson(answer.Body);
    const bool ok = IsStatusSuccess(answer.Status) && AFuncResponse && AFuncResponse(parsed);
    if (ok) {
      FAuthorized = true;
      SaveIntegrationSettings();
      SuccessOf(AResource, key);
      Log("JSON", "Request", "OAuth2", 1, "Requisição Excutada Com Sucesso");
    } else {
      const std::string why = ErrorMessageOf(answer.Body, Secrets());
      FLastFailure = TrimText("HTTP " + std::to_string(answer.Status) + " " + answer.StatusText) +
                     (why.empty() ? "" : ": " + why);
      FailureOf(AResource, key);
      Log("JSON", "Request", "OAuth2", 0, "[ " + std::to_string(answer.Status) + " - " + answer.StatusText + "] " + why);
      if (ASpendsTokens && IsStatusUnauthorized(answer.Status)) {
        ClearTokens();
        SaveIntegrationSettings();
      }
    }
    return ok;
  } catch (const std::exception& e) {
    if (CutByStop(e)) {
      FCutByStop = true;
      LogCutByStop(AResource);
    } else {
      FLastFailure = Redacted(e.what());
      FailureOf(AResource, key);
      Log("JSON", "Request", "OAuth2", 0, std::string(e.what()) + kCR + " Resource: " + AResource);
      if (!FFailureRepeat) {
        AppendLogLine(FormatDateTime("", Now()) + " Execute Resource -> [" + AResource + ": " + e.what() + "]");
        SaveLogFile();
      }
    }
    return false;
  }
}

bool TOrvFactoryIntegrationBase::CallWithTokenRenewal(const std::function<bool()>& ACall,
                                                      const std::function<bool()>& ARenew) {
  if (FTokenLost) return false;  // (a stop still lets the call go out, to be cut as it waits)
  bool ok = false;
  FHoldBack401 = true;
  try {
    ok = ACall();
  } catch (...) {
    FHoldBack401 = false;
    throw;
  }
  FHoldBack401 = false;
  if (ok) return true;
  if (!IsStatusUnauthorized(GetStatusCode())) return false;
  if (!ARenew()) {
    TokenLost();
    return false;
  }
  return ACall();
}

void TOrvFactoryIntegrationBase::TokenLost() {
  FTokenLost = true;
  FAuthorized = false;
  KeepDataUpdate();
}

void TOrvFactoryIntegrationBase::ClearTokens() {
  FAuth->AccessToken.clear();
  FAuth->RefreshToken.clear();
  FAuth->ExpirationAccessToken = JsonDateTime{};
  FAuth->ExpirationRefreshToken = JsonDateTime{};
}

void TOrvFactoryIntegrationBase::Log(const std::string& AType, const std::string& ACode, const std::string& AID,
                                     std::int32_t AStatus, const std::string& AMessage) {
  if (FailureRowHeldBack(AType, AStatus)) return;
  if (AStatus == 0 && AType != "PEDI" && !FFailureKey.empty()) FEpisodes->MarkReported(FFailureKey, AType, ACode);
  QueueRow(AType, ACode, AID, AStatus, AMessage);
}

TIntegrationLogRow TOrvFactoryIntegrationBase::RowOf(const std::string& AType, const std::string& ACode,
                                                     const std::string& AID, std::int32_t AStatus,
                                                     const std::string& AMessage) const {
  TIntegrationLogRow row;
  row.FILIAL = static_cast<std::int32_t>(FAuth->CompanyID);
  row.TIPO = AType;
  row.CODIGO = Redacted(ACode);
  row.INTEGRACAO = Redacted(AID);
  row.STATUS = static_cast<std::int16_t>(AStatus);
  // a failure met while sending a product names it, whatever the request's resource
  const bool unnamed = AStatus == 0 && !FExportingProduct.empty() &&
                       (ACode + AID + AMessage).find(FExportingProduct) == std::string::npos;
  row.MENSAGEM = Redacted(TrimText(unnamed ? AMessage + kCR + "Produto:  " + FExportingProduct : AMessage));
  row.PLATAFORMA = static_cast<std::int16_t>(FAuth->EnviromentID);
  return row;
}

TIntegrationLogRow TOrvFactoryIntegrationBase::OrderRowOf(const std::string& ACode, const std::string& AID,
                                                          std::int32_t AStatus, const std::string& AMessage) const {
  TIntegrationLogRow row = RowOf("PEDI", ACode, AID, AStatus, AMessage);
  row.DATA_REGISTRO = Now();
  return row;
}

void TOrvFactoryIntegrationBase::QueueRow(const std::string& AType, const std::string& ACode, const std::string& AID,
                                          std::int32_t AStatus, const std::string& AMessage) {
  TIntegrationLogRow row = RowOf(AType, ACode, AID, AStatus, AMessage);
  // The rows of one client keep their order and their spacing in time.
  if (!StopRequested()) SystemClock().sleepFor(kLogPause);
  auto records = IntegrationRecordsShared();
  if (!records) return;
  auto& pending = PendingLogs();
  std::lock_guard lock(pending.mutex);
  if (pending.rows.size() >= kMaxPendingLogRows) {
    ++pending.dropped;
    pending.droppedFolder = FLogFolder;
    return;
  }
  pending.rows.push_back({std::move(records), std::move(row), FLogFolder});
  // A writer at work takes this row too; a writer the runner refused or
  // dropped is asked for again by the next row.
  if (!pending.writing) BackgroundRunner::Instance().Post(WritePendingLogs);
}

std::optional<std::vector<std::string>> TOrvFactoryIntegrationBase::SplitStatusList(const std::string& ASetting,
                                                                                    char ASeparator) {
  std::vector<std::string> entries;
  if (TrimText(ASetting).empty()) return entries;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = ASetting.find(ASeparator, from);
    std::string entry = TrimText(ASetting.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (entry.empty()) return std::nullopt;
    entries.push_back(std::move(entry));
    if (at == std::string::npos) return entries;
    from = at + 1;
  }
}

std::optional<std::vector<std::string>> TOrvFactoryIntegrationBase::OrderStatusList(char ASeparator,
                                                                                    const std::string& ATakes) {
  auto entries = SplitStatusList(FAuth->OrderStatus, ASeparator);
  if (!entries)
    LogRefusedOrder("-1", "ORDER_STATUS",
                    "MessageRet:  ORDER_STATUS \"" + TrimText(FAuth->OrderStatus) +
                        "\" recusado: um item vazio na lista; informe " + ATakes +
                        "; nenhum pedido lido, DATA_UPDATE fica onde está");
  return entries;
}

bool TOrvFactoryIntegrationBase::StatusIdsTaken(const std::string& AExample) {
  const std::string takes = "os ids numéricos dos status da plataforma separados por vírgula (ex.: " + AExample + ")";
  const auto ids = OrderStatusList(',', takes);
  if (!ids) return false;
  for (const std::string& id : *ids)
    if (id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) {
      LogRefusedOrder("-1", "ORDER_STATUS",
                      "MessageRet:  ORDER_STATUS \"" + TrimText(FAuth->OrderStatus) + "\" recusado: informe " + takes +
                          "; nenhum pedido lido, DATA_UPDATE fica onde está");
      return false;
    }
  return true;
}

std::string TOrvFactoryIntegrationBase::StatusIds(const std::string& ADefault) const {
  const auto ids = SplitStatusList(FAuth->OrderStatus, ',');
  if (!ids || ids->empty()) return ADefault;
  std::string list;
  for (const std::string& id : *ids) list += (list.empty() ? "" : ",") + id;
  return list;
}

void TOrvFactoryIntegrationBase::LogRefusedOrder(const std::string& ACode, const std::string& AID,
                                                 const std::string& AMessage) {
  LogOncePerRun("PEDI", ACode, AID, AMessage);
}

void TOrvFactoryIntegrationBase::LogChange(const std::string& AType, const std::string& ACode,
                                           const std::string& AID, const std::string& AMessage) {
  if (FCutByStop || FTokenLost) return;
  QueueRow(AType, ACode, AID, 0, AMessage);
}

bool TOrvFactoryIntegrationBase::LogOncePerRun(const std::string& AType, const std::string& ACode,
                                               const std::string& AID, const std::string& AMessage,
                                               bool AEveryPlatform) {
  const std::string key = (AEveryPlatform ? std::string("*\n*")
                                          : std::to_string(FAuth->EnviromentID) + "\n" +
                                                std::to_string(FAuth->CompanyID)) +
                          "\n" + AType + "\n" + ACode + "\n" + AID + "\n" + AMessage;
  if (FailureRowHeldBack(AType, 0)) return false;
  if (FRefusalsLogged && !FRefusalsLogged->First(key)) return false;
  Log(AType, ACode, AID, 0, AMessage);
  return true;
}

void TOrvFactoryIntegrationBase::LogImportedOrder(const std::string& ACode, const std::string& AID,
                                                  const std::string& AMessage) {
  if (FImportLogged) return;
  FImportLogged = true;
  Log("PEDI", ACode, AID, 1, AMessage);
}

TIntegrationLogRow TOrvFactoryIntegrationBase::ImportRowOf(const std::string& ANumber, const std::string& AID) const {
  TIntegrationLogRow row;
  row.FILIAL = static_cast<std::int32_t>(FAuth->CompanyID);
  row.TIPO = "PEDI";
  row.INTEGRACAO = Redacted(ANumber);
  row.STATUS = 1;
  const std::string id = AID == ANumber ? std::string() : " (ID " + AID + ")";
  row.MENSAGEM = Redacted("MessageRet:  Pedido Nº " + ANumber + id + " Registrado com Sucesso! + \rOrçamento: ");
  row.PLATAFORMA = static_cast<std::int16_t>(FAuth->EnviromentID);
  return row;
}

void TOrvFactoryIntegrationBase::AppendLogLine(const std::string& line) { FLogFile.push_back(Redacted(line)); }

std::string TOrvFactoryIntegrationBase::LogFileName() const { return DayLogFilePath(FLogFolder, FLogFileDate); }

void TOrvFactoryIntegrationBase::SaveLogFile() {
  const TDateTime today = Date();
  if (today > FLogFileDate) {
    FLogFile.clear();
    FLogFileDate = today;
  }
  AppendDayLogLines(FLogFolder, FLogFileDate, FLogFile);
  FLogFile.clear();  // saved: the next save appends only what came after
}

void TOrvFactoryIntegrationBase::SaveTextFile(const std::string& AFileName, const std::string& AText) {
  // The copies hold buyers' documents and addresses: the service's user only,
  // also when an older copy was left readable by others.
  const int fd = ::open(AFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error(AFileName + ": " + std::strerror(errno));
  const std::string text = TrimText(AText);
  bool ok = ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  const int error = errno;
  ::close(fd);
  if (!ok) throw std::runtime_error(AFileName + ": " + std::strerror(error));
}

bool TOrvFactoryIntegrationBase::SaveIntegrationSettings() {
  const TOrvIntegrationAuth& a = *FAuth;
  TGrantedTokens t;
  t.Company = static_cast<std::int32_t>(a.CompanyID);
  t.Environment = static_cast<std::int16_t>(a.EnviromentID);
  t.AccessToken = a.AccessToken;
  t.RefreshToken = a.RefreshToken;
  t.ExpirationAccessToken = a.ExpirationAccessToken.value;
  t.ExpirationRefreshToken = a.ExpirationRefreshToken.value;
  t.DateActivated = a.DateActivated.value;
  if (a.StoreId != FTokensRead.StoreId) t.StoreId = a.StoreId;
  t.ReplacedAccessToken = FTokensRead.AccessToken;
  t.ReplacedRefreshToken = FTokensRead.RefreshToken;
  FTokensNotSaved = t;  // until the row has them
  auto dayLine = [&](const std::string& AWhat) {
    try {
      AppendLogLine(FormatDateTime("", Now()) + " SaveIntegrationSettings -> [" + AWhat + "]");
      SaveLogFile();
    } catch (const std::exception&) {
      // the day file is a help: the tokens stay owed without it
    }
  };
  try {
    const auto records = TokenRecords();
    if (!records) throw std::runtime_error("no integration records");
    const std::string row = "INTEGRACAO_REST (FILIAL " + std::to_string(t.Company) + ", ENVIRONMENT " +
                            std::to_string(t.Environment) + ")";
    switch (records->SaveTokens(t)) {
      case TSettingsWrite::Written:
        FTokensNotSaved.reset();
        FTokensSaved = true;
        FTokensRead = {t.AccessToken, t.RefreshToken, t.StoreId.value_or(FTokensRead.StoreId)};
        return true;
      case TSettingsWrite::Held: {
        const bool kept = records->KeepTokensOwed(t);
        if (kept) {
          FTokensNotSaved.reset();  // in the database: a restart finds them
          FTokensSaved = true;
        }
        dayLine(row + " held by another transaction: the tokens are used and " +
                (kept ? "kept in ORV_TOKENS_DEVIDOS" : "kept in memory only") + " until it is free");
        const std::string key = std::to_string(t.Environment) + "\n" + std::to_string(t.Company) + "\ntokens held";
        if (!FRefusalsLogged || FRefusalsLogged->First(key)) {
          const std::string where = kept ? std::string("guardados em ORV_TOKENS_DEVIDOS,")
                                         : "guardados só na memória (perdem-se se o serviço parar antes)," +
                                               TokensOwedTableMissing(*records);
          QueueRow("LOGI", "INTEGRACAO_REST", "OAuth2", 0,
                   "MessageRet:  " + row + " em uso por outra transação (uma tela do ERP com a linha aberta?): os "
                   "tokens renovados não foram gravados nela; o serviço segue com eles, " + where +
                       " e os grava na linha assim que ela for liberada");
        }
        return kept;
      }
      case TSettingsWrite::Changed:
        dayLine(row + " holds other tokens than those renewed (the operator's new key): they stand, the renewed "
                "ones are not written");
        FTokensNotSaved.reset();
        return false;
      case TSettingsWrite::Missing:
        // the row is gone: nothing to write them to
        FTokensNotSaved.reset();
        return false;
    }
  } catch (const std::exception& e) {
    dayLine(e.what());
  }
  return false;
}

void TOrvFactoryIntegrationBase::TokensOwedRefused(const std::string& AFailure) {
  const auto refusal = ServiceTableRefusal(AFailure);
  if (!refusal) return;
  std::string user;
  try {
    user = TrimText(SelectString("select current_user from RDB$DATABASE"));
  } catch (const std::exception&) {
    // the row names the user as the database's words do not
  }
  if (user.empty()) user = "<usuário do serviço>";
  FTokensOwedRefusal = ServiceTableRefusalText(
      *refusal, user, "os tokens renovados enquanto uma tela do ERP segura a linha de INTEGRACAO_REST",
      "eles ficam só na memória (perdem-se se o serviço parar antes); o resto da passagem segue",
      Redacted(AFailure));
  if (!LogOncePerRun("PROD", "-1", refusal->Table, FTokensOwedRefusal)) return;
  try {
    AppendLogLine(FormatDateTime("", Now()) + " " + refusal->Table + " -> [" + FTokensOwedRefusal + "]");
    SaveLogFile();
  } catch (const std::exception&) {
    // the row says it
  }
}

std::string TOrvFactoryIntegrationBase::TokensOwedTableMissing(IIntegrationRecords& ARecords) {
  if (!FTokensOwedRefusal.empty()) return " pois " + FTokensOwedRefusal + ";";
  try {
    const auto gap = ARecords.ServiceTableGap("ORV_TOKENS_DEVIDOS");
    if (!gap) return {};
    std::string statements;
    for (const std::string& s : gap->Statements()) statements += " " + s;
    return " pois falta no banco de dados " + gap->What() +
           ", própria do serviço: execute service_tables.sql (ao lado do programa) no banco, ou:" + statements + ";";
  } catch (const std::exception&) {
    return {};  // the database does not answer: the tokens' own line says so
  }
}

TTokensOwed TOrvFactoryIntegrationBase::TakeTokensOwed() {
  const auto records = TokenRecords();
  if (!records) return {};
  TTokensOwed owed = records->MoveTokensOwed(static_cast<std::int32_t>(FAuth->CompanyID),
                                             static_cast<std::int16_t>(FAuth->EnviromentID));
  if (owed.State == TTokensOwed::Refused) {
    TokensOwedRefused(owed.Failure);
    return owed;
  }
  if (!owed.Tokens) return owed;
  PutTokens(*owed.Tokens, *FAuth);
  // moved: the row holds them now, and a later grant replaces them
  if (owed.State == TTokensOwed::Moved) FTokensRead = {FAuth->AccessToken, FAuth->RefreshToken, FAuth->StoreId};
  return owed;
}

std::string TOrvFactoryIntegrationBase::GetBaseUrlHost() const {
  const std::string base = TrimText(FAuth->BaseUrl);
  const auto colon = base.find(':');
  return colon == std::string::npos ? base : TrimText(base.substr(0, colon));
}

std::int32_t TOrvFactoryIntegrationBase::GetBaseUrlPort() const {
  const std::string base = TrimText(FAuth->BaseUrl);
  const auto colon = base.find(':');
  std::int32_t port = 0;
  if (colon == std::string::npos || !TryStrToInt(base.substr(colon + 1), port)) return 0;
  return port;
}

std::string TOrvFactoryIntegrationBase::GetNfeEmailFolder(TDateTime ADate) const {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(FAuth->PathNfe) / FormatDateTime("yyyy", ADate) / FormatDateTime("mm", ADate) / "Email";
  return (folder / "").string();  // with its closing separator
}

}  // namespace orv
