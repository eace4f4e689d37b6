#pragma once
// One sales order as it arrives from a store platform, the sales app or
// another outside channel, before it becomes a quote: the branch, the
// customer, salesmen, notes, payment lines and items.
#include <cstdint>
#include <memory>
#include <string>

#include "model_item.h"
#include "model_people.h"
#include "model_person_roles.h"
#include "model_price_list.h"
#include "model_finan_document.h"
#include "model_payment_conditions.h"

namespace orv {

class TOrvModelSalesOrderItem : public TOrvModelBaseObject {
 public:
  std::int64_t SalesOrderID = 0;  // the quote, set when the item is saved
  std::int32_t Sequence = 0;      // position in the order
  std::unique_ptr<TOrvModelItem> Item = std::make_unique<TOrvModelItem>();
  double Amount = 0;        // quantity
  double UnitatyValue = 0;  // unit price
  double TotalItem = 0;     // before discount
  double PercDiscount = 0;
  double ValueUnitSales = 0;   // unit price after discount
  double TotalSalesValue = 0;  // after discount

  // SalesOrderID -1, Sequence 1, the item cleared, values 0.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelSalesOrderItem, TOrvModelBaseObject, SalesOrderID, Sequence, Item, Amount, UnitatyValue,
                   TotalItem, PercDiscount, ValueUnitSales, TotalSalesValue)
};

class TOrvModelSalesOrderPayments : public TOrvModelBaseObject {
 public:
  std::int32_t Order = 0;  // line number
  std::unique_ptr<TOrvModelPaymentConditions> PaymCond = std::make_unique<TOrvModelPaymentConditions>();
  std::unique_ptr<TOrvModelFinanDocument> FinanDocum = std::make_unique<TOrvModelFinanDocument>();
  double TotalPayment = 0;
  std::string PaymentNSU;  // the card transaction's NSU
  std::string PaymentTID;  // the card transaction's TID

  // Order 1, condition and document cleared, amount 0; the card
  // transaction's NSU and TID keep their values.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelSalesOrderPayments, TOrvModelBaseObject, Order, PaymCond, FinanDocum, TotalPayment,
                   PaymentNSU, PaymentTID)
};

class TOrvModelSalesOrderNote : public TOrvModelBaseObject {
 public:
  std::int32_t Order = 0;  // line number
  std::string Note;

  // Order 1, no text.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelSalesOrderNote, TOrvModelBaseObject, Order, Note)
};

using TOrvModelSalesOrderItemList = TOrvOwnedList<TOrvModelSalesOrderItem>;
using TOrvModelSalesOrderNoteList = TOrvOwnedList<TOrvModelSalesOrderNote>;
using TOrvModelSalesOrderPaymentsList = TOrvOwnedList<TOrvModelSalesOrderPayments>;

class TOrvModelSalesOrder : public TOrvModelBaseObject {
 public:
  // The order's number at its source; the new quote's code once saved.
  std::int64_t Id = 0;
  JsonDateTime DateIssue;
  JsonDateTime DeliveryDate;
  std::unique_ptr<TOrvModelCompany> Company = std::make_unique<TOrvModelCompany>();  // Id: the branch
  std::unique_ptr<TOrvModelPeople> People = std::make_unique<TOrvModelPeople>();     // the customer
  double DiscountValue = 0;
  double TotalOrderValue = 0;
  double TotalItemValue = 0;
  double PercDiscount = 0;
  double ItemsNumber = 0;
  double AmountTotal = 0;     // total quantity
  TOrvSalesManList SalesMan;  // the salesman, then the attendant
  TOrvModelSalesOrderNoteList Notes;
  TOrvModelSalesOrderPaymentsList Payments;  // the first gives the quote's payment condition
  TOrvModelSalesOrderItemList Items;
  // Its Id, and whether prices are to be taken from it.
  std::unique_ptr<TOrvModelPriceList> PriceList = std::make_unique<TOrvModelPriceList>();
  std::string IntegrationID;  // the order's id at the outside platform
  double ShippingTotal = 0;
  double Taxes = 0;
  std::string FormPaymentCode;    // code of the charge type
  double Commission01 = 0;        // salesman's commission percentage
  std::int32_t DeliveryType = 0;  // TIPOS_ENTREGAS
  bool SyncOrder = false;
  std::string SaleCode;  // the sale's number as the platform shows it
  std::string StatusID;  // status at the platform
  std::string StatusDescription;

  // Each appends a new element (an item with its own catalogue item, a payment
  // line with its own condition and document), not cleared, and returns it.
  TOrvModelSalesOrderItem& AddItem() { return AddNew(Items); }
  TOrvModelSalesOrderNote& AddNote() { return AddNew(Notes); }
  TOrvModelSalesOrderPayments& AddPayment() { return AddNew(Payments); }
  TOrvModelSalesMan& AddSalesMan() { return AddNew(SalesMan); }
  void ClearItems() { Items.clear(); }
  void ClearNotes() { Notes.clear(); }
  void ClearPayments() { Payments.clear(); }
  void ClearSalesMan() { SalesMan.clear(); }

  // Id -1, both dates today (from the process clock, no time of day), the
  // branch, customer and price table cleared, values 0, texts empty, lists
  // emptied; SyncOrder keeps its value.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelSalesOrder, TOrvModelBaseObject, Id, DateIssue, DeliveryDate, Company, People,
                   DiscountValue, TotalOrderValue, TotalItemValue, PercDiscount, ItemsNumber, AmountTotal, SalesMan,
                   Notes, Payments, Items, PriceList, IntegrationID, ShippingTotal, Taxes, FormPaymentCode,
                   Commission01, DeliveryType, SyncOrder, SaleCode, StatusID, StatusDescription)
};

}  // namespace orv
