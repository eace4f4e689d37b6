#pragma once
// The contract every store-platform client keeps: one table of scenarios
// (platform_contract.cpp), each run for every platform against that
// platform's scripted fake, through the real integration pass (settings row,
// DATA_UPDATE, log rows), the real quote writer of the orders domain and the
// test database.
//
// A platform takes part with one adapter in its own test folder (for example
// tray/tray_contract.cpp): a class derived from PlatformAdapter that plays the
// platform on Server() in the platform's own JSON shape and paging, and one
// line that runs the suite for it:
//
//   INSTANTIATE_TEST_SUITE_P(Tray, PlatformContract,
//                            ::testing::Values(contract::Platform::Of<TrayContract>("Tray")),
//                            contract::PlatformName);
//
// The adapter's fake answers, while the pass runs:
// - the orders waiting (SetOrders), listed the platform's way; a list it
//   pages holds at most PageSize() orders an answer, whatever was asked;
// - each order-list request through ListReply, which puts in the failure the
//   scenario set (FailLists) instead of the answer;
// - the status push or queue delete that tells the platform an order was
//   taken through PushReply, which refuses it or kills the service while it
//   is sent (FailPushes), and counts the ones taken;
// - the invoices, recording the NF-e XML each one carried (InvoiceTaken).
// An order's lines may carry discounts of their own: an adapter whose client
// keeps them on the quote's lines says so (KeepsLineDiscounts) and sends them
// the platform's way; any other is handed orders whose line discounts are
// already part of the order's discount, as its platform shows them.
// A size sold as a variation (Line::parent, size, variantID, barCode) is sent
// the platform's way for a variation; a total the platform states is
// StatedTotal() (TotalDisagrees has it differ from the order's parts).
// A scenario the platform truly lacks is named by NotApplicable with the
// reason; the test then says so in its result, it is never skipped quietly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "date_time.h"
#include "http_test_server.h"
#include "contract_world.h"
#include "test_database.h"

