#pragma once
// The base of every store-platform client (Tray, WooCommerce, Magazord,
// AnyMarket, Bling, ...). A client object lives for one settings row of one
// pass: the pass makes it by class name, gives it the row's settings, lets it
// prepare its token and authentication inside the row's time window, calls
// its synchronisation steps and frees it.
//
// The base owns what every client shares: one outgoing HTTP client (its
// connection kept between requests), the request being built and the last
// answer, the settings, the authorisation flag, an in-memory log appended to
// the day file "Log_yyyy_mm_dd.txt", the integration log rows (MAGENTO_LOGS,
// written in the background) and the OAuth2 token request.
//
// Requests never throw: a status other than 200, 201, 202 or 204 gives false
// and (when asked) a "JSON" log row; no answer at all gives false, a "LOGI"
// row and a day-file line with the cause (always, whoever sent it). A request
// the service's stop cut short writes no failure row, nor does anything the
// client logs about it. A request that carries a credential of the settings
// (CONSUMER_KEY, CONSUMER_SECRET, ACCESS_TOKEN, REFRESH_TOKEN, CODE_APP, in
// the URL, a header, the body or as Basic) is never sent over plain http to
// a host that is not loopback: it is refused with that row, naming the
// setting. A request that keeps failing is one episode (see
// base/failure_episodes.h): its first failure's rows are written, the
// repeats are counted, its first success writes one row. Everything logged
// passes through the redactor, and the settings' secrets are never written
// anywhere but to their own row.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "date_time.h"
#include "failure_scope.h"
#include "http_client.h"
#include "redact.h"
#include "json_value.h"
#include "lib_json.h"
#include "model_integration_auth.h"
#include "model_sales_order.h"
#include "orv_connection.h"
#include "base/failure_episodes.h"
#include "base/held_queue_rows.h"
#include "base/road_holds.h"
#include "base/integration_lookups.h"
#include "base/integration_records.h"
#include "base/order_importer.h"
#include "base/quote_saving.h"
#include "base/reported_once.h"

namespace orv {

enum class TRESTRequestMethod { rmPOST, rmPUT, rmGET, rmDELETE, rmPATCH };

enum class TRESTRequestParameterKind { pkCOOKIE, pkGETorPOST, pkURLSEGMENT, pkHTTPHEADER, pkREQUESTBODY, pkFILE, pkQUERY };

// One extra request parameter.
class TOrvRestParams {
 public:
  TOrvRestParams() = default;
  TOrvRestParams(std::string name, TRESTRequestParameterKind kind, std::string value)
      : Name(std::move(name)), Kind(kind), Value(std::move(value)) {}
  void SetName(std::string v) { Name = std::move(v); }
  void SetKind(TRESTRequestParameterKind v) { Kind = v; }
  void SetValue(std::string v) { Value = std::move(v); }

  std::string Name;
  TRESTRequestParameterKind Kind = TRESTRequestParameterKind::pkGETorPOST;
  std::string Value;
};
using TOrvRestParamList = std::vector<TOrvRestParams>;

// The request a client builds before it is sent: method, resource relative to
// the base URL, parameters, body and content type.
struct TOrvRestRequest {
  TRESTRequestMethod Method = TRESTRequestMethod::rmGET;
  std::string Resource;
  TOrvRestParamList Params;
  std::optional<std::string> Body;
  std::string BodyContentType;
  // Adds one parameter (a header, a query or form value, a URL segment
  // written "{name}" in the resource, a cookie).
  void AddParameter(std::string name, std::string value, TRESTRequestParameterKind kind) {
    Params.emplace_back(std::move(name), kind, std::move(value));
  }
  void AddBody(std::string body, std::string contentType) {
    Body = std::move(body);
    BodyContentType = std::move(contentType);
  }
};

// What came of sending one product, or one part of it (its stock, its
// price, the product itself): taken; refused for good (a 4xx other than 401,
// 403, 408 and 429: sending it again would change nothing); or to be sent
// again (no answer, an answer cut or unreadable, 401, 403, 408, 429, a 5xx,
// or the ERP not ready to send it); or not sent at all, as the ERP does not
// hold yet what the platform needs of it (its link, its category): it waits
// in the queue, and counts for none of the pass's bound.
enum class TExportOutcome { Taken, RefusedForGood, Retry, Waits };
// What a look-up of a product by its code said: the platform ids of the
// code (empty: not there), or that it did not say (failed: the outcome the
// product takes; nothing may be created).
struct TProductLookup {
  std::vector<std::int64_t> ids;
  std::optional<TExportOutcome> failed;
  // The platform id to write to, 0 to create.
  std::int64_t Id() const { return ids.empty() ? 0 : ids.front(); }
};
// The outcome of a product whose parts came out as A and B: to be sent again
// when either part is (or waits); refused when either part was refused; else
// taken.
TExportOutcome CombineOutcomes(TExportOutcome A, TExportOutcome B);

class TOrvQryItems;

// Where stop requests of the service reach the clients: asked between steps
// and while a request waits.
using TStopCheck = std::function<bool()>;

// The credentials a settings row holds, named by their columns; the redactor
// that hides them.
std::vector<http::NamedCredential> CredentialsOf(const TOrvIntegrationAuth& ASettings);
http::Redactor SecretsOf(const TOrvIntegrationAuth& ASettings);

class TOrvFactoryIntegrationBase {
 public:
  TOrvFactoryIntegrationBase();
  virtual ~TOrvFactoryIntegrationBase();
  TOrvFactoryIntegrationBase(const TOrvFactoryIntegrationBase&) = delete;
  TOrvFactoryIntegrationBase& operator=(const TOrvFactoryIntegrationBase&) = delete;

  // Settings of the row; the client owns them.
  TOrvIntegrationAuth& Auth() { return *FAuth; }
  const TOrvIntegrationAuth& Auth() const { return *FAuth; }
  // What a row, a day-file line or a failure text may hold of AText: the
  // settings' credentials (those of now and those replaced in this run) and
  // every named credential value hidden, whatever the platform repeated.
  const http::Redactor& Secrets() const;
  std::string Redacted(std::string_view AText) const;
  // The settings as the pass read them from the row: what a token grant
  // replaces is taken from them (see SaveIntegrationSettings).
  void SetAuth(std::unique_ptr<TOrvIntegrationAuth> value);
  bool Authorized() const { return FAuthorized; }
  void SetAuthorized(bool value) { FAuthorized = value; }

  // The folder of the day log file ("" = the current folder), the HTTP
  // settings (time-outs, CA file) and the stop check, set by whoever made
  // the client before it runs.
  void SetLogFolder(std::string folder) { FLogFolder = std::move(folder); }
  void SetHttpSettings(http::HttpSettings settings);
  void SetStopCheck(TStopCheck check);
  bool StopRequested() const { return FStop && FStop(); }
  // Nothing more of this pass goes out: the service stops, the platform
  // refused the client's token and no new one could be had (TokenLost), or
  // it asked to be left alone for a while (SetRoadHolds). The
  // loops over orders, products, statuses and invoices end on it, and what
  // they did not do is not told item by item: the token request's row tells
  // it once.
  bool PassCut() const { return StopRequested() || FTokenLost || FRoadHeld; }

  // Optional and abstract steps, in the order the pass may call them.
  virtual void ClearRequestParams();
  virtual void PrepareRequest() {}
  virtual void SyncProductsCategories() = 0;
  virtual void SyncProductsAttributes() = 0;
  virtual void SyncProducts() = 0;
  virtual void SyncCustomers() = 0;
  virtual void SyncSalesOrder() = 0;
  virtual void SyncSaleOrderByID(const std::string& AID) { (void)AID; }
  virtual void SyncSalesOrderStatus() = 0;
  virtual void SyncSalesOrderInvoices() = 0;
  virtual void SyncPayments() {}
  virtual void PrepareToken() { FAuthorized = true; }
  virtual void PrepareData() {}

