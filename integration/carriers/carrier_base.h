#pragma once
// The base of the freight-carrier clients (Correios, BrasPress, Rede Sul,
// Patrus...). A carrier object lives for one operation of the shipping
// data-access object: the factory makes it by the class name of the
// integration environment, LoadCarrierSettings gives it its INTEGRACAO_REST
// row (and lets it prepare its token inside the row's time window), one
// carrier operation runs, and the object is freed.
//
// The web calls each use an HTTP client of their own. Their limits are the
// process's carrier settings (carrier_calls.h) when the object is made: a
// connect time-out per request, and the deadline of the app's call
// (SetDeadline; without one, Timeout from when the object was made), shared
// by every carrier and request the call makes. A request that runs into
// either gives the carrier up: the operation's later requests are not sent,
// and LastCallError() names the limit that ended it. So does the stop check
// (SetStopCheck): a request under way when it answers true is cut within a
// second, and the operation sends no other; nothing is logged of it, as the
// carrier did not fail (CutByStop). None of them throws: a
// call that gets no answer gives False, an empty answer text and
// LastCallError(), and is logged as an integration log row with the URL
// redacted. Success is a status of 200 to 210. Every carrier reports a
// failure the same way: False and a message (CallFailureMessage).
//
// A carrier with a token (Correios, Patrus) sends no request without one:
// a token request that failed is what the clerk is told (TokenReady).
//
// The database helpers read and write with ids as parsed integers and texts
// through the literal helpers; a read that fails gives 0 or "", a write that
// fails gives False.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "date_time.h"
#include "base/factory_integration_base.h"
#include "json_value.h"

namespace orv {

class TOrvQryIntegraAPI;
class TOrvTrackingFieldWriter;
class TTypedAnswer;

class TOrvFactoryIntegrationBaseShippingCompany : public TOrvFactoryIntegrationBase {
 public:
  TOrvFactoryIntegrationBaseShippingCompany();

  // The store-platform steps are never called on a carrier.
  void SyncProductsCategories() override {}
  void SyncProductsAttributes() override {}
  void SyncProducts() override {}
  void SyncCustomers() override {}
  void SyncSalesOrder() override {}
  void SyncSalesOrderStatus() override {}
  void SyncSalesOrderInvoices() override {}

  // Reads the carrier's tracking of one invoice (of freight bill
  // AConhecFreteID, 0 when tracking starts from the invoice) and writes it as
  // CONHECIMENTO_FRETE_TRACKING rows.
  virtual bool GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string& ANumeroNFe,
                           const std::string& AChaveAcesso, std::string& MsgError) = 0;
  // The postal tracking of one object number; the carrier's answer in DataRet.
  virtual bool GetTrackingSRO(std::int64_t AFilial, const std::string& ANumeroObjeto,
                              std::optional<json::Object>& DataRet);
  // Sends a shipment order built from an invoice; no carrier here offers it.
  virtual bool SendInvoice(std::int64_t InvoiceID, std::int32_t EnvironmentID, std::optional<json::Object>& DataRet,
                           std::string& MsgError);

  // The message of the last failed carrier operation that has no message
  // parameter (GetTrackingSRO).
  const std::string& LastError() const { return FLastError; }

  // Settings of the web calls (time-outs, CA file); tests point them at
  // their fakes.
  const http::HttpSettings& WebSettings() const { return FWebSettings; }
  void SetWebSettings(http::HttpSettings settings) { FWebSettings = std::move(settings); }

  // ---- Web calls. Each returns True for a status of 200 to 210 and gives
  // the answer body (UTF-8) in AResponse whatever the status.
  bool GetWithHeaders(const std::string& AURL, const TOrvRestParamList& AHeaders, const std::string& AContentType,
                      std::string& AResponse);
  bool GetWithBasicAuth(const std::string& AURL, const std::string& AUser, const std::string& APassword,
                        std::string& AResponse);
  bool GetWithBearer(const std::string& AURL, const std::string& AToken, std::string& AResponse);
  bool PostJsonWithBasicAuth(const std::string& AURL, const std::string& ABody, const std::string& AUser,
                             const std::string& APassword, std::string& AResponse);
  // A form of one "name=value" line.
  bool PostFormLine(const std::string& AURL, const TOrvRestParamList& AHeaders, const std::string& AContentType,
                    std::string& AResponse, const std::string& ALine);
  // A form of the "name=value" lines, each encoded, joined by "&".
  bool PostFormFields(const std::string& AURL, const TOrvRestParamList& AHeaders, const std::string& AContentType,
                      std::string& AResponse, const std::vector<std::string>& ALines);