namespace orv::test::contract {

enum class Scenario {
  MoreThanOnePage,
  ListRefused,
  ListUnreadable,
  ListCut,
  OneBadOrder,
  SizedSku,
  PushRefused,
  ImportVisible,
  ExactlyOnce,
  FirstPass,
  InvoiceXml,
  AmountsBalance,
  // the one importer
  ListShiftsWhenPushed,
  BeyondThePageBound,
  DetailRefused,
  DetailCut,
  // the outgoing-request rules
  NoAnswer,
  KeyOverPlainHttp,
  StopWhileReading,
  FullAnswerOfOneInstant,
  RefusedEveryPass,
  // the order mapping
  VariationSize,
  LineDiscount,
  SizeSwitchedOff,
  TotalDisagrees,
  AmountsOutOfReach,
  // the settings and the token
  SettingRefused,
  StatusListEntryEmpty,
  TokenRefused,
  CredentialEchoed,
  // a linked order listed again
  UnchangedNotRewritten,
  RestartKeepsEdits,
  SetBackToWaiting,
  ChangeTakenOrTold,
  OperatorAndPlatformBothChanged,
  UpgradeWithoutRecord,
  CrashBetweenQuoteAndRecord,
  CrashBetweenQuoteAndStatus,
  AdoptedHeaderChanged,
  DeletedQuote,
  // an order of an older release's record, no list bringing it, read by its id
  StatusLostByAnOlderRelease,
  // the settings row
  SettingsEditedDuringPass,
  TokensRenewedWhileTheRowIsHeldSurviveARestart,
  TokensOwedGiveWayToTheOperatorsNewKey,
  // the service's own tables
  RefusedGrantOnAServiceTable,
};
const char* ScenarioName(Scenario AScenario);

// The catalogue every platform sells from (made by the fixture):
//   MEIA01            a product without sizes, known by its code;
//   CAM001            sizes P, M, G at grid positions 1, 2, 3; "CAM001-M" is
//                     the bar code spelling product and size (position 2);
//                     sizes M and G have the bar codes 7890000000012 and
//                     7890000000029;
//   CAL003            sizes 38 to 44 at positions 1 to 4; its size 42
//                     (position 3) is known only by the bar code 7890000000427.
inline constexpr const char* kPlainSku = "MEIA01";
inline constexpr const char* kSizedSku = "CAM001-M";
inline constexpr const char* kBarCode = "7890000000427";

// One line of an order as the buyer bought it.
struct Line {
  std::string sku;      // as the platform shows it (a bar code for the bar-code line)
  std::int64_t productID = 0;  // the platform's product id
  double quantity = 0;
  double price = 0;     // a unit
  double discount = 0;  // given on the line
  // A size sold as a variation of a store product: the parent's reference
  // ("CAM001"), the size ("M"), the variation's id and bar code; a line of
  // no variation has none. Its sku is then the variation's own SKU.
  std::string parent;
  std::string size;
  std::int64_t variantID = 0;
  std::string barCode;
  // The variation's record names the parent's code as its reference and
  // holds no bar code (a shape some stores keep): only the size the line
  // and the record name tells which one was sold.
  bool parentReference = false;
  double Gross() const;
  double Net() const { return Gross() - discount; }
};

// An address as the buyer typed it.
struct Address {
  std::string street = "Rua das Flores", number = "12", complement, neighborhood = "Centro", zip = "87020-000",
              city = "Maringa", state = "PR";
};

struct Order {
  std::int64_t id = 0;
  std::string buyer;    // a name; may hold a byte that is not UTF-8
  std::string cpf;      // 11 digits
  // The buyer's (billing) address and where the goods go: the same unless a
  // scenario sets them apart.
  Address billing, shipping;
  std::string recipient;  // who receives the goods ("": the buyer)
  std::string payment;    // the payment form as the platform names it ("": none named)
  std::string carrier;    // the shipping method or carrier chosen ("": none)
  TDateTime created = 0;
  std::vector<Line> lines;
  double discount = 0;  // of the whole order, beyond its lines' own
  double freight = 0;
  double Products() const;  // the lines' gross
  // Every discount of the order, its lines' and its own: what a platform
  // gives as the order's discount.
  double AllDiscounts() const;
  double Total() const { return Products() - AllDiscounts() + freight; }
  // The total the platform states: Total(), unless a scenario has it say
  // another figure (TotalDisagrees).
  std::optional<double> statedTotal;
  double StatedTotal() const { return statedTotal.value_or(Total()); }
};

// How an order list is answered while a list scenario runs.
enum class ListFailure { Refused401, HtmlPage, CutJson, ServerError, NoAnswer };

// How one order's detail (or its customer) is answered while a detail
// scenario runs.
enum class DetailFailure { Refused403, ServerError, CutJson, NoAnswer };

// What a status push (or a queue delete) of an order is answered.
enum class PushFailure { None, Refused, KilledWhileSending };

// What an order carries besides its lines, each to a column of its own.
enum class Field { BillingAddress, ShippingAddress, Recipient, Payment, Carrier, Status };
const char* FieldName(Field AField);

class PlatformAdapter {
 public:
  virtual ~PlatformAdapter() = default;

  // ---- the client and its settings row
  // INTEGRACAO_ENVIROMENT.ENVIROM_CLASS of the platform; Register() makes
  // the client known under it.
  virtual std::string EnviromClass() const = 0;
  virtual void Register() const = 0;
  // The platform's columns of its INTEGRACAO_REST row besides those every
  // row has (FILIAL 1, ENVIRONMENT 4, ACTIVE, the all-day window,
  // SYNC_SALESORDER and SYNC_INVOICES 1, TABELA_PRECOS 1, PATH_NFE_BASE,
  // DATA_UPDATE a day ago), as "COLUMN" -> SQL literal. BASE_URL is
  // Server()'s unless given here (a store read from a database names its
  // server instead).
  virtual std::map<std::string, std::string> SettingsColumns() const = 0;
  // The scenarios the platform truly lacks, with the reason.
  virtual std::optional<std::string> NotApplicable(Scenario) const { return std::nullopt; }
  // A field of an order its platform (or its client) does not carry, with
  // the reason; the fake sends every other one the platform's way.
  virtual std::optional<std::string> Lacks(Field) const { return std::nullopt; }
  // The row that maps the order's payment form (Order::payment) to the
  // ERP's charge type ACharge, as the client looks it up.
  virtual std::string PaymentMapping(const Order& AOrder, const std::string& ACharge) const;