  // Base URL := BaseUrl + ResourceURI; HTTP Basic with the consumer key and
  // secret when Authentication is 2. Nothing unless the switch is on.
  void PrepareAuth();
  void SetIsPrepareAuth(bool value) { FIsPrepareAuth = value; }

  // The client's own connection to the main database, made at first use and
  // lent to every query it opens.
  TOrvConnection& GetConnection();

  const std::string& BaseURL() const { return FBaseURL; }
  void SetBaseURL(std::string url) { FBaseURL = std::move(url); }
  const std::string& ContentType() const { return FContentType; }
  TOrvRestRequest& GetRestRequest() { return FRequest; }
  long GetStatusCode() const { return FResponse.Status; }
  const http::HttpResponse& GetResponse() const { return FResponse; }
  std::string GetJsonResponse() const { return FJsonResponse; }
  std::vector<std::string>& GetLogFile() { return FLogFile; }

  // The last answer parsed as UTF-8 JSON; none when it does not parse or is
  // of the other kind. A successful answer that is not UTF-8 JSON writes a
  // "JSON" row naming the resource and why, once per answer.
  std::optional<json::Array> GetResponseJsonArray();
  std::optional<json::Object> GetResponseJsonObject();
  // The same for an answer in which one order may hold text that is not
  // UTF-8: such bytes are kept, so that only that order is set aside (see
  // storejson::SetAsideIfNotUtf8); an answer that is not JSON is reported.
  std::optional<json::Value> GetResponseJsonKeepingBadText();

  // One order read alone at AResource (an entry no list carried, read by its
  // id) by ARequest (a plain GET by default): its detail, or why it failed
  // ("o pedido", the resource, the failure; one the platform refuses for
  // good is not transient).
  TOrderDetail ReadOrderAt(const std::string& AResource, const std::function<bool()>& ARequest = {});

  // Requests: each starts with ResetRequest and ends with ExecuteRequest.
  bool RequestGet(const std::string& AResource);
  bool RequestGetEx(const std::string& AResource, bool ALogOnFailure);
  bool RequestGetParams(const std::string& AResource, TOrvRestParamList& AParams, bool ALogOnFailure);
  bool RequestDelete(const std::string& AResource);
  bool RequestSend(const std::string& AResource, const std::string& ABody, TRESTRequestMethod AMethod);
  bool RequestPost(const std::string& AResource, const std::string& ABody, TOrvRestParamList& AParams,
                   const std::string& AContentType);
  bool RequestPut(const std::string& AResource, const std::string& ABody, TOrvRestParamList& AParams,
                  const std::string& AContentType);
  bool RequestPatch(const std::string& AResource, const std::string& ABody, TOrvRestParamList& AParams,
                    const std::string& AContentType);
  bool RequestPutJson(const std::string& AResource, const std::string& ABody);
  bool RequestPostUtf8(const std::string& AResource, const std::string& ABody);
  bool RequestPostUtf8Params(const std::string& AResource, const std::string& ABody, TOrvRestParamList& AParams);
  bool RequestPostForm(const std::string& AResource, const std::string& AName, const std::string& AValue);

  void ResetRequest();
  bool ExecuteRequest(const std::string& AResource, TRESTRequestMethod AMethod, bool ALogOnFailure);
  // A read of the platform that is not an HTTP request (a store's own
  // database) keeps the same rules: a failure writes its "LOGI" row (CODIGO
  // ACode, INTEGRACAO the resource, MENSAGEM AMessage, which names the cause)
  // and its day-file line, once an episode; an answer ends the episode.
  void OutsideReadFailed(const std::string& AResource, const std::string& ACode, const std::string& AMessage);
  void OutsideReadAnswered(const std::string& AResource);

  // The token request on a client of its own. AProcRequest adds the grant's
  // parameters or body; AFuncResponse reads the tokens from an answer of
  // success into the settings and says whether it succeeded. A success is
  // logged; a failure is one episode like any request's (its first row
  // carries the platform's reason, the repeats are counted, the first
  // success ends it, whichever grant was asked). A 401 to a grant that
  // spends the stored tokens (ASpendsTokens: a refresh) clears them: they
  // are taken no more; one to a grant of another kind (a code spent or
  // wrong) leaves them as they are. It takes the row's road as any request:
  // none goes while the platform asked to be left alone, and a 429 or 503
  // with Retry-After holds the road.
  bool RequestOAuth2Token(const std::string& ABaseURL, const std::string& AResource, TRESTRequestMethod AMethod,
                          const std::function<void(TOrvRestRequest&)>& AProcRequest,
                          const std::function<bool(TOrvJSONObject&)>& AFuncResponse, bool ASpendsTokens);
  // A call of a client whose token the platform may stop taking: made once;
  // answered 401 (no row, no failure episode: it may be only a token the
  // platform forgot), the token is renewed by ARenew, which says whether a
  // new one was had, and the call made again, once. A renewal that fails
  // loses the token for the pass (TokenLost): its row is the token
  // request's, and nothing after it goes out.
  bool CallWithTokenRenewal(const std::function<bool()>& ACall, const std::function<bool()>& ARenew);
  // The platform refused the token in use and no new one could be had: the
  // client is no longer authorised in this pass (PassCut), and DATA_UPDATE
  // stays.
  void TokenLost();

