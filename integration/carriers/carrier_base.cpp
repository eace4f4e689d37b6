/*
 * Gives the carrier integrations their common ground: web calls under one time limit, checks on
 * tokens and answers, and the writes that record a tracking. A carrier is made by name in
 * GetIntance and then filled by LoadCarrierSettings, which also prepares its token. The Get and
 * Post helpers build a request and hand it to Call, whose outcome stays in the object for
 * CallFailureMessage and AnswerObject to put into words. The deadline set at construction covers
 * web calls and SaveTracking alike, and once a carrier is given up or stopped, Call refuses
 * further requests. Most database writes come in two forms: one that runs by itself and returns a
 * bool, and one that joins the caller's transaction and lets errors through.
 */
#include "carrier_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <typeinfo>

#include "carrier_calls.h"
#include "class_registry.h"
#include "fb_error.h"
#include "fb_lock_wait.h"
#include "database_manager.h"
#include "base/dmd_integration_orvadm.h"
#include "base/nfe_xml_file.h"
#include "db/integration_records_db.h"
#include "format_settings.h"
#include "db/lib_database.h"
#include "json_text.h"
#include "lib_json.h"
#include "orv_command.h"
#include "orv_database.h"
#include "queries/qry_integration_api.h"
#include "redact.h"
#include "sql_text.h"
#include "tracking_fields.h"
#include "url.h"