  // ---- the fake platform
  HttpTestServer& Server() { return server_; }
  // Orders one list answer holds at most (the fake's own cap).
  virtual int PageSize() const = 0;
  // The orders waiting in the platform from now on.
  virtual void SetOrders(std::vector<Order> AOrders) = 0;
  // What a row about the order list names (its resource).
  virtual std::string ListResource() const = 0;
  // The start of the order window the last list request asked for; none
  // when no list request asked for one (since_, as the fake set it).
  virtual std::optional<TDateTime> ListedSince() const {
    std::lock_guard lock(mutex_);
    return since_;
  }
  // Days before now a row that never ran reads (the documented first window).
  virtual double FirstPassDays() const { return 7; }
  // The pages of a listing the client reads at most a pass (the platform's
  // client registered with a small bound, so that a scenario can pass it);
  // none when it has no bound.
  virtual std::optional<int> PageBound() const { return std::nullopt; }
  // The orders a first pass reads within that bound: PageBound() pages of
  // PageSize() orders, unless each answer of the platform starts again at
  // the last one's order.
  virtual int OrdersWithinPageBound() const { return PageBound().value_or(0) * PageSize(); }
  // True when the fake answers each order's detail (and customer) through
  // DetailReply; a platform whose list carries each order whole reads none.
  virtual bool ModelsDetailFailures() const { return false; }
  // The invoices the fake took for a platform order: the NF-e XML sent with
  // each ("" for none), as recorded by InvoiceTaken.
  virtual std::vector<std::string> InvoiceUploads(std::int64_t AOrder) const;
  // A PEDI row with status 1 that says an order was imported (as opposed to
  // a status sent); the row is checked to name the order.
  virtual bool IsImportRow(const std::string& AMessage) const;
  // True when the platform sends a line's own discount and its client keeps
  // it on the quote's line (VLR_DESC); the fake then sends each line's
  // discount, and the order's as its platform gives it (AllDiscounts where
  // the order's discount holds its lines', discount where it is the order's
  // own).
  virtual bool KeepsLineDiscounts() const { return false; }
  // A platform without a discount of the whole order carries it on its
  // lines: the fake puts it on the first line (LineDiscount).
  virtual bool DiscountOnLines() const { return false; }
  // What the fake sends as a line's discount: its own, and on the first line
  // the order's where the platform has no discount of the whole order.
  double LineDiscount(const Order& AOrder, std::size_t ALine) const;

  // What a row about a list failure names besides the resource, any one of
  // them: AOfHttp is what an HTTP platform's row says (the status, or
  // "Resposta não lida"); a store read another way names its own failure.
  virtual std::vector<std::string> ListFailureWhy(ListFailure AFailure, std::vector<std::string> AOfHttp) const {
    (void)AFailure;
    return AOfHttp;
  }

  // What the row and the day-file line of a request that found nothing
  // listening at AHost:APort say of the cause.
  virtual std::string NoAnswerCause(const std::string& AHost, int APort) const {
    return "Failed to connect to " + AHost + " port " + std::to_string(APort);
  }

  // An ORDER_STATUS the platform cannot take (a name where it takes ids, a
  // status it does not have); the adapter's NotApplicable says why a
  // platform has none.
  virtual std::optional<std::string> RefusedStatusSetting() const { return std::nullopt; }
  // What separates the entries of an ORDER_STATUS list (none: the platform
  // takes one status).
  virtual std::optional<char> StatusListSeparator() const { return ','; }
  // What the row about that setting names: the setting, or the platform's
  // own word when the platform itself refuses it.
  virtual std::string SettingRefusalNamed() const { return "ORDER_STATUS"; }
  // A platform whose requests carry a token it grants: while RefuseTokens is
  // set its token request is refused with the reason TokenRefusalReason()
  // (its own words); IsTokenRequest tells that request from the others.
  virtual std::string TokenRefusalReason() const { return {}; }
  virtual bool IsTokenRequest(const RecordedRequest&) const { return false; }
  void RefuseTokens(bool ARefused);
  bool TokensRefused() const;
  // A platform whose client renews its token with a refresh token: its fake
  // grants a code once, rotates the pair on every renewal (the pair renewed
  // is taken no more) and takes the latest pair alone. None: the client
  // renews no token (the token scenarios say so).
  virtual std::optional<std::string> RenewsNoToken() const { return "the client renews no token"; }
  // The platform stops taking the access token it granted last, as when it
  // expires: the client's next call renews it.
  virtual void ExpireAccessToken() {}
  // An operator fetches a new key in the platform's panel (a new code,
  // exchanged there): the pair it grants; the earlier ones are taken no more.
  virtual std::pair<std::string, std::string> OperatorFetchesANewKey() { return {}; }
  // The access and refresh token the platform takes now.
  virtual std::pair<std::string, std::string> LiveTokens() const { return {}; }