  // The refusals already logged in this run of the service, lent by the
  // pass; without it every refusal is logged.
  void SetRefusalsLogged(std::shared_ptr<ReportedOnce> value) { FRefusalsLogged = std::move(value); }
  // The cursors of order listings stopped at their page bound, lent by the
  // pass (see base/order_importer.h); none: every pass starts at page 1.
  void SetOrderCursors(std::shared_ptr<TOrderCursors> value) { FOrderCursors = std::move(value); }
  const std::shared_ptr<TOrderCursors>& OrderCursors() const { return FOrderCursors; }
  // What a linked quote was last written with (see IQuoteSaving and
  // base/order_importer.h); none when nothing is kept. Partial when read
  // ahead, unless AWhole. A failed read throws.
  std::optional<TWrittenOrder> WrittenOrder(std::int64_t AQuoteID, bool AWhole = false);
  // Kept once a quote was written whole; a failure to keep it has its row
  // (the quote is written once more when next listed).
  void KeepWrittenOrder(std::int64_t AQuoteID, const TWrittenOrder& AWritten, const std::string& ALabel);
  // A record and the row that tells what its quote did not take, kept
  // together where no part of the quote is written (or by a writer that
  // keeps no record with the quote).
  void KeepRecordRows(std::int64_t AQuoteID, const TQuoteRecordRows& ARows, const std::string& ALabel);
  // The "PEDI" row of an order as Log writes it.
  TIntegrationLogRow OrderRowOf(const std::string& ACode, const std::string& AID, std::int32_t AStatus,
                                const std::string& AMessage) const;
  // Reads of the ERP kept for one pass over orders, between BeginOrderReads
  // and EndOrderReads (the importer's Run): what the listed orders were
  // written into and with, read at once (ReadAheadPlatformOrders), and
  // lookups whose answer holds for the pass (PassRead). Outside a pass every
  // read is made when asked.
  void BeginOrderReads();
  void EndOrderReads();
  // The records of what was written of these platform orders (their ids on
  // the platform) whose quotes stand linked, read by id ranges; a read that
  // failed leaves every order to its own reads.
  void ReadAheadPlatformOrders(std::vector<std::int64_t> AIDs);
  // The quote a platform order read ahead was written into; 0 for none.
  std::int32_t ReadAheadQuote(std::int64_t APlatformOrder) const;
  // The quote a platform order was written into that is gone (deleted in
  // the ERP), as read ahead (else read alone); 0 for none. A failed read
  // throws.
  std::int32_t GoneQuoteOf(std::int64_t APlatformOrder);
  // True while this pass found the database without the table those records
  // are kept in (or without a column of it): nothing it cannot record is
  // imported, nothing is written over. Its row is RecordTableRow's.
  bool RecordTableMissing() const { return FOrderReads && FRecordTableMissing; }
  // Whether a read or write of the records failed for the lack of their
  // table: then its row, once a run, names the table and the statements that
  // make it, and DATA_UPDATE stays. False when the table is there (or cannot
  // be looked at).
  bool RecordTableRow();
  // ARead's answer for AKey, read once a pass (every time outside one).
  template <class T>
  T PassRead(const std::string& AKey, const std::function<T()>& ARead) {
    if (!FOrderReads) return ARead();
    if (const auto it = FOrderReads->values.find(AKey); it != FOrderReads->values.end())
      return std::any_cast<T>(it->second);
    T value = ARead();
    FOrderReads->values.emplace(AKey, value);
    return value;
  }
  // The failing requests of this run of the service, lent by the pass;
  // without it the client keeps its own (one pass).
  void SetFailureEpisodes(std::shared_ptr<FailureEpisodes> value) { FEpisodes = std::move(value); }
  // The roads platforms asked to be left alone on (Retry-After), lent by the
  // pass; without it the client keeps its own (one pass). A 429 or a 503
  // with Retry-After holds this row's road for the time it asks (bounded):
  // no request goes to the platform meanwhile, and the pass is cut (PassCut)
  // with DATA_UPDATE kept, as when its token was lost.
  void SetRoadHolds(std::shared_ptr<TRoadHolds> value) { FRoadHolds = std::move(value); }
  // The queue rows sent whose delete met them held (base/held_queue_rows.h),
  // lent by the pass; without it the client keeps its own (one pass).
  void SetHeldQueueRows(std::shared_ptr<THeldQueueRows> value) { FHeldQueueRows = std::move(value); }
  // The row's road is held now: nothing of this pass goes out.
  bool RoadHeld();
  // ORDER_STATUS read as a list, the one way every platform that takes a
  // list reads it: split at ASeparator, each entry trimmed; a blank setting
  // is the empty list (the client's default). An empty entry ("2,,3", "2,")
  // refuses the setting: a PEDI row, status 0, INTEGRACAO "ORDER_STATUS",
  // once a run, names the value and what the platform takes (ATakes), none
  // is returned, and nothing is read (the importer's SettingsTaken).
  std::optional<std::vector<std::string>> OrderStatusList(char ASeparator, const std::string& ATakes);
  // The entries of a status list split at ASeparator, each trimmed; none
  // when one is empty.
  static std::optional<std::vector<std::string>> SplitStatusList(const std::string& ASetting, char ASeparator);
  // ORDER_STATUS of a platform whose status filter takes numeric ids
  // separated by commas: true when it is such a list, or blank (the
  // client's default); otherwise its row as OrderStatusList writes it, the
  // platform's ids given as AExample ("1,2,4").
  bool StatusIdsTaken(const std::string& AExample);
  // Those ids as the platform's filter takes them ("2,3", no blanks);
  // ADefault when the setting is blank (or refused: StatusIdsTaken ran first).
  std::string StatusIds(const std::string& ADefault) const;
  // A "PEDI" row with status 0 for an order refused or set aside: once per
  // run for the same platform, company, order and text, as the order comes
  // back every pass until someone corrects it.
  void LogRefusedOrder(const std::string& ACode, const std::string& AID, const std::string& AMessage);
  // The ERP's charge type (TIPO_COBRANCA) a platform's payment form maps to
  // in INTEGRACOES_FORMAS_PGTOS for the company (the settings' when 0), read
  // once a pass; "" when none. The lookup is kept on the mapped order for
  // TellUnmapped.
  std::string PaymentChargeType(const std::string& AForm, TMappedOrder& AOrder, std::int32_t ACompany = 0);
  // Once the quote of a mapped order is written (imported, or its header
  // written again), what the ERP did not map of it is told, once a run for
  // the order and kind, with where to map it: its platform status without a
  // quote status in INTEGRACAO_ORCAMENTO_STATUS, a payment form without a
  // charge type, or with one DOCUMENTOS lacks. The quote is written as
  // before either way.
  void TellUnmapped(const TMappedOrder& AOrder);
  // A failure row (status 0) its caller writes once for good (a change of
  // state it keeps), whatever the episode of the last request; not after a
  // stop or a lost token.
  void LogChange(const std::string& AType, const std::string& ACode, const std::string& AID,
                 const std::string& AMessage);
  // A row that would come back every pass (the same order, the same failure)
  // with status 0: once per run for the same platform, company, kind, code,
  // integration text and message; with AEveryPlatform, once per run whatever
  // the platform and company (a fault of the database all of them share).
  // True when it was written now.
  bool LogOncePerRun(const std::string& AType, const std::string& ACode, const std::string& AID,
                     const std::string& AMessage, bool AEveryPlatform = false);
  // The "PEDI" row with status 1 of an order imported as a new quote. The
  // quote writer writes it in the quote's transaction (see
  // TQuoteWriteOptions::ImportRow), and then the after-save routine's call of
  // this writes nothing; a writer that cannot has the quote saving write its
  // own after the after-save routine unless that routine wrote one with
  // this, so every import has exactly one.
  void LogImportedOrder(const std::string& ACode, const std::string& AID, const std::string& AMessage);

  // One integration log row, written in the background (in the order
  // logged). A row the database refuses is written to the day file with the
  // database's reason; past a bound of rows waiting, a row is dropped and the
  // number dropped goes to the day file.
  void Log(const std::string& AType, const std::string& ACode, const std::string& AID, std::int32_t AStatus,
           const std::string& AMessage);
  // Rows waiting for the database at most, over every client of the process.
  static constexpr std::size_t kMaxPendingLogRows = 1000;
  // Appends the in-memory log to the day file and empties it.
  void SaveLogFile();
  // The trimmed text, replacing the file, readable by the service's user
  // only (0600); no byte-order mark.
  void SaveTextFile(const std::string& AFileName, const std::string& AText);
  // Writes what a token grant owns of the INTEGRACAO_REST row (the tokens,
  // their expiries, DATE_ACTIVATED, and STORE_ID when the grant changed it),
  // never the rest of the row: the settings an operator edits while the
  // grant is asked for stay as edited. A row another transaction holds (an
  // ERP screen) is waited for a moment; then the tokens are used all the
  // same, a LOGI row says so once a run, and they stay owed in
  // ORV_TOKENS_DEVIDOS (TakeTokensOwed moves them), or, on a database made
  // before that table, in memory (TokensNotSaved) for the pass to write
  // when the row is free. A row that holds other tokens than those the
  // grant replaced (an operator's new key) keeps them.
  // True when the row took them or they are kept owed in the database.
  bool SaveIntegrationSettings();
  // After SetAuth, before a token is asked: the tokens owed to the row,
  // moved into it when it is free, else used while they are the newer.
  TTokensOwed TakeTokensOwed();
  // The tokens of this client's last grant when they could not be written;
  // none when written, or when no grant was made.
  const std::optional<TGrantedTokens>& TokensNotSaved() const { return FTokensNotSaved; }
  // A grant of this client was written to the row, or kept owed to it.
  bool TokensSaved() const { return FTokensSaved; }