  // Status of the last web call (0 when it got no answer) and, then, why.
  long LastCallStatus() const { return FLastCallStatus; }
  const std::string& LastCallError() const { return FLastCallError; }
  // Requests this object sent (answered or not).
  int WebCalls() const { return FWebCalls; }
  // The operation ran out of its time limit: no further request is sent.
  bool GaveUp() const { return FGaveUp; }
  // The stop check ended the operation: no further request is sent.
  bool CutByStop() const { return FCutByStop; }
  // The deadline of the app's call this operation belongs to.
  void SetDeadline(std::chrono::steady_clock::time_point ADeadline) { FDeadline = ADeadline; }
  std::chrono::steady_clock::time_point Deadline() const { return FDeadline; }
  // For the operator's row: what the clerk's message leaves out (the
  // database's own text of a tracking not written); empty when nothing.
  const std::string& FailureDetail() const { return FFailureDetail; }
  // For the operator's row of an operation that did its work: what it left
  // out (the oldest events of a tracking past the bound); empty when nothing.
  const std::string& Notice() const { return FNotice; }
  // The one message of a failed call: the error of a call that got no answer,
  // else the answer's "message" member, else the status.
  std::string CallFailureMessage(const std::string& AResponse) const;
  static bool IsCarrierSuccess(long AStatus) { return AStatus >= 200 && AStatus <= 210; }
  // Now is past the expiry, to the millisecond (the expiry itself still serves).
  static bool IsExpired(TDateTime AExpiry);

  // ---- Database helpers.
  std::string GetCompanyCNPJ(std::int64_t ACompanyID);
  std::int64_t GetInvoiceOrderID(std::int64_t AInvoiceID);
  std::string GetBillCodeByFreightBill(std::int64_t AFreightBillID);
  std::string GetBillCodeByInvoice(std::int64_t AInvoiceID);
  bool SetOrderArrivalDate(std::int64_t AOrderID, TDateTime ADate);
  bool SetFreightBillArrival(std::int64_t AFreightBillID, TDateTime ADate);
  // The expected arrival of every order of the freight bill.
  bool SetFreightBillForecast(std::int64_t AFreightBillID, TDateTime ADate);
  bool SetSroConclusion(const std::string& AObjectNumber, TDateTime ADate);
  // The same three inside a caller's transaction: nothing for an id or date
  // that is not positive (an empty number), a failure throws.
  static void SetFreightBillArrival(TOrvConnection& AJoined, std::int64_t AFreightBillID, TDateTime ADate);
  static void SetFreightBillForecast(TOrvConnection& AJoined, std::int64_t AFreightBillID, TDateTime ADate);
  static void SetOrderArrivalDate(TOrvConnection& AJoined, std::int64_t AOrderID, TDateTime ADate);
  static void SetSroConclusion(TOrvConnection& AJoined, const std::string& AObjectNumber, TDateTime ADate);
  // Records the bill code on the invoice's own order and on every order that
  // points to the invoice. With AJoined, inside that connection's transaction
  // (a failure then throws and the caller rolls back).
  bool SetOrdersBillCode(const std::string& ABillCode, std::int64_t AInvoiceID, TOrvConnection* AJoined = nullptr);
  // Writes only the token columns of the settings row back; a row held by
  // another transaction keeps them owed (SaveIntegrationSettings).
  bool SaveTokens();
  std::shared_ptr<IIntegrationRecords> TokenRecords() const override;

 protected:
  static constexpr const char* kUnexpectedAnswer = "Resposta inesperada da transportadora";
  static constexpr const char* kStopped = "interrompida pela parada do servidor";