  // AEdit runs once, on the fake's side, while it answers the next request
  // of the client (the token request where the client asks for a token
  // first), before the answer goes back: what an operator commits in the
  // ERP while the client waits. A store that is not an HTTP fake runs it
  // while its own server answers.
  virtual void WhileAnswering(std::function<void()> AEdit);

  // The platform's statuses of an order as its client names them (the quote
  // status is mapped from): the one its orders are listed with, then the one
  // ChangeStatus sets; none where the client writes no quote status.
  virtual std::vector<std::string> OrderStatuses() const { return {}; }

  // The platform sets an order to another of the statuses the client reads
  // and imports, nothing else of it changed, and lists it again as its API
  // shows such a change (with its new status, and a newer update date where
  // the order carries one); false when its client reads no change of an
  // order's status (the scenario then says so).
  virtual bool ChangeStatus(std::int64_t AOrder) {
    (void)AOrder;
    return false;
  }
  // The ORDER_STATUS that has the client list the order in the status
  // ChangeStatus sets too (the scenario puts it in the settings row); none
  // where the setting of every scenario already does.
  virtual std::optional<std::string> StatusSettingOfAChange() const { return std::nullopt; }
  // The status the client's push sets on an order it took (WooCommerce's
  // "on-hold"); none where its push sets none of the platform's statuses.
  virtual std::optional<std::string> AcknowledgedStatus() const { return std::nullopt; }

  // ---- set by the scenarios (the fake reads them while it answers); a
  // store that is not an HTTP fake puts the failure in place itself
  virtual void FailLists(std::optional<ListFailure> AFailure);
  void FailPushes(PushFailure AFailure);
  // The detail (or customer) of one order answered with AFailure; none: answered.
  void FailDetail(std::int64_t AOrder, std::optional<DetailFailure> AFailure);
  // Pushes (or queue deletes) the platform took for an order.
  int PushesTaken(std::int64_t AOrder) const;
  // Set when the service is killed while a push is sent.
  std::atomic<bool>& Killed() { return killed_; }
  // Called with the order whose push the kill cuts, at that moment (what is
  // durable then is what a kill -9 leaves).
  void OnKilled(std::function<void(std::int64_t)> AHook);

 protected:
  PlatformAdapter() = default;
  // The answer of an order-list request: ANormal, or the failure the
  // scenario set (a cut answer is ANormal cut in the middle).
  FakeReply ListReply(FakeReply ANormal) const;
  // The answer of an order's detail or customer: ANormal, or the failure the
  // scenario set for that order (a cut answer is ANormal cut in the middle).
  FakeReply DetailReply(std::int64_t AOrder, FakeReply ANormal) const;
  // The failure the scenario set for an order's detail (a store that is not
  // an HTTP fake puts it in place itself); none: answered.
  std::optional<DetailFailure> DetailFailureOf(std::int64_t AOrder) const;
  // The answer of a push for an order: ATaken (counted) unless the scenario
  // refuses it or kills the service while it is sent.
  FakeReply PushReply(std::int64_t AOrder, FakeReply ATaken);
  // Records an invoice the fake took for an order, with the NF-e XML it
  // carried ("" for none).
  void InvoiceTaken(std::int64_t AOrder, std::string AXml);

  mutable std::mutex mutex_;  // the fake's state, read on the server's threads
  std::map<std::int64_t, Order> orders_;  // waiting, by the platform's id
  std::optional<TDateTime> since_;        // the window the last list asked for