  // Quote saving from a platform order: a new quote (an order without Id) is
  // written in one transaction with its link to the platform order AID of
  // this platform, an order with an Id rewrites its quote (keeping the
  // delivery date an operator set, and without its items its amounts), with
  // the card payment, the status and, when asked, the delivery address in
  // the quote's transaction where the writer keeps the record there (after
  // it otherwise); then AProc. The lines keep the platform's prices and the product total
  // written is their gross (SetLineAmounts fills each line the same way on
  // every platform). A new quote writes its "PEDI" success row (see
  // LogImportedOrder). A quote refused (the link with it) writes nothing and
  // gives false with a "PEDI" row, status 0, carrying the reason; the order
  // comes again on the next pass. A quote that already became a sales order
  // is never rewritten, by either call: nothing is written, AProc still runs
  // (the order is done with) and the result is true.
  bool SaveSalesOrderQuote(TOrvModelSalesOrder& AOrder, const std::function<void()>& AProc, std::int64_t AID,
                           bool AIsSendEmail, const std::string& AClassification, bool IsNotValidItems,
                           bool AIsUpdateCustomer, bool ASaveDeliveryAddress, const TQuoteRecordOf& ARecord = {});
  bool UpdateSalesOrderQuote(TOrvModelSalesOrder& AOrder, const std::string& AClassification, bool ASaveItems,
                             bool AIsUpdateCustomer, bool ASaveDeliveryAddress);
  // The rewrite of the parts named, each only while it holds what AExpected
  // says the quote held when last written (none: whatever it holds); the
  // status, card payment and delivery address go with the header, the
  // totals' check with the items. LastQuoteOutcome tells what was written.
  bool UpdateSalesOrderQuote(TOrvModelSalesOrder& AOrder, const std::string& AClassification, TOrvQuoteParts AParts,
                             const std::optional<TOrvQuoteDigests>& AExpected, bool AIsUpdateCustomer,
                             bool ASaveDeliveryAddress, const TQuoteRecordOf& ARecord = {});
  // What the last quote Save or Update did, as its writer told (see
  // TQuoteWriteOutcome).
  const TQuoteWriteOutcome& LastQuoteOutcome() const { return FLastQuoteOutcome; }
  // What a quote holds as a rewrite compares it (IQuoteSaving::QuoteDigests).
  std::optional<TOrvQuoteDigests> QuoteDigests(std::int64_t AQuoteID);
  void SavePaymentInfo(TOrvModelSalesOrder& AOrder);
  // Why the quote writer refused the last quote (Save or Update gave false);
  // empty after a quote it took or left as a sales order.
  const std::string& LastQuoteRefusal() const { return FLastQuoteRefusal; }
  // False when the last quote Save or Update wrote was not written whole:
  // its status (from the platform's) was refused.
  bool LastQuoteWhole() const { return FLastQuoteWhole; }
  // True when the quote writer keeps a write's record (and the status owed
  // with it) in the quote's own transaction (IQuoteSaving::WritesRecord).
  bool RecordKeptWithQuote();
  // A status the ERP refused is tried again this long after, at the
  // earliest, told once per refusal.
  static constexpr std::chrono::minutes kStatusRetry{10};
  // QuoteStatusCode of a platform status no INTEGRACAO_ORCAMENTO_STATUS row
  // maps: owed until one does.
  static constexpr std::int32_t kStatusUnmapped = -1;
  // A status the ERP refused kept owed in ARecord (tried again after
  // kStatusRetry); the row telling it (the quote, the platform's order
  // ALabel, that it is tried again, the ERP's words AWhy) where this refusal
  // was not told of it before.
  std::optional<TIntegrationLogRow> StatusOwed(TWrittenOrder& ARecord, std::int64_t AQuoteID, std::int32_t AStatus,
                                               const std::string& ALabel, const std::string& AWhy) const;
  // The statuses owed to this branch's quotes (IQuoteSaving::OwedStatuses),
  // at most AMax.
  std::vector<TOwedStatus> OwedStatuses(bool AFound, bool AUnknown, int AMax);
  // The platform's status AStatusID (ADescription) of the order ALabel
  // written to its quote with the quote's record, in one transaction,
  // where its quote is neither a sales order nor cancelled and the status
  // is mapped (with AWhereNone only where the quote has no status yet); the
  // record then names the status, owed (with its row, once a refusal) where
  // the ERP refused it. The header is not written.
  void WriteStatusOwed(std::int64_t AQuoteID, const std::string& AStatusID, const std::string& ADescription,
                       const std::string& ALabel, bool AWhereNone);
  // A record that names no status (an older release's) looked at again no
  // sooner than kStatusRetry from now.
  void PostponeStatus(std::int64_t AQuoteID);
  // The records of this platform's quotes done with (IQuoteSaving::PruneRecords)
  // written more than kRecordsKeptDays ago go, at most kRecordsPruned a call; a
  // failure is tried again on the next call.
  static constexpr int kRecordsKeptDays = 90;
  static constexpr int kRecordsPruned = 500;
  void PruneRecords();
  // The delivery addresses owed to this branch's quotes (IQuoteSaving::OwedAddresses).
  std::vector<TOwedAddress> OwedAddresses(int AMax);
  // An owed address written, with its record, where its city is in CEP now
  // and the quote got no other address since (then it is given up).
  void WriteAddressOwed(const TOwedAddress& AOwed);
  // Never a quote without one of its lines: when a line's product is unknown
  // (no MainCode), the order waits for its products with a "PEDI" row naming
  // their SKUs (SKUCode, else the line's MainCode), once per run. True when
  // the order waits.
  bool WaitsForUnknownProducts(const TOrvModelSalesOrder& AOrder, const std::string& ACode,
                               const std::string& ANumber);
  // False when the status was refused (see UpdateQuoteStatus).
  bool SyncQuoteStatus(TOrvModelSalesOrder& AOrder);
  // The quote's status mapped from the platform's (ORCAMENTO_STATUS) and its
  // ORCAMENTO_STATUS_LOG line, in one transaction; a change the database
  // refuses writes neither, leaves a "PEDI" row, status 0, with its reason,
  // and gives false.
  bool UpdateQuoteStatus(const std::string& AStatusID, const std::string& AStatusDescription, std::int64_t AQuoteID);
  void SaveDeliveryAddress(TOrvModelSalesOrder& AOrder);
  bool IsQuoteConverted(std::int64_t AQuoteID);
  // The quote status the order's platform status maps to (0: none to write,
  // or its quote cancelled; kStatusUnmapped: a status no row maps); a failed
  // read throws.
  std::int32_t QuoteStatusCode(const TOrvModelSalesOrder& AOrder);

  // Order-side lookups and actions, each on a connection of its own.
  bool IsQuoteCancelled(std::int64_t AQuoteID);
  std::int32_t GetDocumentDeliveryAddress(const std::string& AMovimento, const std::string& ATipoPessoa,
                                          std::int64_t ALancamento, std::int64_t ACodigoPessoa);
  std::int32_t NextDeliveryAddressSequence(const std::string& AOrigem, std::int64_t ACodigo);
  std::int32_t CityCodeByName(const std::string& ACity, const std::string& AState);
  // Cancels a quote not yet cancelled, with the fixed note (and the reason).
  void CancelQuoteAutomatically(const std::string& AReason, std::int64_t AQuoteID);
  // Deletes the order's status queue row only while it is the version the
  // pass read with it (AVersion, its RDB$RECORD_VERSION): a re-queue made
  // during the send stays for the next pass.
  bool DeleteOrderStatusQueueEntry(std::int64_t AOrderID, std::int16_t AStatus, std::int64_t AVersion);
  std::string GetOrderStatusParameter(std::int32_t AStatus);
  std::string GetMarketplaceClassification(const std::string& AAccountName);
  // The quote linked to a platform order of platform AEnvironment (the
  // client's own), -1 for none (an id beyond 32 bits has no link); a company
  // of 0 or less does not filter. An environment of 0 or less throws
  // std::invalid_argument: order numbers repeat across platforms.
  std::int32_t GetQuoteIDByPlatformOrder(std::int64_t AID, std::int32_t AFilial, std::int32_t AEnvironment);
  // The linked quote of a platform document number in one of the listed
  // environments: 0 for none, -1 when an argument is blank.
  std::int32_t GetQuoteIDByDocument(const std::string& ANumeroDocumento, const std::string& AEnvironmentList);