namespace orv {
namespace {

// A tracking that met another's is written at most this often (and never
// past the call's deadline): each round, one of those that met commits.
constexpr int kTrackingAttempts = 64;

// Ids enter the SQL below only through this number-to-text step, so the concatenated statements
// carry no free text in their place.
std::string Id(std::int64_t value) { return TOrvDatabase::SqlInt64(value); }

// "name=value" in form encoding; a line without "=" is a name alone.
std::string FormLine(const std::string& line) {
  // Only the first "=" separates: "a=b=c" is the name "a" with the value "b=c". Name and value are
  // encoded apart, so the separator itself stays as it is.
  const auto eq = line.find('=');
  if (eq == std::string::npos) return http::EncodeQueryValue(line);
  return http::EncodeQueryValue(line.substr(0, eq)) + "=" + http::EncodeQueryValue(line.substr(eq + 1));
}

void AddHeaderParams(http::HttpRequest& request, const TOrvRestParamList& headers) {
  // Parameters of another kind are skipped without notice, so a caller that sets the wrong kind
  // sends a request without that header.
  for (const auto& p : headers)
    if (p.Kind == TRESTRequestParameterKind::pkHTTPHEADER) request.Fields.emplace_back(p.Name, p.Value);
}

void ConfigureNetClient(http::HttpRequest& request, const std::string& contentType) {
  request.Fields.emplace_back("Content-Type", contentType);
}

void SetBasicAuthorization(http::HttpRequest& request, const std::string& user, const std::string& password) {
  // Blanks around a stored user or password would become part of the credentials and change them,
  // so both are trimmed.
  request.Basic = http::BasicCredentials{TrimText(user), TrimText(password)};
}

}  // namespace

// The operation's clock starts here, not at the first call. The same Timeout is the limit of a
// single call, the limit named in messages and the distance to the deadline, so an object kept
// longer than that refuses its calls. Make a new one for each operation.
TOrvFactoryIntegrationBaseShippingCompany::TOrvFactoryIntegrationBaseShippingCompany() {
  const TOrvCarrierCallSettings limits = TOrvCarrierCallSettings::Current();
  FWebSettings.ConnectTimeout = limits.ConnectTimeout;
  FWebSettings.Timeout = limits.Timeout;
  FTimeLimit = limits.Timeout;
  FDeadline = std::chrono::steady_clock::now() + limits.Timeout;
}

bool TOrvFactoryIntegrationBaseShippingCompany::GetTrackingSRO(std::int64_t, const std::string&,
                                                               std::optional<json::Object>&) {
  // The default for a carrier without this kind of tracking: nothing is asked and the result
  // object is left as it came.
  return false;
}

bool TOrvFactoryIntegrationBaseShippingCompany::SendInvoice(std::int64_t, std::int32_t,
                                                            std::optional<json::Object>&, std::string& MsgError) {
  MsgError = "Envio de pedido não disponível para esta transportadora";
  return false;
}

// ---------------------------------------------------------------------------
// Web calls

bool TOrvFactoryIntegrationBaseShippingCompany::Call(http::HttpRequest request, std::string& AResponse) {
  // Response and status are reset before any early return, so a refused call cannot show the
  // previous call's answer. Status 0 means that no HTTP answer came, and CallFailureMessage relies
  // on that.
  AResponse.clear();
  FLastCallStatus = 0;
  const std::string limitText = TimeLimitText();
  // A carrier given up is not asked again within the operation, nor one the
  // stop ended.
  if (FCutByStop || StopRequested()) {
    // The flag stays set, so later calls in this object are refused even if StopRequested turns
    // false again. The stop is tested before the deadline, and so is the reason given when both
    // apply.
    FCutByStop = true;
    FLastCallError = kStopped;
    return false;
  }
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - std::chrono::steady_clock::now());
  // With no time left the request is not sent at all, which also keeps a zero or negative timeout
  // from reaching the client. FGaveUp then refuses every later call of this object.
  if (FGaveUp || left.count() <= 0) {
    FGaveUp = true;
    FLastCallError = limitText;
    return false;
  }
  FLastCallError.clear();
  // Counts the requests handed to the client, failed ones included; those refused above are not
  // counted.
  ++FWebCalls;
  try {
    http::HttpSettings settings = FWebSettings;
    // A call gets the shorter of its own limit and what remains of the operation. With a limit of
    // 30000 ms and 20000 ms already spent, this call may take 10000 ms.
    settings.Timeout = std::min(settings.Timeout, left);
    http::HttpClient client(settings);
    // Lets a stop end a request that is already under way, not just keep the next one from
    // starting.
    client.SetCancelCheck([this] { return StopRequested(); });
    const http::HttpResponse answer = client.Perform(request);
    // Status and body are kept for refusals as well. A false result with a nonzero status
    // therefore means that the carrier answered, and its text can still be read for a message.
    FLastCallStatus = answer.Status;
    AResponse = answer.Body;
    return IsCarrierSuccess(answer.Status);
  } catch (const std::exception& e) {
    // An exception that is not an HttpError is treated as a transport failure: its text is kept
    // and logged, and the carrier is not given up.
    const auto* failure = dynamic_cast<const http::HttpError*>(&e);
    const auto kind = failure ? failure->kind() : http::HttpError::Kind::Transport;
    // StopRequested is asked again because a stop may surface as some other error, which would
    // otherwise be logged as a failure of the carrier.
    if (kind == http::HttpError::Kind::Cancelled || StopRequested()) {
      FCutByStop = true;
      FLastCallError = kStopped;
      return false;  // not the carrier's failure: no row
    }
    if (kind == http::HttpError::Kind::Timeout) {
      // The call used up its time, so the carrier is given up, and the message names the
      // operation's whole limit rather than the shorter time this call may have had.
      FGaveUp = true;
      FLastCallError = limitText;
    } else if (kind == http::HttpError::Kind::ConnectTimeout) {
      // A carrier that cannot be reached in time is not tried again either.
      FGaveUp = true;
      FLastCallError = "tempo limite de conexão de " + std::to_string(FWebSettings.ConnectTimeout.count()) +
                       " ms esgotado";
    } else {
      // Other failures leave FGaveUp unset, so the next request of the operation may still go out
      // while time remains.
      FLastCallError = e.what();
    }
    // An exception may carry no text; the log row and the message need some reason.
    if (FLastCallError.empty()) FLastCallError = "erro desconhecido";
    Log("JSON", "Request", request.Url, 0, FLastCallError);
    return false;
  }
}

bool TOrvFactoryIntegrationBaseShippingCompany::GetWithHeaders(const std::string& AURL,
                                                               const TOrvRestParamList& AHeaders,
                                                               const std::string& AContentType,
                                                               std::string& AResponse) {
  // The braces fill method, URL, header fields, body and basic credentials in that order. A GET
  // has neither body nor, here, credentials.
  http::HttpRequest request{http::Method::Get, AURL, {}, std::nullopt, std::nullopt};
  AddHeaderParams(request, AHeaders);
  ConfigureNetClient(request, AContentType);
  return Call(std::move(request), AResponse);
}

bool TOrvFactoryIntegrationBaseShippingCompany::GetWithBasicAuth(const std::string& AURL, const std::string& AUser,
                                                                 const std::string& APassword,
                                                                 std::string& AResponse) {
  http::HttpRequest request{http::Method::Get, AURL, {}, std::nullopt, std::nullopt};
  ConfigureNetClient(request, "application/json");
  // The credentials travel in the request's Basic member, not as a header field built here;
  // GetWithBearer below writes its Authorization field itself.
  SetBasicAuthorization(request, AUser, APassword);
  return Call(std::move(request), AResponse);
}

