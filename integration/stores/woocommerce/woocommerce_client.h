#pragma once
// The client of a WooCommerce store (its REST API, HTTP Basic with the
// consumer key and secret): imports the store's global attributes, size terms
// and categories; sends products (simple, or variable with one variation per
// size) or only their stock and prices; imports orders as quotes and pushes
// the ERP's order status back. Registered as "TOrvWooCommerceRESTV2".
//
// Every path segment and query value it sends is percent-encoded; it waits
// 200 ms (the process clock) before its order, status and SKU requests.
//
// Orders run on the one importer: a listing per status (ORDER_STATUS or
// "pending", then "processing" and "cancelled") of the orders made since
// DATA_UPDATE less 7 days, paged by number while X-WP-TotalPages says more;
// each order comes whole in its list. A new quote's order is put "on-hold",
// which takes it out of the pending and processing lists.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/factory_integration_base.h"
#include "woocommerce/woocommerce_catalogue.h"
#include "woocommerce/woocommerce_models.h"

namespace orv {

// A size label of the product's grid and its position there.
class TAttributeLengthRec {
 public:
  TAttributeLengthRec(std::string ALength, std::int32_t APosition) : Length(std::move(ALength)), Position(APosition) {}
  std::string Length;
  std::int32_t Position = 0;
};
using TAttributeLengthArray = std::vector<TAttributeLengthRec>;

class TOrvWooCommerceRESTV2 : public TOrvFactoryIntegrationBase, public IOrderAdapter, public IOrderMapper {
 public:
  void SyncProductsCategories() override;
  void SyncProductsAttributes() override;
  void SyncProducts() override;
  void SyncCustomers() override {}
  void SyncSalesOrder() override;
  void SyncSalesOrderStatus() override;
  void SyncSalesOrderInvoices() override {}

  // The database by default; tests may give their own.
  void SetCatalogue(std::shared_ptr<IWooCatalogue> ACatalogue) { FCatalogue = std::move(ACatalogue); }

  // The store's order status in Portuguese ("Pedido Pendente" for any other).
  static std::string OrderStatusDescription(const std::string& AStatus);
  // The first two digits of a phone, and the digits after them.
  static std::string PhoneAreaCode(const std::string& APhone);
  static std::string PhoneLocalNumber(const std::string& APhone);
  static std::string AttributeSlug(const std::string& AName) { return "pa_" + AName; }

  // Orders asked for a page, and pages of one status read in one pass at most.
  static constexpr int kOrdersPerPage = 100;
  static constexpr int kMaxOrderPages = 20;
  // SYNC_STATUS of an order link once the store took the import's status
  // (0 when the link is written).
  static constexpr std::int16_t kLinkStatusPushed = 2;

  // Turns one order of an answer into the sales-order model the quote
  // writer takes (Id -1: a new quote).
  void BuildSalesOrder(const TOrvWooSalesOrder& AOrder, std::int64_t AQuoteID, TOrvModelSalesOrder& AModel);

 protected:
  // The importer's adapter (pages by number: "<page>/<orders the store gave
  // a page>") and mapper.
  std::vector<std::string> OrderListings() override;
  TOrderPage ListOrders(const std::string& AListing, const std::string& ACursor) override;
  int MaxOrderPages() const override { return kMaxOrderPages; }
  std::string ResumeCursor(const std::string& ANext, std::size_t AOrdersLeft) const override;
  std::string ListingName(const std::string& AListing) const override { return "orders?status=" + AListing; }
  bool PushOrder(const TMappedOrder& AOrder, std::int64_t AQuote, bool ANew) override;
  // The list's copy, or the order read alone ("orders/<id>").
  TOrderDetail ReadOrder(const TListedOrder& AOrder) override;
  bool ReadsOrdersById() const override { return true; }
  std::optional<std::string> AcknowledgedStatus() const override;
  TMappedOrder MapOrder(const TListedOrder& AListed, const json::Value& AOrder) override;

 private:
  IWooCatalogue& Catalogue();
  std::int32_t Company() const { return static_cast<std::int32_t>(Auth().CompanyID); }
  std::int32_t Environment() const { return Auth().EnviromentID; }
  void Pause();

  TWooProductFilter ProductFilter(const std::string& ASku, bool AQueue) const;
  std::vector<TWooProductRow> SelectProducts(const std::string& ASku, bool AQueue);
  void DoSyncProduct(const std::string& ASku, bool AQueue);
  void DoSyncStockPriceList(const std::string& ASku, bool AQueue);
  // A request the store took: its id, SKU and the lines of its success row.
  struct TTakenRow {
    std::string ID, Sku, Details;
  };
  // Taken when everything of the product reached the store: the product and
  // each of its sizes (variations); its success rows only then.
  TExportOutcome UploadProduct(const TWooProductRow& ARow);
  TExportOutcome UploadVariation(const TWooProductRow& ARow, bool AInStock, const std::string& AProductID,
                                 const std::string& AAnswerSku, const TAttributeLengthRec& ASize, std::int32_t AIndex,
                                 TTakenRow& ATaken);
  void SetVariationStock(TOrvWooProductVariation& AVariation, const TWooProductRow& ARow, bool AProductInStock,
                         std::int32_t APosition);
  // Stock and prices alone (SYNC_PRODUCTS 0): the product's, then each
  // size's on its variation.
  TExportOutcome UpdateStockPrice(const TWooProductRow& ARow);
  TExportOutcome UpdateVariationStockPrice(const TWooProductRow& ARow, const std::string& AStoreID,
                                           bool AProductInStock, const TWooGridSize& ASize);
  void AddCategories(const TWooProductRow& ARow, TOrvWooProduct& AProduct);
  void GetDetalhesProduto(const std::string& ACode, TOrvWooProduct& AProduct);

  // "on-hold" for an order just imported; the link remembers the store took
  // it. True when taken.
  bool PushImportStatus(std::int32_t AQuote, std::int64_t AStoreOrderID);
  bool SetOrderStatus(const std::string& AStatus, std::int64_t AStoreOrderID);

  // The store id of a SKU: the link kept, else the store's answer.
  std::string StoreIDOf(const std::string& ASku);
  // List price, and the promotion's price and period when on promotion.
  template <class M>
  void SetPrices(M& AModel, const std::string& ASku, const TWooProductRow& ARow);
  // The store's products of a SKU, read by the base's rule (LookupOutcome);
  // the first one's permalink.
  TProductLookup LookUpSku(const std::string& ASku, std::string& APermalink);
  std::int64_t FindProductBySKU(const std::string& ASku);
  std::string FindProductIDBySKU(const std::string& ASku);
  // id, permalink and sku of the given answer object, else of the last answer
  // (an object, or the first element of an array).
  void ReadAnswerIdentity(const json::Object* AObject, std::string& AID, std::string& APermalink, std::string& ASku);
  std::string AttributeIDByName(const std::string& AName);
  void SaveAttributeRow(const std::string& AID, const std::string& AName, const std::string& ADescription);
  void PriceZoneMetaData(const std::string& ASku, TOrvWooMetaDataProductList& AList);

  std::shared_ptr<IWooCatalogue> FCatalogue;
};

// Registers the client in the class registry.
void RegisterWooCommerceClient();

}  // namespace orv
