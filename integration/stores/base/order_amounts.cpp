#include "base/order_amounts.h"

#include <cmath>

namespace orv {

void SetLineAmounts(TOrvModelSalesOrderItem& ALine, double AQuantity, double AUnitPrice, double AGross,
                    double ADiscount) {
  ALine.Amount = AQuantity;
  ALine.UnitatyValue = AUnitPrice;
  ALine.TotalItem = AGross;
  ALine.TotalSalesValue = AGross - ADiscount;
  ALine.PercDiscount = ADiscount != 0 && AGross > 0 ? ADiscount / AGross * 100 : 0;
  ALine.ValueUnitSales = ADiscount != 0 && AQuantity > 0 ? ALine.TotalSalesValue / AQuantity : AUnitPrice;
}

double LinesGross(const TOrvModelSalesOrder& AOrder) {
  double gross = 0;
  for (const auto& line : AOrder.Items) gross += line->TotalItem;
  return std::round(gross * 100) / 100;
}

}  // namespace orv