bool TOrvFactoryIntegrationBaseShippingCompany::GetWithBearer(const std::string& AURL, const std::string& AToken,
                                                              std::string& AResponse) {
  http::HttpRequest request{http::Method::Get, AURL, {}, std::nullopt, std::nullopt};
  ConfigureNetClient(request, "application/json");
  request.Fields.emplace_back("Authorization", "Bearer " + AToken);
  return Call(std::move(request), AResponse);
}

bool TOrvFactoryIntegrationBaseShippingCompany::PostJsonWithBasicAuth(const std::string& AURL,
                                                                      const std::string& ABody,
                                                                      const std::string& AUser,
                                                                      const std::string& APassword,
                                                                      std::string& AResponse) {
  http::HttpRequest request{http::Method::Post, AURL, {}, ABody, std::nullopt};
  SetBasicAuthorization(request, AUser, APassword);
  ConfigureNetClient(request, "application/json");
  return Call(std::move(request), AResponse);
}

bool TOrvFactoryIntegrationBaseShippingCompany::PostFormLine(const std::string& AURL,
                                                             const TOrvRestParamList& AHeaders,
                                                             const std::string& AContentType, std::string& AResponse,
                                                             const std::string& ALine) {
  return PostFormFields(AURL, AHeaders, AContentType, AResponse, {ALine});
}

bool TOrvFactoryIntegrationBaseShippingCompany::PostFormFields(const std::string& AURL,
                                                               const TOrvRestParamList& AHeaders,
                                                               const std::string& AContentType,
                                                               std::string& AResponse,
                                                               const std::vector<std::string>& ALines) {
  std::string body;
  // Lines are joined with "&" after each is encoded, so an "&" inside a value cannot start a new
  // field. {"a=1", "b"} gives "a=1&b".
  for (const auto& line : ALines) body += (body.empty() ? "" : "&") + FormLine(line);
  http::HttpRequest request{http::Method::Post, AURL, {}, body, std::nullopt};
  AddHeaderParams(request, AHeaders);
  ConfigureNetClient(request, AContentType);
  return Call(std::move(request), AResponse);
}

bool TOrvFactoryIntegrationBaseShippingCompany::IsExpired(TDateTime AExpiry) {
  // A TDateTime counts days, so the factor turns it into milliseconds: 0.5 becomes 43200000.
  // Comparing whole milliseconds keeps floating-point residue from deciding. The exact moment of
  // expiry is not yet expired, while an expiry of 0, meaning no date, is.
  const auto ms = [](TDateTime v) { return std::llround(v * 86400000.0); };
  return ms(Now()) > ms(AExpiry);
}

std::string TOrvFactoryIntegrationBaseShippingCompany::CallFailureMessage(const std::string& AResponse) const {
  // No status means there is no answer to read, so the reason comes from Call. It passes through
  // Redacted because error texts can contain parts of the request.
  if (FLastCallStatus == 0)
    return "Falha na comunicação com a transportadora: " +
           Redacted(FLastCallError.empty() ? std::string("sem resposta") : FLastCallError);
  json::Value parsed;
  if (json::TryParse(AResponse, parsed) && parsed.IsObject()) {
    // The carrier's own "message" is preferred when the answer is a JSON object that has one;
    // blank text does not count. Otherwise only the status is told, and the body is not quoted.
    const std::string message = TrimText(TOrvJSONObject::ParseJson(&parsed).GetValueStr("message"));
    if (!message.empty()) return Redacted(message);
  }
  return "A transportadora respondeu com o status " + std::to_string(FLastCallStatus);
}

bool TOrvFactoryIntegrationBaseShippingCompany::TokenReady(std::string& MsgError) const {
  // A recorded failure to get a token comes first and blocks the call even if an older token is
  // still in the settings.
  if (!FTokenFailure.empty()) {
    MsgError = "Token de acesso da transportadora não obtido: " + FTokenFailure;
    return false;
  }
  // The token is tested trimmed, so one made only of blanks counts as missing and no request is
  // spent on it.
  if (TrimText(Auth().AccessToken.Reveal()).empty()) {
    MsgError = "Sem token de acesso da transportadora: a transportadora não foi consultada";
    return false;
  }
  return true;
}