 private:
  HttpTestServer server_;
  std::optional<ListFailure> listFailure_;
  PushFailure pushFailure_ = PushFailure::None;
  std::map<std::int64_t, DetailFailure> detailFailures_;
  std::map<std::int64_t, int> pushesTaken_;
  std::map<std::int64_t, std::vector<std::string>> invoices_;
  std::atomic<bool> killed_{false};
  std::atomic<bool> tokensRefused_{false};
  std::function<void(std::int64_t)> onKilled_;
};

// For the fakes: a JSON string of the text, its bytes as they are (a byte
// that is not UTF-8 stays one); an amount with two decimals and a point (a
// huge one in exponent form, an infinite one as "1e400"); a
// query value of a request, decoded ("" when absent); a date-time as
// "yyyy-mm-dd hh:nn:ss".
std::string Quoted(const std::string& AText);
std::string Money(double AValue);
std::string QueryValue(const RecordedRequest& ARequest, const std::string& AName);
std::string DateTimeText(TDateTime AValue);
// A query value read as an ISO 8601 date-time in UTC; 0 when it is absent or
// does not read.
TDateTime QueryDateTime(const RecordedRequest& ARequest, const std::string& AName);

// The parameter of the suite: a platform's name and its adapter.
struct Platform {
  std::string name;
  std::function<std::unique_ptr<PlatformAdapter>()> make;
  template <class A>
  static Platform Of(std::string AName) {
    return Platform{std::move(AName), [] { return std::make_unique<A>(); }};
  }
};
std::string PlatformName(const ::testing::TestParamInfo<Platform>& AInfo);
inline void PrintTo(const Platform& APlatform, std::ostream* AOut) { *AOut << APlatform.name; }

}  // namespace orv::test::contract

namespace orv::test {

class PlatformContractWorld;

class PlatformContract : public ::testing::TestWithParam<contract::Platform> {
 protected:
  PlatformContract();
  ~PlatformContract() override;
  void SetUp() override;

  // Reports a scenario the platform lacks as skipped, with its reason.
  bool Lacks(contract::Scenario AScenario);

  std::unique_ptr<contract::PlatformAdapter> adapter;
  contractworld::LazyWorld<PlatformContractWorld> world;
};

}  // namespace orv::test

// The balance of a quote made from a platform order, read from what the quote
// writer stored (ORCAMENTO and its ORC_CORP rows) against what the platform
// sent:
// - each line's gross (TOTAL_PRODUTO_BRUTO) and discount (VLR_DESC) are the
//   platform's, the sizes of one product summed in one row, and its
//   percentage (PER_DESC) agrees with them; the lines' gross is the
//   platform's;
// - the header's products (TOTAL_PRODUTO) are the lines' gross, and the sum
//   of the lines' totals;
// - its freight (FRETE) and discount (DESCONTO) are the platform's;
// - its total (TOTAL_NOTA) is the products less the discount plus the
//   freight and the other charges the platform named, and so the order's
//   total as the platform had it.
namespace orv::test {

struct SentLine {
  std::string Product;  // the ERP product the line is
  double Gross = 0;     // before the line's discount
  double Discount = 0;  // given on the line
};

struct SentCharge {
  std::string Name;
  double Amount = 0;
};

struct SentOrder {
  std::vector<SentLine> Lines;
  double Freight = 0;
  double Discount = 0;  // the order's, as the platform sent it
  std::vector<SentCharge> OtherCharges;
};

// Every way the stored quote departs from the balance, one text each; none
// when it balances.
std::vector<std::string> AmountsBalanceFaults(const TestDatabase& db, std::int32_t quote, const SentOrder& sent);

// The quote a platform order of an environment became; 0 for none.
std::int32_t QuoteOfPlatformOrder(const TestDatabase& db, std::int32_t environment, std::int64_t order);

}  // namespace orv::test

// The quote balances: no fault, or each fault in the failure.
#define EXPECT_AMOUNTS_BALANCE(db, quote, sent)                                                 \
  do {                                                                                          \
    std::string faults_;                                                                        \
    for (const std::string& f_ : ::orv::test::AmountsBalanceFaults((db), (quote), (sent)))     \
      faults_ += "\n  " + f_;                                                                   \
    EXPECT_TRUE(faults_.empty()) << "quote " << (quote) << " does not balance:" << faults_;    \
  } while (false)
