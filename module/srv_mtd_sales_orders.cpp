/*
 * Serves the sales-order calls: the import of app orders, the quote and order lists, and the
 * shipment screens. An import goes element by element from updateImportOrders to ImportOrder,
 * which reads the model, checks it against the user's scope and only then writes. The other calls
 * go through TUserOrders, a data-access object that has the session's user from its construction.
 * Filters are converted from Boost JSON on the way in and results back to it on the way out.
 */
#include "srv_mtd_sales_orders.h"

#include "dao_adm_sales_order.h"
#include "json_bridge.h"
#include "model_sales_order.h"
#include "user_order_scope.h"

namespace orv {
namespace {

constexpr std::string_view kInserted = "Registro Inserido com Sucesso";
constexpr std::string_view kNothingFound = "Nenhum Registro foi Encontrado para Concluir a Operação";

// The sales-order object with the session's user set.
struct TUserOrders : TOrvDAOAdmSalesOrder {
  // Setting the user in the constructor lets the methods below create, query and drop the object
  // in one expression, with no separate call that could be forgotten.
  explicit TUserOrders(std::int64_t user) { SetUserCurrentID(user); }
};

}  // namespace

// Refusals by the scope or by ImportAppOrder come back as message responses, while an exception is
// left to updateImportOrders to catch. AIntegrationID is an output filled as soon as the order is
// read, so the caller still has it when a later step throws.
boost::json::object smAdmSalesOrders::ImportOrder(const boost::json::object& AOrder, std::int64_t AUserID,
                                                  std::string& AIntegrationID) {
  TOrvModelSalesOrder order;
  ReadModel(order, AOrder);
  // Copied before the import, because order.Id is read again afterwards for the answer and the
  // app's own id must remain as it was sent.
  AIntegrationID = std::to_string(order.Id);
  // An order may come without a price list, hence the test; the flag is cleared before the model
  // reaches the import.
  if (order.PriceList) order.PriceList->UpdatePrice = false;
  // The order is the caller's: his salesman's, on his lists; looked at before
  // anything else, so an order of someone else's learns nothing of theirs.
  if (const auto refused = TOrvUserOrderScope(AUserID).Check(order))
    return ResultMessage(false, *refused, std::to_string(order.Id), AIntegrationID);
  TOrvDAOAdmSalesOrder orders;
  // Stays 0 unless the import reports a quote that is already there, which the last line of the
  // method depends on.
  std::int64_t existing = 0;
  if (!orders.ImportAppOrder(order, false, false, existing))
    return ResultMessage(false, orders.MessageResult(), std::to_string(order.Id), AIntegrationID);
  // An existing quote takes precedence: with existing at 812 the answer's id is "812", with
  // existing at 0 it is order.Id as it stands after the import. Both are successes, so an app that
  // sends an order again after losing the answer gets the quote's code and no error.
  return ResultMessage(true, kInserted, std::to_string(existing > 0 ? existing : order.Id), AIntegrationID);
}

boost::json::array smAdmSalesOrders::updateImportOrders(boost::json::array ASalesOrders) {
  boost::json::array answer;
  for (const auto& element : ASalesOrders) {
    // Elements that are not objects get no answer, so positions can shift: a batch of object, 7,
    // object gives two answers, the second for the third element. The integration id, not the
    // position, ties an answer to its order.
    if (!element.is_object()) continue;
    // An order that cannot be read or saved answers its failure; the answers
    // of the orders saved before it are not lost.
    std::string integrationID;
    // The try block covers a single order, so the loop goes on after a failure. The id string is
    // declared inside the loop and therefore cannot carry over from the previous order.
    try {
      answer.emplace_back(ImportOrder(element.as_object(), UserID(), integrationID));
    } catch (const std::exception& e) {
      // If reading the model threw, integrationID is still empty here; if a later step threw, it
      // already holds the order's id.
      answer.emplace_back(ResultMessage(false, e.what(), {}, integrationID));
    }
  }
  // Reached for an empty batch and for one without objects, such as [1, 2], so the answer has at
  // least one element.
  if (answer.empty()) answer.emplace_back(ResultMessage(false, kNothingFound));
  return answer;
}

boost::json::array smAdmSalesOrders::updateOrderRatings(boost::json::object Filter) {
  // The temporary TUserOrders lives to the end of the expression, so the rows are converted before
  // it goes. The one-line methods below follow the same pattern.
  return ToBoostJson(TUserOrders(UserID()).GetOrderRatings(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::updateBudgetRatings(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).GetBudgetRatings(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::StatusBudgets() { return ToBoostJson(TUserOrders(UserID()).StatusBudgets()); }

boost::json::array smAdmSalesOrders::PaymentMethods() { return ToBoostJson(TUserOrders(UserID()).PaymentMethods()); }

boost::json::array smAdmSalesOrders::TypesEntries() { return ToBoostJson(TUserOrders(UserID()).TypesEntries()); }

boost::json::array smAdmSalesOrders::updateBusinessBudgets(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).BusinessBudgets(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::updateBudgets(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).Budgets(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::updateBusinessSales(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).BusinessSales(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::updateBusinessSalesGrouping(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).BusinessSalesGrouping(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::updateProductRankingCodeItems(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).ProductRankingCodeItems(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::updateProductRankingGroupItems(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).ProductRankingGroupItems(FromBoostJson(Filter)));
}

boost::json::array smAdmSalesOrders::updateSalesOrders(boost::json::object Filter) {
  return ToBoostJson(TUserOrders(UserID()).SalesOrders(FromBoostJson(Filter)));
}

boost::json::object smAdmSalesOrders::SaleOrder(std::int64_t ID) {
  return ToBoostJson(TUserOrders(UserID()).SaleOrder(ID));
}

boost::json::array smAdmSalesOrders::Payments(std::int64_t ID) {
  return ToBoostJson(TUserOrders(UserID()).SaleOrderPayments(ID));
}

boost::json::array smAdmSalesOrders::Items(std::int64_t ID, std::int32_t Page) {
  return ToBoostJson(TUserOrders(UserID()).SaleOrderItems(ID, Page));
}

boost::json::object smAdmSalesOrders::ShipmentStatus(std::int64_t ID) {
  // A named object is needed because the verdict and its message come from the same instance. The
  // verdict is taken in a statement of its own, since the order in which function arguments are
  // evaluated is not fixed and the message could otherwise be read before the check ran.
  TUserOrders orders(UserID());
  const bool ok = orders.SaleOrderValidate(ID);
  return ResultCompleted(ok, orders.MessageResult());
}

boost::json::object smAdmSalesOrders::Shipment(std::int64_t ID) {
  return ToBoostJson(TUserOrders(UserID()).Shipment(ID));
}

boost::json::object smAdmSalesOrders::ShipmentResume(std::int64_t ID) {
  return ToBoostJson(TUserOrders(UserID()).ShipmentResume(ID));
}

boost::json::array smAdmSalesOrders::ShipmentItems(std::int64_t ID, std::int32_t Page) {
  return ToBoostJson(TUserOrders(UserID()).ShipmentItems(ID, Page));
}

boost::json::array smAdmSalesOrders::ShipmentLog(std::int64_t ID, std::int32_t Page) {
  return ToBoostJson(TUserOrders(UserID()).ShipmentLog(ID, Page));
}

boost::json::object smAdmSalesOrders::ShipmentItemDetail(std::int64_t ID, std::string ItemID) {
  return ToBoostJson(TUserOrders(UserID()).ShipmentItemDetail(ID, ItemID));
}

boost::json::object smAdmSalesOrders::updateShippingItem(boost::json::object Item) {
  TUserOrders orders(UserID());
  std::string itemID;
  // itemID is an output of the registration, and the message is read only after that call, from
  // the same object.
  const bool ok = orders.ShippingItemRegister(FromBoostJson(Item), itemID);
  auto answer = ResultCompleted(ok, orders.MessageResult());
  // Added whether or not the scan succeeded: a refused scan that names an item still carries
  // "ItemID", and a missing key means that no item was named.
  if (!itemID.empty()) answer["ItemID"] = itemID;
  return answer;
}

const remote::ClassInfo& smAdmSalesOrders::RemoteClass() {
  using C = smAdmSalesOrders;
  // Initialised once, on first use. A new remote method needs its own pair of name and member here
  // besides its declaration in the class.
  static const auto info = remote::ClassInfo::Of<C>(
      "smAdmSalesOrders",
      {remote::Method("updateImportOrders", &C::updateImportOrders),
       remote::Method("updateOrderRatings", &C::updateOrderRatings),
       remote::Method("updateBudgetRatings", &C::updateBudgetRatings),
       remote::Method("StatusBudgets", &C::StatusBudgets), remote::Method("PaymentMethods", &C::PaymentMethods),
       remote::Method("TypesEntries", &C::TypesEntries),
       remote::Method("updateBusinessBudgets", &C::updateBusinessBudgets),
       remote::Method("updateBudgets", &C::updateBudgets),
       remote::Method("updateBusinessSales", &C::updateBusinessSales),
       remote::Method("updateBusinessSalesGrouping", &C::updateBusinessSalesGrouping),
       remote::Method("updateProductRankingCodeItems", &C::updateProductRankingCodeItems),
       remote::Method("updateProductRankingGroupItems", &C::updateProductRankingGroupItems),
       remote::Method("updateSalesOrders", &C::updateSalesOrders), remote::Method("SaleOrder", &C::SaleOrder),
       remote::Method("Payments", &C::Payments), remote::Method("Items", &C::Items),
       remote::Method("ShipmentStatus", &C::ShipmentStatus), remote::Method("Shipment", &C::Shipment),
       remote::Method("ShipmentResume", &C::ShipmentResume), remote::Method("ShipmentItems", &C::ShipmentItems),
       remote::Method("ShipmentLog", &C::ShipmentLog), remote::Method("ShipmentItemDetail", &C::ShipmentItemDetail),
       remote::Method("updateShippingItem", &C::updateShippingItem)});
  return info;
}

}  // namespace orv