bool TOrvFactoryIntegrationBaseShippingCompany::HasFreightBillInvoice(std::int64_t AConhecFreteID,
                                                                      std::int64_t ALctoNFe,
                                                                      const std::string& ANumeroNFe,
                                                                      std::string& MsgError) {
  // For carriers that track by freight bill only. The checks run from the bill to its invoice, so
  // the message names the first thing missing, and on false the carrier must not be asked.
  if (AConhecFreteID <= 0) {
    MsgError = "Esta transportadora rastreia só pelo Conhecimento de Frete (conhecFreteId): não foi consultada";
    return false;
  }
  if (ALctoNFe <= 0 || TrimText(ANumeroNFe).empty()) {
    MsgError = "Conhecimento de Frete sem Nota Fiscal numerada: a transportadora não foi consultada";
    return false;
  }
  return true;
}

bool TOrvFactoryIntegrationBaseShippingCompany::ParseInvoiceNumber(const std::string& ANumeroNFe,
                                                                   std::int64_t& ANumber, std::string& MsgError) {
  // The whole trimmed text must be a number: " 123 " gives 123, while "123-A" is refused with the
  // text quoted in the message.
  if (TryStrToInt64(TrimText(ANumeroNFe), ANumber)) return true;
  MsgError = "Número da Nota Fiscal inválido: " + TrimText(ANumeroNFe);
  return false;
}

bool TOrvFactoryIntegrationBaseShippingCompany::AnswerObject(bool ACallOk, const std::string& AAnswer,
                                                             json::Value& AParsed, std::string& MsgError) const {
  // Takes the result of Call together with its answer, so it must run before another call replaces
  // the stored status and error.
  if (!ACallOk) {
    MsgError = CallFailureMessage(AAnswer);
    return false;
  }
  // Valid JSON is not enough: an array or a bare number is refused too, as callers go on to read
  // named fields. AParsed is meaningful only when this returns true.
  if (json::TryParse(AAnswer, AParsed) && AParsed.IsObject()) return true;
  MsgError = kUnexpectedAnswer;
  return false;
}

// ---------------------------------------------------------------------------
// Database helpers

std::string TOrvFactoryIntegrationBaseShippingCompany::GetCompanyCNPJ(std::int64_t ACompanyID) {
  // Ids of zero or less stand for "none" in these lookups, and the database is not asked.
  if (ACompanyID <= 0) return {};
  return SelectString("select CNPJ  from FILIAL  where CODIGO = " + Id(ACompanyID));
}

std::int64_t TOrvFactoryIntegrationBaseShippingCompany::GetInvoiceOrderID(std::int64_t AInvoiceID) {
  if (AInvoiceID <= 0) return 0;
  return SelectInteger("select FA.NUM_PE from FATURA FA where FA.CODIGO = " + Id(AInvoiceID));
}

std::string TOrvFactoryIntegrationBaseShippingCompany::GetBillCodeByFreightBill(std::int64_t AFreightBillID) {
  if (AFreightBillID <= 0) return {};
  // A freight bill may cover several orders. One row is taken, and without an ORDER BY nothing
  // fixes which order's number it is.
  return SelectString(
      "select first 1 skip 0 PE.NUM_CONHEC from CONHECIMENTO_FRETE_PEDIDOS CFP left join PEDIDO PE on "
      "(CFP.PEDIDO = PE.CODIGO) where CFP.CONHECIMENTO_FRETE = " +
      Id(AFreightBillID));
}

std::string TOrvFactoryIntegrationBaseShippingCompany::GetBillCodeByInvoice(std::int64_t AInvoiceID) {
  if (AInvoiceID <= 0) return {};
  std::string code = SelectString("select PE.NUM_CONHEC from PEDIDO PE  where PE.NUM_FA = " + Id(AInvoiceID));
  if (code.empty())
    code = SelectString(
        "select PE.NUM_CONHEC from FATURA FA inner join PEDIDO PE on (PE.NUM_FA = FA.CODIGO) where FA.CODIGO = " +
        Id(AInvoiceID));
  return code;
}