  // Catalogue lookups; the links to platform products are the binder's (base/product_binder.cpp), what may
  // go on sale is base/catalogue_on_sale.cpp's.
  void SaveProductLink(std::int32_t AProductID, const std::string& ASku, const std::string& ACodigoProduto,
                       std::int32_t APosicaoGrade, const std::string& APermalink);
  // The product of a platform SKU (INTEGRACAO_PRODUTOS_SKU), '' for none; a
  // failed read throws.
  std::string GetProdutoBySKU(const std::string& ASku);
  std::string GetSKUByProduto(const std::string& ACodigoProduto);
  std::string GetProdutoByProdutoID(const std::string& AProdutoID);
  std::string GetSyncedProdutoByOriginal(const std::string& ACodigo, const std::string& ADefault);
  bool IsProdutoEstoqueGrade(const std::string& ACodigo);
  // The product is switched on in the ERP (PRODUTO.ATIVO 'S'): a platform
  // sells none of a product switched off.
  bool IsProdutoAtivo(const std::string& ACodigo);
  // The product may be sold on a platform: switched on and shown in
  // e-commerce (PRODUTO_ECOMMERCE.VISIBILIDADE 1). A platform is given no
  // stock for sale of any other.
  bool IsProdutoAVenda(const std::string& ACodigo);
  // Product, grade, grid position and size of a bar code; empty and 0 for
  // none. A failed read throws.
  void GetProdutoByGTIN(const std::string& AGTIN, std::int32_t& AGrade, std::int32_t& APosicao, std::string& ATamanho,
                        std::string& AProduto);
  std::int32_t GetBrandIDByPartnerID(std::int32_t APartnerBrandID);
  double GetPricePromoFilialDbl(const std::string& AProduto, std::int32_t AFilial, TDateTime& ADataInicio,
                                TDateTime& ADataTermino);
  // The queue rows (INTEGRACAO_PRODUTOS_FILA) of the settings row, or of the
  // one product ASku, as they stand: read before the products' data, so a
  // product taken leaves the queue only while its row is still the version
  // read (RDB$RECORD_VERSION, which the ERP's re-queue changes); a re-queue
  // made during the send stays for the next pass. A failed read throws.
  void ReadQueueVersions(const std::string& ASku);
  // Deletes the product's queue row as read by ReadQueueVersions; a row not
  // read then is left. A row held by another transaction is not waited for:
  // it is kept as sent (SetHeldQueueRows), so the product is not sent again
  // while the row stands as read.
  void DeleteProductQueueEntry(const std::string& ACodigoProduto);
  // The product's queue row, as read, is one sent already whose delete met
  // it held.
  bool QueueRowSent(const std::string& ACodigoProduto) const;
  // Drops every link to the platform product AProductID (its SKUs too); a
  // failure throws.
  void DropProductLink(std::int64_t AProductID);
  // The platform product id of a SKU as text, '' for none.
  std::string GetProdutoIDBySKU(const std::string& ASku);
  // The ERP product of a platform order line and its size's grid position,
  // from what the platform sends of it: its product id and SKU (see
  // IIntegrationLookups::OrderLineProduct), else its bar code read the same
  // way, else AMainCode (the product's code the SKU starts with) when that
  // is a product, without a size; an empty code when the catalogue knows
  // none of them. A failed read throws.
  TOrderLineProduct ResolveOrderLine(const std::string& APlatformProductID, const std::string& ASku,
                                     const std::string& ABarCode = "", const std::string& AMainCode = "");
  // Puts the product of an order line and its size (grid position) on the
  // quote's item, as the quote writer reads them; a line without a size
  // (position 0) gets none.
  static void SetLineProduct(TOrvModelSalesOrderItem& AItem, const TOrderLineProduct& AProduct);
  // The grid position of a size label in the product's grid, 0 for none.
  std::int32_t GetGridPositionBySize(const std::string& ACodigoProduto, const std::string& ATamanho);
  // The product's price in a price table (0 for none), and as "0.00" text.
  double GetItemPrice(const std::string& ACodigo, std::int32_t APriceList);
  std::string GetItemPriceText(const std::string& ACodigo, std::int32_t APriceList);
  // The list price in ATabela and the sale price after the promotion table
  // (a promotion that holds today, see PromotionHolds) or the discount (see
  // ComputeSalePrice); both 0 for a blank code or table.
  void GetProdutoPrecoVenda(const std::string& ACodigo, std::int32_t ATabela, double& APrecoTabela,
                            double& APrecoVenda);
  // The stock the platform may sell of a grid position (0 the total, 1 to 30
  // a size): the stock of the company SYNC_INVENTORY_STOREID (FILIAL when 0)
  // less the collection's reducer or the minimum kept back, never below 0.
  double GetStock(const std::string& ACodigo, std::int32_t APosicao);

