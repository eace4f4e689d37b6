#pragma once
// smAdmSalesOrders: the import of the orders salesmen took in the app (each
// becomes a quote of the ERP), the quote and order lists with their totals,
// rankings and lookups, one order with its items and payments, and the
// expedition screens.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

#include "srv_mtd_base.h"

namespace orv {

class smAdmSalesOrders : public TOrvSrvMtdInvocation {
 public:
  // One message response per JSON object of the batch, in order: "id" the
  // quote's code, "integrationID" the app's order id. An order is the
  // caller's (user_order_scope.h): written for his salesman (another only
  // when he may see other salesmen's data), on his branches, price tables,
  // payment conditions and charge types; any other is refused naming the
  // field, and nothing is looked up for it. An order already
  // imported (a quote of its salesman made from it, whenever that was, also
  // by a call running at the same moment) answers that quote and writes
  // nothing; the batch goes on with the next order. No object at all answers
  // one failure.
  boost::json::array updateImportOrders(boost::json::array ASalesOrders);

  boost::json::array updateOrderRatings(boost::json::object Filter);
  boost::json::array updateBudgetRatings(boost::json::object Filter);
  boost::json::array StatusBudgets();
  boost::json::array PaymentMethods();
  boost::json::array TypesEntries();
  boost::json::array updateBusinessBudgets(boost::json::object Filter);
  boost::json::array updateBudgets(boost::json::object Filter);
  boost::json::array updateBusinessSales(boost::json::object Filter);
  boost::json::array updateBusinessSalesGrouping(boost::json::object Filter);
  boost::json::array updateProductRankingCodeItems(boost::json::object Filter);
  boost::json::array updateProductRankingGroupItems(boost::json::object Filter);
  boost::json::array updateSalesOrders(boost::json::object Filter);
  boost::json::object SaleOrder(std::int64_t ID);
  boost::json::array Payments(std::int64_t ID);
  boost::json::array Items(std::int64_t ID, std::int32_t Page);

  // {"completed", "message"}: whether the app may ship the order.
  boost::json::object ShipmentStatus(std::int64_t ID);
  boost::json::object Shipment(std::int64_t ID);
  boost::json::object ShipmentResume(std::int64_t ID);
  boost::json::array ShipmentItems(std::int64_t ID, std::int32_t Page);
  boost::json::array ShipmentLog(std::int64_t ID, std::int32_t Page);
  boost::json::object ShipmentItemDetail(std::int64_t ID, std::string ItemID);
  // {"completed", "message"} of one scanned bar code, and "ItemID" when the
  // scan names an order item.
  boost::json::object updateShippingItem(boost::json::object Item);

  static const remote::ClassInfo& RemoteClass();

 private:
  // One order of the batch, the user's: already imported, inserted, or refused.
  static boost::json::object ImportOrder(const boost::json::object& AOrder, std::int64_t AUserID,
                                         std::string& AIntegrationID);
};

}  // namespace orv
