#pragma once
// The client of a ROI Commerce store, registered for the platform class
// "ROICommerceRESTV1": pushes the products changed since the last pass (price,
// promotion, stock, picture names; the pictures themselves are written as
// files into the picture folder; a product switched off goes blocked, with no
// stock; one not taken is marked changed, so the next pass sends it again) and imports the orders of the store's order
// queue as quotes, deleting each from the queue once its quote is saved. The
// queue is read page by page until a page brings no order not seen yet (the
// store may give fewer orders a page than asked), at most kMaxQueuePages
// pages a pass, so orders that stay queued (refused, or waiting) do not hide
// the ones behind them; a page not read whole keeps DATA_UPDATE with a row.
// An order's lines are resolved as every client resolves them ("CAM001-M" is
// CAM001 in size M); an order with an unknown SKU, one whose text is not
// UTF-8, or one that cannot be read, stays queued with a row once a run of
// the service. An order whose quote became a sales order only leaves the
// queue.
//
// Every request carries the "token" header (CODE_APP; the redactor hides it).
// Picture file names come from product codes: separators, ".." and control
// characters are replaced, so a file never lands outside its folder.
#include <cstdint>
#include <string>

#include "base/factory_integration_base.h"
#include "json_value.h"

namespace orv {

class TOrvQryItems;

class TOrvROICommerceRESTV1 : public TOrvFactoryIntegrationBase {
 public:
  // The picture folder ("_ROICommerceImages" beside the program) is made here.
  TOrvROICommerceRESTV1();

  static constexpr std::int32_t kQueuePageSize = 20;
  static constexpr std::int32_t kMaxQueuePages = 10;

  void PrepareRequest() override;
  void SyncProductsCategories() override {}
  void SyncProductsAttributes() override {}
  void SyncProducts() override;
  void SyncCustomers() override {}
  void SyncSalesOrder() override;
  void SyncSalesOrderStatus() override {}
  void SyncSalesOrderInvoices() override {}

  // Imports one queued order; true when its quote was saved.
  bool SetSalesOrder(const json::Object& AQueued);

  // Another picture folder (made when missing).
  void SetImageFolder(const std::string& AFolder);
  const std::string& ImageFolder() const { return FImageFolder; }

  // "AB 12", order 3 -> "AB_12_03.jpg"; characters that could leave the
  // folder (separators, "..", control characters) become "_".
  static std::string GetImageFileName(const std::string& AProduct, std::int32_t AOrder);
  // 1 for a document text of fewer than 12 characters, else 2.
  static std::int32_t GetKindPerson(const std::string& ADocument);
  static std::int32_t GetPhoneDDD(const std::string& APhone);
  static std::int64_t GetPhoneNumber(const std::string& APhone);
  // ISO 8601 ("yyyy-mm-dd hh:nn:ss" too) in UTC; 0 when it does not read.
  static TDateTime ParseIsoDateTime(const std::string& AText);

 private:
  // Sends one product changed since the last pass.
  TExportOutcome SyncProduct(TOrvQryItems& AItem, const std::string& ACode);
  // DELETE of the order from the queue; a refusal is logged once a run (the
  // order comes back and is taken out again).
  void RemoveFromQueue(std::int64_t AOrderID, std::int64_t AQuote);
  // Writes one picture inside the folder; its name, or "" when not written.
  std::string WriteImage(const std::string& AProduct, std::int32_t AOrder, const std::string& ABytes);

  std::string FImageFolder;
};

}  // namespace orv