  // The catalogue going out. A product is sent by one call of AUpload, whose
  // outcome decides its queue row: taken or refused for good, it leaves
  // INTEGRACAO_PRODUTOS_FILA (also when it was sent by itself, AQueue
  // false); otherwise it stays for the next pass. A failure
  // thrown by AUpload is logged for its product ("PROD", status 0) and keeps
  // it queued; so is one whose price has no table behind it
  // (MissingPriceLink), not sent at all. Every failure row written while a
  // product is sent names it. A pass sends at most kExportProductsPerPass
  // queued products (or changed ones, see ExportChangedProducts)
  // (those that wait, with no request, are not counted)
  // and stops starting new ones once kExportPassBudget has passed on the
  // process clock, so the other settings rows (and their orders) are not
  // held behind a long upload; the rest go on the next passes. Gives false
  // (AUpload not called) once the bound is reached or a stop was asked for.
  static constexpr int kExportProductsPerPass = 25;
  // A platform that takes fewer a pass says so.
  virtual int ExportProductsPerPass() const { return kExportProductsPerPass; }
  static constexpr std::chrono::seconds kExportPassBudget{120};
  bool ExportProduct(const std::string& ACodigo, bool AQueue, const std::function<TExportOutcome()>& AUpload);
  // Whose the last failure of the product ExportProduct sent last was
  // (failure_scope.h): an answer about the product, or the road down (5xx,
  // 429, an answer cut or not the platform's, no answer); none when no
  // request of it failed (taken, or waiting for the ERP).
  std::optional<TFailureScope> LastExportFailure() const { return FExportFailure; }
  // The same for each product TOrvQryItems selects: the integration's queue
  // (AQueue) or the one product ACodigo, in sync-product mode.
  void ExportProducts(const std::string& ACodigo, bool AQueue,
                      const std::function<TExportOutcome(TOrvQryItems&, const std::string&)>& AUpload);
  // For a platform sent the products changed (PRODUTO.EXPORTA, else
  // CADASTRO) rather than its queue (base references alone when
  // AOnlyBaseReferences): each product the pass selects goes by AUpload,
  // within the same bound as the queue's; what is selected, in which order,
  // what is recorded as sent and where the next pass goes on is
  // TChangedProductsPass's (base/changed_products_pass.h).
  void ExportChangedProducts(bool AOnlyBaseReferences,
                             const std::function<TExportOutcome(TOrvQryItems&, const std::string&)>& AUpload);
  // How far back a platform sent the products changed reaches where the
  // database user cannot see the other users' open transactions: the
  // longest transaction the site expects ([Integracao] TransacaoMaisLonga).
  static constexpr std::chrono::minutes kDefaultChangeOverlap = orv::kDefaultChangeOverlap;
  void SetChangeOverlap(std::chrono::minutes value) { FChangeOverlap = value; }
  // What the database told of its open transactions as this pass began (the
  // settings row's run reads it once); unset, the products' pass reads it.
  void SetPassHorizon(std::optional<TChangeHorizon> value) { FPassHorizon = std::move(value); }
  // Queues each product of the integration whose promotion began, or ended,
  // since DATA_UPDATE.
  void QueuePromotionsTurned();
  // A "PROD" row (status 0, once a run) for each product of the queue
  // (AQueue) or changed since DATA_UPDATE that the catalogue's query leaves
  // out, naming what it lacks (its collection).
  void ReportLeftOut(bool AQueue);
  void ReportLeftOut(const std::vector<std::string>& ACodes);
  // The select of those products' codes.
  static std::string LeftOutSelect(std::int64_t ACompany, std::int32_t AEnvironment, bool AQueue,
                                   TDateTime ADataUpdate);
  // (Both run by ExportProducts on the queue and by ExportChangedProducts; a
  // client with a loop of its own calls them.)
  // The outcome of the last request as one part of a product, the one rule
  // of what a platform's answer means: taken when it succeeded, its answer
  // (when it has one) reads as JSON and the platform's reading of it
  // (RefusalInAnswer) finds no refusal; an answer cut short is reported and
  // sent again; a refusal inside a 2xx is refused for good, with a "PROD" row
  // (status 0) naming the product and the platform's reason, unless the
  // status inside it (StatusInAnswer) is the road's: then it is sent again; see
  // TExportOutcome for the rest. A client writes its success row, and a
  // product leaves the queue, only on taken. The rows of a product's answer
  // refused or unreadable pass after pass are one failure episode: the first
  // is written, the repeats counted, the answer taken at last ends it.
  TExportOutcome LastRequestOutcome(bool ARequestOk);
  // How the platform's API answers a write it refused inside a 2xx (Bling's
  // "retorno"."erros", say): the reason, read from the answer; none when it
  // took it. A platform whose API refuses with a 4xx status keeps the default.
  virtual std::optional<std::string> RefusalInAnswer(const json::Value& AAnswer) const {
    (void)AAnswer;
    return std::nullopt;
  }
  // The HTTP status a platform's API reports inside an answer it refused
  // (ROI Commerce's "status", Marknet's "erros" "cd"), judged as the same
  // status on the wire (failure_scope.h): a 5xx, a 429 or a 401 inside is the
  // road's, not the product's. 0 where the answer gives none.
  virtual int StatusInAnswer(const json::Value& AAnswer) const {
    (void)AAnswer;
    return 0;
  }
  // Of the statuses an answer gives, the one it is judged by: the first the
  // road's, else the first; 0 for none (a text that is no status is none).
  static int JudgedStatus(const std::vector<std::string>& AStatuses);
  // A look-up of the product being sent by its code, read by the same rule
  // as a write's answer (LastRequestOutcome): ARequestOk is what its request
  // gave, AIds reads the platform ids the answer gives for the code (an empty
  // list: not there), none when the answer is not the platform's answer to a
  // look-up; an id listed that does not read (PlatformIdOf gives 0 for it)
  // is given as 0. Only an answer that reads and says "not there" (or a 404,
  // where ANotThereOn404: a platform that answers a look-up so, which is no
  // failure and writes no row) gives an empty list and no failure. Any other
  // (no answer, a failure, a refusal inside a 2xx, an answer cut, HTML, not
  // the look-up's, or one listing an id that does not read: a product there
  // whose id is not known) fails with Retry and a "PROD" row (status 0)
  // naming the product, once an episode: nothing may be created, the
  // product stays queued. The request is sent without its own failure row.
  TProductLookup LookupOutcome(bool ARequestOk,
                               const std::function<std::optional<std::vector<std::int64_t>>(const json::Value&)>& AIds,
                               bool ANotThereOn404 = false);
  // The platform id of a product sent as one: its link in the ERP, else its
  // look-up by its code (AFind: LookupOutcome of the request it sends), so
  // that a create the platform kept but whose answer was lost is never sent
  // again. A product found is linked at once; found twice or more, the first
  // is linked and a "PROD" row (status 0, once a run) names them all. A
  // look-up that failed gives its outcome: the caller returns it and creates
  // nothing.
  TProductLookup LinkedOrFound(const std::string& ACodigo, const std::function<TProductLookup()>& AFind);
  // The row of a code the platform holds more than once (AIds, the first
  // the one written to), once a run.
  void SameCodeTwice(const std::string& ACodigo, const std::vector<std::int64_t>& AIds);
  // A platform's id of a product in a look-up's answer: a whole number
  // above 0 that fits a link (INTEGRACAO_PRODUTOS), written as a number or as
  // text; 0 for any other (text, "501.0", 0, a negative, missing), which
  // LookupOutcome takes for an answer that does not read.
  static std::int64_t PlatformIdOf(const json::Value* AId);
  // The ids a look-up's list gives, by the one rule every client's shape
  // feeds: each entry an object whose id (AId of it: none where the entry
  // lacks the member, or the wrapper, that holds it) reads by PlatformIdOf;
  // any other entry (not an object, no id, an id that does not read) is
  // listed as 0, which fails the look-up. AOther: an entry that names
  // another product (a search that lists more than the code), left out.
  static std::vector<std::int64_t> ListedIds(const json::Array& AEntries,
                                             const std::function<const json::Value*(const json::Object&)>& AId,
                                             const std::function<bool(const json::Object&)>& AOther = {});
  static constexpr std::int64_t kMaxLinkId = std::numeric_limits<std::int32_t>::max();
  // The outcome of a write to a product the platform had: the linked
  // AProductID, or (0) the product of the code where the platform keys
  // products by our code. As LastRequestOutcome, except an answer saying
  // the platform has no such product (a 404, or ProductGoneInAnswer): the
  // product is looked up again (AFind, LookupOutcome of its look-up by its
  // code; none: as not listed). Still listed (the platform's trash keeps a
  // product in its search and answers 404 to its writes; or the 404 passed),
  // the link is kept and the product stays owed (Retry), with one "PROD" row
  // an episode (the write's failure episode: a pass after pass writes none);
  // it goes once the platform takes a write again. Not listed, the link is
  // dropped (DropProductLink) with a "PROD" row saying so, and the product
  // is sent again (Retry): the next pass looks it up, finds none and makes
  // it, once. A look-up that fails gives its outcome, the link kept.
  TExportOutcome LinkedWriteOutcome(bool ARequestOk, const std::string& ACodigo, std::int64_t AProductID,
                                    const std::function<TProductLookup()>& AFind = {});
  // The last LinkedWriteOutcome met a platform answering it has no such
  // product: the product's other parts are not sent in the same pass.
  bool LastWriteFoundNoProduct() const { return FWriteFoundNoProduct; }
  // How the platform's API says, inside a 2xx, that the product written does
  // not exist; a platform that answers a 404 keeps the default.
  virtual bool ProductGoneInAnswer(const json::Value& AAnswer) const {
    (void)AAnswer;
    return false;
  }
  // The link the settings lack for a product's price to go out (the setting
  // or table to fill in), none when its price has a table behind it. By
  // default TABELA_PRECOS, while products or prices are sent; a platform
  // whose prices come from elsewhere says so. ExportProduct sends nothing of
  // a product then: it waits, with a "PREC" row (status 0) naming it and the
  // missing link, once a run.
  virtual std::optional<std::string> MissingPriceLink();
  bool DefaultPriceListMissing() const { return FAuth->DefaultPriceList <= 0; }
  // The product being sent (ExportProduct), "" between products: every
  // failure row written meanwhile names it.
  const std::string& ExportingProduct() const { return FExportingProduct; }
  static bool IsStatusRefusedForGood(long ACode) {
    return ACode >= 400 && ACode <= 499 && HttpFailureScope(static_cast<int>(ACode)) == TFailureScope::Item;
  }

  std::string GetBaseUrlHost() const;
  std::int32_t GetBaseUrlPort() const;
  // PathNfe/yyyy/mm/Email/, with the platform's separator.
  std::string GetNfeEmailFolder(TDateTime ADate) const;