namespace {

std::string OrderArrivalSql(std::int64_t AOrderID, TDateTime ADate) {
  // One row per order: an existing row gets only its arrival date changed and keeps its other
  // columns, such as the forecast written below; a missing row is inserted.
  return " update or insert into PEDIDO_EXPEDICAO(PEDIDO, DATA_CHEGADA)  values(" + Id(AOrderID) + ", " +
         TOrvLibDatabase::ToDate(ADate) + ")  matching(PEDIDO)";
}

std::string FreightBillArrivalSql(std::int64_t AFreightBillID, TDateTime ADate) {
  // With no column list the two values follow the table's own column order, so adding or
  // reordering columns there breaks this statement.
  return "update or insert into CONHECIMENTO_FRETE_CHEGADA values(" + Id(AFreightBillID) + "," +
         TOrvLibDatabase::ToDate(ADate) + ")  matching(CONHECIMENTO_FRETE)";
}

std::string FreightBillForecastSql(std::int64_t AFreightBillID, TDateTime ADate) {
  // The forecast is stored per order, so the block walks the orders of the freight bill and
  // updates or inserts a row for each, all in one statement. A bill without orders writes nothing
  // and is no error.
  return " execute block  as  declare variable V_PEDIDO integer;  begin  for  select CFP.PEDIDO  from "
         "CONHECIMENTO_FRETE_PEDIDOS CFP  where CFP.CONHECIMENTO_FRETE = " +
         Id(AFreightBillID) +
         " order by CFP.CONHECIMENTO_FRETE, CFP.PEDIDO  into :V_PEDIDO  do  begin  update or insert into "
         "PEDIDO_EXPEDICAO(PEDIDO, PREVISAO_CHEGADA)  values(:V_PEDIDO, " +
         TOrvLibDatabase::ToDate(ADate) + ")  matching(PEDIDO);  end  end ";
}

// Runs on the caller's connection and catches nothing, so an error reaches whoever owns the
// transaction and can undo all of it.
void RunJoined(TOrvConnection& AJoined, const std::string& ASql) {
  TOrvCommand command(AJoined);
  command.CommandText() = {ASql};
  command.Execute();
}

}  // namespace

bool TOrvFactoryIntegrationBaseShippingCompany::SetOrderArrivalDate(std::int64_t AOrderID, TDateTime ADate) {
  if (AOrderID <= 0) return false;
  return ExecuteSQL(OrderArrivalSql(AOrderID, ADate));
}

bool TOrvFactoryIntegrationBaseShippingCompany::SetFreightBillArrival(std::int64_t AFreightBillID, TDateTime ADate) {
  // Without an id or a date no statement is sent, and false tells the caller that nothing was
  // written.
  if (AFreightBillID <= 0 || ADate <= 0) return false;
  return ExecuteSQL(FreightBillArrivalSql(AFreightBillID, ADate));
}

bool TOrvFactoryIntegrationBaseShippingCompany::SetFreightBillForecast(std::int64_t AFreightBillID, TDateTime ADate) {
  if (AFreightBillID <= 0 || ADate <= 0) return false;
  return ExecuteSQL(FreightBillForecastSql(AFreightBillID, ADate));
}

bool TOrvFactoryIntegrationBaseShippingCompany::SetSroConclusion(const std::string& AObjectNumber, TDateTime ADate) {
  // Tested here as well because the joined form returns silently on a blank number, which would be
  // reported as success.
  if (TrimText(AObjectNumber).empty()) return false;
  try {
    auto connection = TOrvDatabaseManager::NewConnectionMain();
    SetSroConclusion(*connection, AObjectNumber, ADate);
    return true;
  } catch (const std::exception&) {
    // The reason for the failure is dropped; callers that need it should use the joined form,
    // which lets the exception through.
    return false;
  }
}

void TOrvFactoryIntegrationBaseShippingCompany::SetOrderArrivalDate(TOrvConnection& AJoined, std::int64_t AOrderID,
                                                                    TDateTime ADate) {
  // In the joined forms a missing id or date is skipped silently, so a tracking without that
  // detail can still commit the rest.
  if (AOrderID > 0) RunJoined(AJoined, OrderArrivalSql(AOrderID, ADate));
}

void TOrvFactoryIntegrationBaseShippingCompany::SetFreightBillArrival(TOrvConnection& AJoined,
                                                                      std::int64_t AFreightBillID, TDateTime ADate) {
  if (AFreightBillID > 0 && ADate > 0) RunJoined(AJoined, FreightBillArrivalSql(AFreightBillID, ADate));
}

void TOrvFactoryIntegrationBaseShippingCompany::SetFreightBillForecast(TOrvConnection& AJoined,
                                                                       std::int64_t AFreightBillID, TDateTime ADate) {
  if (AFreightBillID > 0 && ADate > 0) RunJoined(AJoined, FreightBillForecastSql(AFreightBillID, ADate));
}

