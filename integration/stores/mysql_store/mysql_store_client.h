#pragma once
// The client of an auction marketplace store read straight from its MySQL
// database, registered for the platform class "PellowDigitalMySQLV1". It only
// reads, through the one order import (base/order_importer.h): every order
// whose auction was accepted and that has a seller order number becomes a
// quote (customer, delivery address, phone, the payment with the
// marketplace's charge type and fee, the salesman who won the auction, notes
// and items). An order met again, in a later pass, updates its quote instead
// of making a second one (never one that became a sales order). An order
// with an item whose product the catalogue does not know, or whose quote the
// ERP refuses, is not imported: it waits with a row naming it, and the pass
// keeps DATA_UPDATE so that the window still holds it
// (KeepDataUpdateForWaitingOrder). An order whose text is not UTF-8 is set
// aside alone, with a row.
//
// Adapter: the listing is the order query's rows, a page of RowsPerPage()
// rows at a time after the last order of the page before (a keyset on the
// order's id, the cursor), at most kMaxOrderPages pages a pass; past that
// bound DATA_UPDATE stays and the next pass goes on after the last order
// read. An order's detail is its items' rows; no status is sent back.
//
// BASE_URL is "host" or "host:port", RESOURCE_URI the store's database (an
// identifier, refused otherwise), CONSUMER_KEY and CONSUMER_SECRET the
// database user and password. The session is read-only, with connect and
// read time-outs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/factory_integration_base.h"
#include "mysql_store/mysql_store_connection.h"

namespace orv {

class TOrvPellowDigitalMySQLV1 : public TOrvFactoryIntegrationBase, public IOrderAdapter, public IOrderMapper {
 public:
  TOrvPellowDigitalMySQLV1();
  ~TOrvPellowDigitalMySQLV1() override;

  void SyncProductsCategories() override {}
  void SyncProductsAttributes() override {}
  void SyncProducts() override {}
  void SyncCustomers() override {}
  // Rows of the order query a page holds, and pages read at most a pass.
  static constexpr std::size_t kRowsPerPage = 100;
  static constexpr int kMaxOrderPages = 50;

  // Imports the orders changed since six hours before the last pass (the
  // last 7 days when DATA_UPDATE is empty). A connection or an order query
  // that fails keeps DATA_UPDATE, writes a "LOGI" row naming the store's
  // order table and why, and throws (with the library's message, never the
  // password) once the orders read before it are imported and the session
  // is closed.
  void SyncSalesOrder() override;
  void SyncSalesOrderStatus() override {}
  void SyncSalesOrderInvoices() override {}
  // Authorises and takes the connection settings from the row; no REST
  // address or authenticator is prepared after it.
  void PrepareToken() override;

  // The settings the next connection uses (set by PrepareToken).
  TMySQLStoreSettings& ConnectionSettings() { return FSettings; }

  // A store decimal ("1234.50") as a number; 0 when it is none, NaN when it
  // does not read (ParseDecimal).
  static double ToFloat(const std::string& AText);
  // "yyyy-mm-dd hh:nn[:ss]" of a DATETIME column; 0 when it does not read.
  static TDateTime ToDateTime(const std::string& AText);
  // The phone without its first "+55": the first two digits as the area
  // code, the digits after them as the number (0 when there are none).
  static std::int32_t GetPhoneDDD(const std::string& APhone);
  static std::int64_t GetPhoneNumber(const std::string& APhone);
  // A refid with blanks made "-" and the marks TTN, TT, LR and IMP taken
  // out: the product code before the first "-", the size after it (each the
  // whole text when there is none).
  static std::string GetRefidProductCode(const std::string& ARefid);
  static std::string GetRefidSize(const std::string& ARefid);
  // The order's discount as a percentage of the items before it; 0 unless
  // both the discount and the item total are above 0.
  static double DiscountPercentage(double ADiscount, double AItemTotal, double AShipping);

  // Rows of the order query a page holds.
  virtual std::size_t RowsPerPage() const { return kRowsPerPage; }

 private:
  void DisconnectMySQL();
  // The salesman whose CPF is the document (0 for none or a blank
  // document); AByGross is set when his commission basis is "G".
  std::int64_t GetSalesManByDocument(const std::string& ADocument, bool& AByGross);
  // The rows of a statement of the store, connecting first when needed; a
  // session that failed is closed, so the next statement opens another.
  std::vector<TMySQLRow> SelectStore(const std::string& ASQL);
  static bool IsUtf8(const TMySQLRow& ARow);
  // The importer's adapter and mapper: pages of the order query by the last
  // order id read; an order's detail is its row and its items' rows.
  TOrderPage ListOrders(const std::string& AListing, const std::string& ACursor) override;
  int MaxOrderPages() const override { return kMaxOrderPages; }
  // The items of the listed orders, read a thousand orders a statement, as
  // each order's "itens".
  void ReadAhead(std::vector<TListedOrder>& AOrders) override;
  std::string ListingName(const std::string& AListing) const override;
  TOrderDetail ReadOrder(const TListedOrder& AOrder) override;
  bool PushOrder(const TMappedOrder&, std::int64_t, bool) override { return false; }
  TMappedOrder MapOrder(const TListedOrder& AListed, const json::Value& AOrder) override;
  // The product and size position of an item's refid: the code before its
  // size when that is a product (a refid without a size, such as a bar code,
  // keeps the position the catalogue gives it), else the refid resolved as
  // any platform SKU; an empty code for a product the catalogue does not know.
  // Read once a pass.
  TOrderLineProduct ResolveRefid(const std::string& ARefid);
  TOrderLineProduct ResolveRefidNow(const std::string& ARefid);

  std::unique_ptr<TMySQLStoreConnection> FConnMySQL;
  TMySQLStoreSettings FSettings;
  std::optional<std::string> FListFailure;  // why the order query failed this pass
};

}  // namespace orv