  // Conversions (decimal comma in the process format).
  static std::string FormatDecimal2Dot(double AValue);
  static std::string FormatDecimal4Comma(double AValue);
  static std::string FloatToTextDot(double AValue);
  // A number written with a decimal point or comma; 0 for a blank text, NaN
  // for one that does not read or lies beyond a double (never 0: an amount
  // that cannot be read is not an amount of nothing).
  static double ParseDecimal(const std::string& AText);
  static double RoundDecimal2(double AValue);
  static std::int16_t BoolToSmallInt(bool AValue) { return AValue ? 1 : 0; }
  static bool IsStatusSuccess(long ACode) { return ACode == 200 || ACode == 201 || ACode == 202 || ACode == 204; }
  static bool IsStatusUnauthorized(long ACode) { return ACode == 401; }
  // A failure that may pass by itself: no answer, 429 or a 5xx. An order
  // whose data could not be read for such a reason waits for the next pass.
  static bool IsStatusTransient(long ACode) { return ACode == 0 || ACode == 429 || (ACode >= 500 && ACode <= 599); }
  // The last request failed in a way that may pass (see IsStatusTransient).
  bool LastRequestTransient() const { return IsStatusTransient(FResponse.Status); }
  // Why the last request failed, in one line: "HTTP <status> <text>", or
  // what kept it from an answer; empty after a success.
  const std::string& LastRequestFailure() const { return FLastFailure; }
  // Orders of this pass's window (its list, or one order) could not be read:
  // the pass then leaves DATA_UPDATE where it was, so the next pass reads the
  // same window again.
  void KeepDataUpdate() { FKeepDataUpdate = true; }
  bool DataUpdateKept() const { return FKeepDataUpdate; }
  // DATA_UPDATE kept, or not, as it was before a step that must not hold it
  // (an order read for what its record owes, not for the window).
  void KeepDataUpdateAsBefore(bool AKept) { FKeepDataUpdate = AKept; }
  // An order of the window that was not imported and waits for the ERP (its
  // products to be registered, its quote no longer refused): on a platform
  // whose window reaches only hours before DATA_UPDATE, the stamp stays, so
  // the next passes read the order again once the ERP can take it; for at
  // most kFirstPassDays after the stamp, then the window moves on.
  void KeepDataUpdateForWaitingOrder();
  // The start of a pass's order window: DATA_UPDATE less the platform's
  // margin. A row that never ran (DATA_UPDATE empty) reads the last
  // kFirstPassDays days, not every order the platform ever had.
  static constexpr double kFirstPassDays = 7;
  TDateTime OrdersSince(double AMarginDays) const;
  // The last answer as a page of the order list (ARequestOk: what its
  // request gave), a JSON array or object. A page the platform did not give
  // whole (a refusal of any kind, no answer, an answer that is not JSON of
  // that kind) gives none and keeps DATA_UPDATE; its row is the request's,
  // or says where the answer breaks. Text that is not UTF-8 stays in its
  // order, so that only that order is set aside (json::HoldsOnlyUtf8).
  std::optional<json::Array> OrderListArray(bool ARequestOk);
  std::optional<json::Object> OrderListObject(bool ARequestOk);
  // The NF-e XML sent with an invoice (base/nfe_xml_file.h). None while the
  // file is not where the ERP keeps it: the invoice is then neither sent nor
  // marked sent, and a PEDI row names the invoice and the path looked at,
  // once per run of the service; the pass that finds the file sends it.
  std::optional<std::string> InvoiceXml(std::int64_t AOrder, std::int32_t AInvoice, const std::string& ANumber,
                                        TDateTime AIssue, const std::string& AKey);
  static std::string UrlEncode(const std::string& AText);
  static std::string FieldsToJsonKeys(const std::string& AText);
  static std::string JsonKeysToFields(const std::string& AText);
  static std::string DecodeHtmlEntities(const std::string& AText);
  static std::string ExpandTrackingTemplate(const std::string& ATemplate, const std::string& ACompanyCnpj,
                                            const std::string& AInvoiceNumber, const std::string& ARecipientDoc,
                                            const std::string& APersonType, const std::string& ATrackingNumber,
                                            const std::string& ACampo01);

  // The computations of prices and stock, on values already read.
  // Sale price: the promotion table's price when the product is on promotion
  // with a table, else the list price less the discount, rounded to two
  // decimals; the list price when that is not above 0.
  static double ComputeSalePrice(double AListPrice, bool APromotional, std::int32_t APromotionTable,
                                 double APromotionPrice, double ADiscount);
  // A promotion holds on ADay when its start is not after it and its end not
  // before it (0: no bound). One whose end has passed is no promotion, while
  // PROMOCAO still says 'SIM' (the ERP clears it once a day).
  static bool PromotionHolds(TDateTime AStart, TDateTime AEnd, TDateTime ADay);
  // The catalogue row's product is on promotion today.
  static bool PromotionToday(TOrvQryItems& AItem);
  // The bar code a platform is given: none when the catalogue has only the
  // product's code in its place.
  static std::string ProductBarCode(const std::string& ABarCode, const std::string& ACode);
  // The discount: the product's integration discount, else its collection's,
  // else the product's own maximum.
  static double ChooseDiscount(double AProductDiscount, double ACollectionDiscount, double AMaxDiscount);
  // Stock less the collection's reducer (else the minimum kept back); not
  // below 0 unless negatives are allowed.
  static double ApplyStockReducer(double AStock, std::int32_t AReducer, std::int32_t AStockMin, bool AAllowNegative);
  // The stock column of a grid position: 0 the total, 1 to 30 a size; none
  // for any other position.
  static std::optional<std::string> StockColumnOfPosition(std::int32_t APosicao);

 protected:
  // The day file's name for the in-memory log's day.
  std::string LogFileName() const;