void TOrvFactoryIntegrationBaseShippingCompany::SetSroConclusion(TOrvConnection& AJoined,
                                                                 const std::string& AObjectNumber, TDateTime ADate) {
  const std::string number = TrimText(AObjectNumber);
  if (number.empty()) return;
  TOrvCommand command(AJoined);
  // The object number is text and goes in as a parameter instead of being joined to the SQL. This
  // is an update only: a number not in the table changes no row and is not reported.
  command.CommandText() = {"update CORREIOS_SRO set CONCLUSAO = " + TOrvLibDatabase::ToDate(ADate),
                           "where OBJETO_SRO = :OBJETO_SRO"};
  command.Params().Add("OBJETO_SRO").SetAsString(number);
  command.Execute();
}

std::string TOrvFactoryIntegrationBaseShippingCompany::TimeLimitText() const {
  return "tempo limite de " + std::to_string(FTimeLimit.count()) + " ms esgotado";
}

void TOrvFactoryIntegrationBaseShippingCompany::OutOfTime(std::string& MsgError) {
  // Also used when the database, not the carrier, ran out of time, since both spend the same
  // deadline.
  FGaveUp = true;  // the call's other carriers and invoices are not asked either
  FLastCallError = TimeLimitText();
  MsgError = "Rastreio não gravado: " + TimeLimitText();
}

bool TOrvFactoryIntegrationBaseShippingCompany::ReadFailed(const TTypedAnswer& ARead, std::string& MsgError) {
  // True means the read failed and MsgError says why, so the caller must stop. Running out of time
  // is tested first because it also ends the remaining calls; on false MsgError is left untouched.
  if (ARead.TimedOut()) {
    OutOfTime(MsgError);
    return true;
  }
  if (!ARead.Unexpected()) return false;
  MsgError = ARead.Failure(kUnexpectedAnswer);
  return true;
}

void TOrvFactoryIntegrationBaseShippingCompany::TellEventsKept(std::size_t AReceived, std::size_t AKept) {
  // Answers kept whole add nothing to the totals. With 120 received and 100 kept, the notice tells
  // 120, 100 and 20; a later 50 with 30 kept makes it 170, 130 and 40.
  if (AReceived <= AKept) return;
  FEventsReceived += AReceived;
  FEventsKept += AKept;
  FNotice = "A transportadora enviou " + std::to_string(FEventsReceived) + " ocorrências: gravadas as " +
            std::to_string(FEventsKept) + " mais recentes; as " + std::to_string(FEventsReceived - FEventsKept) +
            " mais antigas não foram gravadas";
}

bool TOrvFactoryIntegrationBaseShippingCompany::SaveTracking(const TOrvTrackingFieldWriter& AWriter,
                                                             const std::function<void(TOrvConnection&)>& AMore,
                                                             std::string& MsgError) {
  FFailureDetail.clear();
  // The write is the call's too: its statements and the row locks they wait
  // for end at the call's deadline.
  const fb::CallDeadlineScope deadline(FDeadline);
  for (int attempt = 1;; ++attempt) {
    bool conflict = false;
    try {
      // The fields and the caller's extra writes share one transaction, so both are saved or
      // neither is. Each round starts over, so the writer and AMore may run many times and must
      // have no effects outside this connection.
      TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& connection) {
        AWriter.Write(connection);
        if (AMore) AMore(connection);
      });
      return true;
    } catch (const fb::FbError& e) {
      // With update-or-insert on the key, a key already taken can only be
      // another tracking's row that was not committed when this one looked.
      conflict = e.kind() == fb::ErrorKind::LockConflict || e.kind() == fb::ErrorKind::UniqueKey;
      // The database's own text is kept apart for the log; the message given to the caller stays
      // general.
      FFailureDetail = e.what();
    } catch (const std::exception& e) {
      FFailureDetail = e.what();
    }
    // The other tracking has committed or given up by now: a new
    // transaction sees its rows and updates them.
    const bool inTime = std::chrono::steady_clock::now() < FDeadline;
    // Only a conflict is worth another round, as any other error would come back the same.
    // Attempts are counted from 1, so there are at most 64 rounds.
    if (conflict && attempt < kTrackingAttempts && inTime) continue;
    // A failure that is no conflict and comes after the deadline is taken as the time limit ending
    // the statement, not as a refusal by the database. A conflict that late keeps its own message,
    // which asks for a new try.
    if (!conflict && !inTime) {
      OutOfTime(MsgError);
      return false;
    }
    MsgError = conflict ? "Rastreio não gravado: outro rastreio do mesmo documento não terminou a tempo; tente "
                          "novamente em instantes"
                        : "Rastreio não gravado: o banco de dados recusou a gravação (detalhes no log de integração)";
    return false;
  }
}

