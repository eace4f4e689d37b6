#include "model_sales_order.h"

#include "date_time.h"

namespace orv {

void TOrvModelSalesOrderItem::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  SalesOrderID = -1;
  Sequence = 1;
}

void TOrvModelSalesOrderPayments::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFieldsExcept(PaymentNSU, PaymentTID);
  Order = 1;
}

void TOrvModelSalesOrderNote::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Order = 1;
}

void TOrvModelSalesOrder::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFieldsExcept(SyncOrder);
  Id = -1;
  DateIssue = Date();
  DeliveryDate = DateIssue;
}

}  // namespace orv