 private:
  bool RequestWithBody(TRESTRequestMethod AMethod, const std::string& AResource, const std::string& ABody,
                       TOrvRestParamList& AParams, const std::string& AContentType);
  TQuoteWriteOptions QuoteOptions(const std::string& AClassification) const;
  // Calls AEach with each product TOrvQryItems selects (sync-product mode)
  // until it gives false.
  void ExportSelected(const std::string& ACodigo, bool AQueue, bool AOnlyBaseReferences,
                      const std::function<bool(TOrvQryItems&, const std::string&)>& AEach);
  // The success row of a new quote, its number still to be added at the end.
  TIntegrationLogRow ImportRowOf(const std::string& ANumber, const std::string& AID) const;
  static void KeepPlatformAmounts(TOrvModelSalesOrder& AOrder);
  // The order's rows written with its quote, in the quote's transaction, by
  // a writer that keeps the record there: the card payment and delivery
  // address where the header is written, the status AStatus (0: none) in a
  // savepoint of its own, refused leaving the quote and AStatusWritten with
  // the reason (the record then keeps the status owed, StatusOwed).
  struct TStatusBeside {
    std::int32_t Quote = 0;               // the quote it went with
    std::optional<std::string> Refused;   // the ERP's words where it refused it
    std::int32_t Before = 0;              // the quote's status before (0 for none)
    bool AddressTried = false;            // the delivery address was written or owed
    std::optional<std::string> AddressOwed;  // owed: its city not in CEP (TDeliveryAddress::Text)
  };
  // A quote's status in the ERP (ORCAMENTO_STATUS), 0 for none, read in
  // AConnection's transaction.
  static std::int32_t QuoteStatusOn(TOrvConnection& AConnection, std::int64_t AQuoteID);
  void BesideQuote(TQuoteWriteOptions& AOptions, TOrvModelSalesOrder& AOrder, std::int32_t AStatus,
                   bool ASaveDeliveryAddress, const TQuoteRecordOf& ARecord, TStatusBeside& AStatusWritten);
  void LogStatusRefused(const std::string& AStatusID, const std::string& AStatusDescription, std::int64_t AQuoteID,
                        std::int32_t AStatus, const std::string& AWhy);
  // The card payment and delivery address of a quote, in AIn's transaction
  // (none: their own); the delivery address is the buyer's of type 3
  // (DeliveryAddressOf).
  void WritePaymentInfo(const TOrvModelSalesOrder& AOrder, std::int64_t AQuoteID, TOrvConnection* AIn);
  // The address owed (its text) where its city is not in CEP; none where it
  // was written, or is not written (no address, no customer, a failure).
  std::optional<std::string> WriteDeliveryAddress(const TOrvModelSalesOrder& AOrder, std::int64_t AQuoteID,
                                                  TOrvConnection* AIn);
  // The address with its city's code, and its link to the quote; a refusal
  // throws.
  void WriteDeliveryAddressRow(const TDeliveryAddress& AAddress, std::int32_t ACity, std::int64_t AQuoteID,
                               TOrvConnection* AIn);
  // The row telling a delivery address owed: the order, the quote, the city
  // and postal code.
  std::optional<TIntegrationLogRow> AddressOwedRow(std::int64_t AQuoteID, const std::string& ALabel,
                                                   const std::string& AAddress) const;
  // A rewrite of a quote that became a sales order: never made.
  bool LeftAsSalesOrder(const TOrvModelSalesOrder& AOrder);
  http::HttpRequest BuildHttpRequest(const TOrvRestRequest& request, const std::string& baseUrl) const;
  void AppendLogLine(const std::string& line);
  // A request the service's stop cut short is no failure of the platform: it
  // gets a day-file line saying so and no failure row.
  bool CutByStop(const std::exception& e) const;
  void LogCutByStop(const std::string& AResource);
  void BeginOutsideRead(const std::string& AResource);
  // The row and day-file line of a request that got no answer, with its cause.
  void LogNoAnswer(const std::string& AResource, const std::string& ACause);
  // The settings' credentials, named, for the outgoing request's check.
  std::vector<http::NamedCredential> Credentials() const;
  // The failure episode of the request just sent: a repeat holds back the
  // failure rows written about it (counted in the day file instead); a
  // success ends the episode with one row.
  std::string FailureKey(const std::string& AResource) const;
  // The row's road (SetRoadHolds), and its hold for the Retry-After of an
  // answer (a 429 or 503; every request's, the token's too), with a
  // day-file line.
  std::string RoadKey() const;
  void HoldRoadAsAsked(const std::string& AResource, const http::HttpResponse& AAnswer);
  void FailureOf(const std::string& AResource);
  void SuccessOf(const std::string& AResource);
  // The same for a request whose episode has a key of its own (every grant
  // of the token request).
  void FailureOf(const std::string& AResource, const std::string& AKey);
  void SuccessOf(const std::string& AResource, const std::string& AKey);
  // A failure row (status 0, not an order's) that is not written: about a
  // request the stop cut short, or about a repeat of a failure already
  // reported; after the token was lost (TokenLost) no failure row of the
  // pass is, an order's neither: the token request's row told it.
  bool FailureRowHeldBack(const std::string& AType, std::int32_t AStatus) const;
  // The record of a write kept right after it, where the writer keeps none
  // with the quote.
  void KeepRecordAfter(std::int64_t AQuoteID, const TQuoteRecordOf& ARecord, const std::string& ALabel);
  // The row Log writes.
  TIntegrationLogRow RowOf(const std::string& AType, const std::string& ACode, const std::string& AID,
                           std::int32_t AStatus, const std::string& AMessage) const;
  // Log without holding back.
  void QueueRow(const std::string& AType, const std::string& ACode, const std::string& AID, std::int32_t AStatus,
                const std::string& AMessage);
  void ClearTokens();
  // The last answer as JSON; none (reported) when it does not parse.
  std::optional<json::Value> ParseResponse(bool AKeepBadText = false);
  // The JSON row and day-file line of a successful answer that cannot be read.
  void ReportUnreadable(const std::string& AWhy);
  std::optional<json::Value> OrderListAnswer(bool ARequestOk, bool AArray);
  // A 2xx answer while a product is sent, read as taken or failed: it ends,
  // or goes on, the request's failure episode (see ExecuteRequest).
  void AnswerTaken();
  void AnswerFailed(const std::string& AWhy);
  // The last answer of a product as JSON; none, with its row, when it does
  // not read.
  std::optional<json::Value> ReadExportAnswer();
  // A failure of the product being sent, with its scope (LastExportFailure).
  void ExportFailed(TFailureScope AScope) {
    if (!FExportingProduct.empty()) FExportFailure = AScope;
  }
  // What a failure row written while a product is sent names.
  std::string ExportRowProduct() const;

  std::unique_ptr<TOrvIntegrationAuth> FAuth;
  std::unique_ptr<TOrvConnection> FConnection;
  std::unique_ptr<http::HttpClient> FHttp;
  http::HttpSettings FHttpSettings;
  TStopCheck FStop;
  std::string FBaseURL;
  std::string FContentType = "application/json";
  std::optional<http::BasicCredentials> FCustomAuth;
  TOrvRestRequest FRequest;
  http::HttpResponse FResponse;
  std::string FJsonResponse;
  bool FUnreadableReported = false;  // the last answer's parse failure is logged
  bool FAuthorized = false;
  bool FTokenLost = false;     // TokenLost: the pass goes no further
  bool FRoadHeld = false;      // the platform's Retry-After: the pass goes no further
  bool FHoldBack401 = false;   // a 401 is the caller's to renew its token on (CallWithTokenRenewal)
  // The row's tokens and store as the pass read them.
  struct TTokensRead {
    SecretText AccessToken, RefreshToken;
    std::string StoreId;
  } FTokensRead;
  std::optional<TGrantedTokens> FTokensNotSaved;
  bool FTokensSaved = false;
  // Where the tokens are written and kept owed: the process's records.
  virtual std::shared_ptr<IIntegrationRecords> TokenRecords() const { return IntegrationRecordsShared(); }
  // The text the held-row LOGI row adds when ORV_TOKENS_DEVIDOS is missing,
  // or refused to the database user.
  std::string TokensOwedTableMissing(IIntegrationRecords& ARecords);
  // ORV_TOKENS_DEVIDOS refused to the database user (AFailure, the
  // database's words): a PROD row once a run, and the day file, name the
  // right and the grant; the pass goes on, the tokens kept in memory only.
  void TokensOwedRefused(const std::string& AFailure);
  std::string FTokensOwedRefusal;
  std::vector<std::string> FLogFile;
  TDateTime FLogFileDate = 0;
  std::string FLogFolder;
  bool FIsPrepareAuth = true;
  std::string FLastQuoteRefusal;
  bool FLastQuoteWhole = true;
  TQuoteWriteOutcome FLastQuoteOutcome;
  std::string FLastFailure;
  mutable http::Redactor FSecrets;
  bool FImportLogged = false;  // the after-save routine wrote the import's row
  bool FKeepDataUpdate = false;
  std::shared_ptr<ReportedOnce> FRefusalsLogged;
  int FExported = 0;  // queued products sent by this pass
  std::chrono::minutes FChangeOverlap = kDefaultChangeOverlap;
  std::optional<std::optional<TChangeHorizon>> FPassHorizon;
  std::string FExportingProduct;
  std::optional<TFailureScope> FExportFailure;
  std::map<std::string, std::int64_t> FQueueVersions;  // see ReadQueueVersions
  std::optional<std::chrono::system_clock::time_point> FExportStarted;
  std::shared_ptr<TOrderCursors> FOrderCursors;
  struct TOrderReads {
    struct TQuoteOf {
      std::int32_t quote = 0, company = 0;
    };
    std::map<std::int64_t, TQuoteOf> quoteOfPlatformOrder;
    std::map<std::int64_t, std::int32_t> goneQuoteOfPlatformOrder;  // its quote deleted in the ERP
    std::vector<std::int64_t> readAhead;  // the platform orders read ahead, sorted
    std::map<std::int32_t, TWrittenOrder> written;
    std::map<std::string, std::any> values;
  };
  std::optional<TOrderReads> FOrderReads;
  bool FRecordTableMissing = false;  // in this pass over orders (RecordTableRow)
  std::shared_ptr<FailureEpisodes> FEpisodes = std::make_shared<FailureEpisodes>();
  std::shared_ptr<TRoadHolds> FRoadHolds = std::make_shared<TRoadHolds>();
  std::shared_ptr<THeldQueueRows> FHeldQueueRows = std::make_shared<THeldQueueRows>();
  bool FSendingChanged = false;  // ExportChangedProducts under way: its products go by their stamps
  std::string FFailureKey;       // the last request's, while it failed
  bool FFailureRepeat = false;   // it repeats a failure already reported
  bool FCutByStop = false;       // the last request was cut by the stop
  std::string FAnswerPendingKey;       // a product's 2xx, its episode not yet ended
  std::string FAnswerPendingResource;
  bool FWriteFoundNoProduct = false;  // see LastWriteFoundNoProduct
};

}  // namespace orv
