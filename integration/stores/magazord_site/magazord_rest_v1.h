#pragma once
// The client of a store run on the Magazord platform (site API, paths under
// "/v1/" and "/v2/site/"), registered for the platform class
// "MagazordRESTV1". Authentication is the base's (HTTP Basic with the
// consumer key and secret).
//
// Catalogue: products of the queue (at most 10 a pass) are created or
// updated with their sizes and colour, then their stock (less what the
// platform holds reserved) and the prices of every linked price list.
// Orders: the platform's orders of each store and day, page after page,
// become quotes; delivered orders and issued invoices go back as order
// statuses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "date_time.h"
#include "base/factory_integration_base.h"
#include "json_value.h"

namespace orv {

class TOrvQryItems;
class TOrvQryIntegraSalesOrderInvoices;

class TOrvMagazordRESTV1 : public TOrvFactoryIntegrationBase, public IOrderAdapter, public IOrderMapper {
 public:
  void SyncProductsCategories() override {}
  void SyncProductsAttributes() override {}
  void SyncProducts() override { DoSyncProduct("", true); }
  void SyncCustomers() override {}
  void SyncSalesOrder() override;
  void SyncSalesOrderStatus() override;
  void SyncSalesOrderInvoices() override;

  // Uploads the queued products (AIsProductQueue; at most 10 a pass) or the
  // one product of ASKUCode, each through the base's export loop: a product
  // leaves the queue once the product, each size, its stock and its prices
  // were taken (or refused for good).
  void DoSyncProduct(const std::string& ASKUCode, bool AIsProductQueue);
  int ExportProductsPerPass() const override { return kProductsPerPass; }
  static constexpr int kProductsPerPass = 10;
  // The site's prices come from the ERP's tables linked to its own in
  // INTEGRACAO_TABELAS, not from TABELA_PRECOS: with prices sent and none
  // linked, no product goes.
  std::optional<std::string> MissingPriceLink() override;
  // A product or derivation of the site at APath: a 404 is "not there", an
  // answer "success" is there, anything else says nothing
  // (the base's LookupOutcome) and nothing is made.
  TProductLookup LookUp(const std::string& APath);
  // The site answers with "status": "error" when it refused what it was sent.
  std::optional<std::string> RefusalInAnswer(const json::Value& AAnswer) const override;
  // The stock of a product (ASku = AProduto, APosicao 0) or of one size;
  // none of a product switched off. Taken when SYNC_INVENTORY is off.
  TExportOutcome EnviarProdutoEstoque(const std::string& AProduto, const std::string& ASku, std::int32_t APosicao);
  // The prices of every size of a product (of the product itself when it has
  // none) in every linked price list: the list's price, and what the buyer
  // pays (ComputeSalePrice). Taken when SYNC_PRICESLIST is off; with no
  // price in any linked list nothing is sent and a "PREC" row says so (to be
  // sent again).
  TExportOutcome EnviarProdutoPrecos(const std::string& AProduto, bool AIsPromocao, double ADesconto,
                                     std::int32_t ATabPromocao);

  // Sets the platform status of one order; the text form gives false without
  // a request when the status is not a whole number.
  bool SetPedidoSituacao(const std::string& ACodigo, std::int32_t ASituacao);
  bool SetPedidoSituacaoText(const std::string& ACodigo, const std::string& ASituacao);
  // Imports one order of a listing (its "id" and "codigo"); ACompanyCode is
  // the store's code. False when it waits.
  bool SetSalesOrder(const json::Object& AOrder, std::int32_t ACompanyCode);

  // The importer's adapter and mapper: a listing per store and day, pages
  // by number ("<page>/<orders the store gave a page>").
  // ORDER_STATUS holds Magazord's numeric situation ids ("1,2,4").
  bool SettingsTaken() override { return StatusIdsTaken("1,2,4"); }
  std::vector<std::string> OrderListings() override;
  TOrderPage ListOrders(const std::string& AListing, const std::string& ACursor) override;
  int MaxOrderPages() const override { return kMaxOrderPages; }
  std::string ResumeCursor(const std::string& ANext, std::size_t AOrdersLeft) const override;
  std::string ListingName(const std::string& AListing) const override;
  TOrderDetail ReadOrder(const TListedOrder& AOrder) override;
  bool PushOrder(const TMappedOrder& AOrder, std::int64_t AQuote, bool ANew) override;
  TMappedOrder MapOrder(const TListedOrder& AListed, const json::Value& AOrder) override;

  // The trimmed text percent-encoded over its bytes: controls, space, bytes
  // above 126 and each of % / ? # & + become %XX.
  static std::string EncodeURLValue(const std::string& AText);
  // The store sent to the platform: the store code when it is a number of 1
  // or more, else the product's company.
  static std::int32_t StoreNumber(const std::string& ACodigoLoja, std::int32_t AFilial);
  // The first day of each daily window of the order listing, from ASince
  // (the window's start, OrdersSince) to today.
  static std::vector<TDateTime> OrderDays(TDateTime ASince, TDateTime ANow);
  // "yyyy-mm-dd..." to a date; 0 when it does not read.
  static TDateTime StrToDateYMD(const std::string& AText);
  // The digits of the first four characters; the digits after them.
  static std::int32_t GetPhoneDdd(const std::string& AText);
  static std::int64_t GetPhoneNumber(const std::string& AText);
  // The text before the first "-", or the whole text trimmed.
  static std::string SkuToMainCode(const std::string& ASku);
  // "yyyy-mm-ddThh:nn:ss.zzzZ" of the value as stored.
  static std::string IsoDateTime(TDateTime AValue);
  // Whether a page of the order listing ("data" of the answer, ACount orders
  // on page APage, from 1) is the last: its "has_more" when sent, else its
  // "total", else a page shorter than asked for.
  static bool IsLastPage(const json::Object& AData, std::int32_t APage, std::size_t ACount);

  // Orders asked for per page of a day's listing, and the most pages read
  // per store and day in a pass.
  static constexpr std::int32_t kOrdersPerPage = 100;
  static constexpr std::int32_t kMaxOrderPages = 50;
  // Days before DATA_UPDATE the order window starts (168 hours).
  static constexpr double kOrderMarginDays = 7;

 private:
  TExportOutcome UploadProduct(TOrvQryItems& AItem);
  TExportOutcome UploadVariation(TOrvQryItems& AItem, const std::string& AProduto, bool AActive, std::int32_t AStore,
                       const std::string& AColourName, const std::string& ASku, const std::string& ASize,
                       const std::string& ABarCode, std::int32_t APosicao);
  // One record ("data" of a "success" answer); none, with why, when it
  // could not be read.
  std::optional<json::Object> ReadRecord(const std::string& AResource, std::string& AWhy);
  static bool IsCancelled(std::int64_t AStatus);
  // The row of a list answered with JSON that is not the list (a refusal in
  // its body, no "data"."items"). A list not read at all is the base's
  // (OrderListObject).
  void ListNotRead(const std::string& AResource, const json::Object& AAnswer);
  bool SendInvoice(TOrvQryIntegraSalesOrderInvoices& AInvoice);
  // Keeps a copy of a body sent, under the log folder.
  void SaveRequestBody(const std::string& AName, const std::string& ABody);
  static void Pause();
};

}  // namespace orv