bool TOrvFactoryIntegrationBaseShippingCompany::SetOrdersBillCode(const std::string& ABillCode,
                                                                  std::int64_t AInvoiceID, TOrvConnection* AJoined) {
  if (AInvoiceID <= 0) return false;
  // Orders are linked to an invoice from both sides: the invoice names one order, and orders may
  // name the invoice. Both selects run outside AJoined, whatever connection the update uses.
  std::string list = SelectString("select FA.NUM_PE from FATURA FA where FA.CODIGO = " + Id(AInvoiceID));
  const std::string others =
      SelectString("select list(PE.CODIGO,',') from PEDIDO PE where PE.NUM_FA = " + Id(AInvoiceID));
  // "10" and "11,12" become "10,11,12"; the comma is left out when the invoice names no order. An
  // order found from both sides appears twice, which does no harm inside IN.
  if (!others.empty()) list += (list.empty() ? "" : ",") + others;
  // Only whole numbers reach the statement; with none there is nothing to mark.
  const std::string ids = TOrvDatabase::SqlIntegerList(list);
  if (ids.empty()) return false;
  const std::string sql = "update PEDIDO set   NUM_CONHEC = " + SqlQuoted(ABillCode) +
                          " ,TIPO_NUM_CONHEC = 'CTF' where CODIGO in(" + ids + ")";
  // Alone, a failure comes back as false; joined, it is thrown so that the caller's transaction
  // does not commit without the mark.
  if (!AJoined) return ExecuteSQL(sql);
  TOrvCommand command(*AJoined);
  command.CommandText() = {sql};
  command.Execute();
  return true;
}

bool TOrvFactoryIntegrationBaseShippingCompany::SaveTokens() { return SaveIntegrationSettings(); }

std::shared_ptr<IIntegrationRecords> TOrvFactoryIntegrationBaseShippingCompany::TokenRecords() const {
  // the carriers' calls write the database whatever records log their rows
  return std::make_shared<TIntegrationRecordsDb>();
}

// ---------------------------------------------------------------------------
// Factory, registration, settings

std::unique_ptr<TOrvFactoryIntegrationBaseShippingCompany> TOrvFactoryShippingCompany::GetIntance(
    const std::string& AClassName) {
  // The classes must be registered before the lookup, or every name would be unknown. Callers pass
  // the name without its "TOrv" prefix, which is added here.
  RegisterCarrierClasses();
  const std::string name = "TOrv" + AClassName;
  if (!Classes().Contains(name)) throw std::invalid_argument("Class " + name + " not found");
  std::unique_ptr<TOrvFactoryIntegrationBase> made = Classes().Create<TOrvFactoryIntegrationBase>(name);
  auto* carrier = dynamic_cast<TOrvFactoryIntegrationBaseShippingCompany*>(made.get());
  if (!carrier) throw std::bad_cast();  // `made` frees what was made
  // Ownership moves only after the cast has succeeded: `made` lets go, and the new pointer takes
  // the same object under its carrier type. Releasing earlier would leak it when the cast fails.
  made.release();
  return std::unique_ptr<TOrvFactoryIntegrationBaseShippingCompany>(carrier);
}