  void SetLastError(std::string value) { FLastError = std::move(value); }
  void SetFailureDetail(std::string value) { FFailureDetail = std::move(value); }
  // Why the last token request failed ("" when none failed).
  void SetTokenFailure(std::string AReason) { FTokenFailure = std::move(AReason); }
  // A token to send: False, with what the clerk is told, when the token
  // request failed or no token is held (nothing may be sent then).
  bool TokenReady(std::string& MsgError) const;
  // A tracking of a freight bill's invoice asks the carrier only with the
  // freight bill, the invoice and its number; False with what was not done
  // otherwise.
  static bool HasFreightBillInvoice(std::int64_t AConhecFreteID, std::int64_t ALctoNFe,
                                    const std::string& ANumeroNFe, std::string& MsgError);
  // The invoice number as a whole number; False with the message otherwise.
  static bool ParseInvoiceNumber(const std::string& ANumeroNFe, std::int64_t& ANumber, std::string& MsgError);
  // The JSON object of a call's answer; False with the one failure message
  // when the call failed or the answer is no object.
  bool AnswerObject(bool ACallOk, const std::string& AAnswer, json::Value& AParsed, std::string& MsgError) const;
  // The reading of an answer (ARead) stopped: past the call's deadline (the
  // carrier is given up, as after a request) or on a member of another type;
  // True with the message then.
  bool ReadFailed(const TTypedAnswer& ARead, std::string& MsgError);
  // AReceived events of a list, AKept of them written: told in Notice when
  // some were left out.
  void TellEventsKept(std::size_t AReceived, std::size_t AKept);
  // Writes one tracking (the writer's rows, then AMore: the dates) in one
  // transaction of a new connection, its statements and the row locks they
  // wait for within the call's deadline. A conflict with another tracking of
  // the same document (its lock, its update, its insert of the same key)
  // runs it again in a new transaction, which sees the other's rows, until
  // the call's deadline; False when it could not be written, and then
  // nothing of it is: the clerk is told in words, the database's text goes
  // to FailureDetail.
  bool SaveTracking(const TOrvTrackingFieldWriter& AWriter, const std::function<void(TOrvConnection&)>& AMore,
                    std::string& MsgError);

 private:
  bool Call(http::HttpRequest request, std::string& AResponse);
  // "tempo limite de N ms esgotado", N the call's Timeout.
  std::string TimeLimitText() const;
  // The call's deadline passed after the answer came: the tracking is not
  // written and the carrier is given up.
  void OutOfTime(std::string& MsgError);

  http::HttpSettings FWebSettings;
  std::chrono::steady_clock::time_point FDeadline;
  std::chrono::milliseconds FTimeLimit{0};
  long FLastCallStatus = 0;
  std::string FLastCallError;
  std::string FLastError;
  std::string FTokenFailure;
  std::string FFailureDetail;
  std::string FNotice;
  std::size_t FEventsReceived = 0;
  std::size_t FEventsKept = 0;
  int FWebCalls = 0;
  bool FGaveUp = false;
  bool FCutByStop = false;
};

// The carrier class registered as "TOrv" + the environment's class name.
class TOrvFactoryShippingCompany {
 public:
  // Throws std::invalid_argument when no class has that name, std::bad_cast
  // (after freeing what it made) when the class is not a carrier.
  static std::unique_ptr<TOrvFactoryIntegrationBaseShippingCompany> GetIntance(const std::string& AClassName);
};

// Registers the carrier classes in the process's registry (once).
void RegisterCarrierClasses();

// The carrier classes (environment class names, "CorreiosRESTV1" ...), in
// the order of their numbers on the carrier call board; and a class's
// number there, from 1 (0 for a name that is none of them).
const std::vector<std::string>& CarrierClassNames();
int CarrierNumber(const std::string& AClassName);

// Copies the current row of an open settings query (or the empty values when
// it has none) into the carrier and, inside the row's time window, prepares
// its token and authentication.
void LoadCarrierSettings(TOrvFactoryIntegrationBaseShippingCompany& ACarrier, TOrvQryIntegraAPI& AQuery);

// The text parsed as a JSON array, UTF-8 kept as it is; none for a text that
// is not JSON; std::bad_cast for JSON that is not an array.
std::optional<json::Array> ParseJsonArray(const std::string& AText);

}  // namespace orv
