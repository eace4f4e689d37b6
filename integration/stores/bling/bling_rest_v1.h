#pragma once
// The client of Bling, registered for the platform class "BlingRESTV1":
// uploads queued products (code, description, situation, list price, stock)
// as an XML text in a form parameter, imports the orders of the configured
// situations as quotes (or cancels their quotes) and sets the situation of
// Bling orders after their import and from the order-status queue.
//
// The API key goes in the query ("apikey") and, for writes, in the form: the
// redactor hides it in every log. The product XML is written by pugixml, each
// value escaped. The order listing reads the orders issued since DATA_UPDATE
// less five days (OrdersSince) and the next page while a page is full (v2
// answers carry no paging members); it stops at a short page, at Bling's
// "nothing found" (404, code 14), at a page not read whole or after
// kMaxOrderPages pages a pass, the last two keeping DATA_UPDATE. An order
// that cannot be read or resolved (a refused lookup, a text that is not
// UTF-8) waits for the next pass with a row; the others of its page go on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "date_time.h"
#include "base/factory_integration_base.h"
#include "json_value.h"

namespace orv {

class TOrvModelSalesOrder;

class TOrvBlingRESTV1 : public TOrvFactoryIntegrationBase, public IOrderAdapter, public IOrderMapper {
 public:
  static constexpr int kMaxOrderPages = 50;
  // A page of Bling's order list holds at most this many orders.
  static constexpr std::size_t kOrdersPerPage = 100;
  // Days before DATA_UPDATE the order window starts.
  static constexpr double kOrderMarginDays = 5;

  void SyncProductsCategories() override {}
  void SyncProductsAttributes() override {}
  void SyncProducts() override { DoSyncProduct("", true); }
  void SyncCustomers() override {}
  void SyncSalesOrder() override;
  void SyncSalesOrderStatus() override;
  void SyncSalesOrderInvoices() override {}
  // Bling answers a product it refused with 200 and "retorno"."erros".
  std::optional<std::string> RefusalInAnswer(const json::Value& AAnswer) const override;
  // The product's XML carries its price whichever switch sends it.
  std::optional<std::string> MissingPriceLink() override {
    return DefaultPriceListMissing() ? std::optional<std::string>("TABELA_PRECOS") : std::nullopt;
  }

  // "yyyy-mm-dd" to a date; 0 when blank or not a valid date.
  static TDateTime ParseDate(const std::string& AText);
  // "0.00####" with a decimal point.
  static std::string FormatStock(double AValue);
  // "(11) 34567890": area code 11, number 34567890; both 0 when blank, each 0
  // when it is not a whole number.
  static void SplitPhone(const std::string& AText, std::int32_t& AArea, std::int64_t& ANumber);
  // The product's XML text (no declaration, no separators).
  static std::string ProductXml(const std::string& ACode, const std::string& ADescription, bool AActive,
                                double APrice, double AStock);
  // The order listing's filter for the situations, issued from ASince's day
  // to today.
  static std::string OrderFilter(TDateTime ASince, TDateTime AToday, const std::string& AStatus);
  // ORDER_STATUS as Bling's filter takes it: Bling's numeric situation ids
  // separated by commas, written without blanks ("6, 9" gives "6,9");
  // nothing for any other text (a name, another separator, an empty entry).
  static std::optional<std::string> SituationIds(const std::string& AOrderStatus);

 private:
  void Pause();
  TOrvRestParamList ApiKeyQuery() const;
  // A write: the key in the query, the key and the XML as form parameters.
  bool Write(TRESTRequestMethod AMethod, const std::string& AResource, const std::string& AXml);

  void DoSyncProduct(const std::string& ACode, bool AQueue);
  // The importer's adapter and mapper: pages by number ("<page>/100").
  TOrderPage ListOrders(const std::string& AListing, const std::string& ACursor) override;
  int MaxOrderPages() const override { return kMaxOrderPages; }
  std::string ResumeCursor(const std::string& ANext, std::size_t AOrdersLeft) const override;
  std::string ListingName(const std::string&) const override { return "/pedidos/json"; }
  bool PushOrder(const TMappedOrder& AOrder, std::int64_t AQuote, bool ANew) override;
  TMappedOrder MapOrder(const TListedOrder& AListed, const json::Value& AOrder) override;
  void LogListFailure(int APage);
  // ORDER_SYNC is set and is none of the import's situations.
  bool PushesAgain() const;
  // ORDER_STATUS is a list Bling takes; otherwise a row (once per run) says
  // what it must hold and no order is listed.
  bool SettingsTaken() override;
  bool SetOrderSituation(std::int64_t AQuote, std::int64_t AOrder, std::int32_t ASituation,
                         const std::string& ADescription);
  void PushQueue(std::int32_t APedidoStatus, std::int16_t AQueueCode, const std::string& ADescription);
};

}  // namespace orv