// Copies the row the query stands on; the caller must have opened it, and it is not moved here. An
// empty query still gives the carrier settings, with company and environment 0, so Auth() can be
// read afterwards.
void LoadCarrierSettings(TOrvFactoryIntegrationBaseShippingCompany& ACarrier, TOrvQryIntegraAPI& AQuery) {
  auto a = std::make_unique<TOrvIntegrationAuth>();
  std::string pathNfeBase;
  if (!AQuery.IsEmpty()) {
    a->CompanyID = AQuery.GetFILIAL();
    a->EnviromentID = AQuery.GetENVIRONMENT();
    // Only the value 1 turns the integration on; any other number leaves it off.
    a->Active = AQuery.GetACTIVE() == 1;
    a->BaseUrl = AQuery.GetBASE_URL();
    a->ResourceURI = AQuery.GetRESOURCE_URI();
    a->ConsumerKey = AQuery.GetCONSUMER_KEY();
    a->ConsumerSecret = AQuery.GetCONSUMER_SECRET();
    a->Authentication = AQuery.GetAUTHENTICATION();
    a->DataUpdate = AQuery.GetDATA_UPDATE();
    a->DefaultPriceList = AQuery.GetTABELA_PRECOS();
    a->DefaultCategory = AQuery.GetCATEGORIA_PRE_VENDA();
    a->BaseURLImage = AQuery.GetBASE_URL_IMAGES();
    a->PathLocalImage = AQuery.GetPATH_LOCAL_IMAGES();
    a->TypeOfSale = AQuery.GetMOVIMENTO();
    a->Classification = AQuery.GetCLASSIFICA();
    a->CodeApp = AQuery.GetCODE_APP();
    a->AccessToken = AQuery.GetACCESS_TOKEN();
    a->RefreshToken = AQuery.GetREFRESH_TOKEN();
    a->ExpirationAccessToken = AQuery.GetEXPIRATION_ACCESS_TOKEN();
    a->ExpirationRefreshToken = AQuery.GetEXPIRATION_REFRESH_TOKEN();
    a->DateActivated = AQuery.GetDATE_ACTIVATED();
    a->ApiHost = AQuery.GetAPI_HOST();
    a->StoreId = AQuery.GetSTORE_ID();
    a->OrderStatus = AQuery.GetORDER_STATUS();
    a->OrderSync = AQuery.GetORDER_SYNC();
    a->SyncTributos = AQuery.GetSYNC_TRIBUTOS();
    a->Sleep = AQuery.GetSLEEP();
    a->SyncProducts = AQuery.GetSYNC_PRODUCTS();
    a->SyncInventory = AQuery.GetSYNC_INVENTORY();
    a->SyncPricesList = AQuery.GetSYNC_PRICESLIST();
    a->SyncSalesOrder = AQuery.GetSYNC_SALESORDER();
    a->SyncTimeStart = AQuery.GetSYNC_TIME_START();
    a->SyncTimeEnd = AQuery.GetSYNC_TIME_END();
    a->SyncProductStoreID = AQuery.GetSYNC_PRODUCT_STOREID();
    a->SyncInventoryStoreID = AQuery.GetSYNC_INVENTORY_STOREID();
    a->SyncStockMin = AQuery.GetSYNC_STOCK_MIN();
    a->SyncInvoices = AQuery.GetSYNC_INVOICES();
    a->CodigoSegmento = AQuery.GetCODIGO_SEGMENTO();
    a->CodigoLoja = AQuery.GetCODIGO_LOJA();
    a->SyncInvoicStorageID = AQuery.GetSYNC_INVOICE_STOREID();
    a->SyncItemOriginal = AQuery.GetSYNC_ITEM_ORIGINAL();
    pathNfeBase = AQuery.GetPATH_NFE_BASE();
  } else {
    a->CompanyID = 0;
    a->EnviromentID = 0;
  }
  a->PathNfe = NfeCompanyFolder(pathNfeBase, a->CompanyID);
  // Without a stock branch of its own, the company's own branch is used: 0 with company 3 becomes
  // 3.
  if (a->SyncInventoryStoreID <= 0) a->SyncInventoryStoreID = static_cast<std::int32_t>(a->CompanyID);
  // Worked out before the move below, which leaves `a` empty. Both ids at 0 mean that no row was
  // read.
  const bool row = a->CompanyID != 0 || a->EnviromentID != 0;
  ACarrier.SetAuth(std::move(a));
  // Comes after SetAuth, when the carrier has its settings, and before PrepareToken. Without a row
  // there is no integration that tokens could belong to.
  if (row) ACarrier.TakeTokensOwed();
  const TOrvIntegrationAuth& auth = ACarrier.Auth();
  // Outside the sync hours no token is prepared, and TokenReady later judges whatever token the
  // settings hold. The token comes before PrepareAuth, and that order must stay.
  if (TDmdIntegrationOrvAdm::InsideWindow(Now(), auth.SyncTimeStart, auth.SyncTimeEnd)) {
    ACarrier.PrepareToken();
    ACarrier.PrepareAuth();
  }
}

std::optional<json::Array> ParseJsonArray(const std::string& AText) {
  json::Value value;
  // Text that is not JSON and JSON that is not an array are told apart: "x" gives nullopt, "{}"
  // throws bad_cast, and "[]" gives an empty array.
  if (!json::TryParse(AText, value)) return std::nullopt;
  if (!value.IsArray()) throw std::bad_cast();
  return std::move(value.AsArray());
}

}  // namespace orv
