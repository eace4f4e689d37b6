/*
 * Derives a line's amounts from the platform's figures and checks an order's total through a
 * chain, LinesGross into PartsTotal into TotalDisagreement, which needs each line's TotalItem set
 * beforehand.
 */
#include "base/order_amounts.h"

#include <cmath>

#include "format_settings.h"

namespace orv {

void SetLineAmounts(TOrvModelSalesOrderItem& ALine, double AQuantity, double AUnitPrice, double AGross,
                    double ADiscount) {
  ALine.Amount = AQuantity;
  ALine.UnitatyValue = AUnitPrice;
  ALine.TotalItem = AGross;
  ALine.TotalSalesValue = AGross - ADiscount;
  // Gross 100, discount 10, quantity 4: net 90, 10 percent, 22.50 a unit; the tests above zero
  // keep both divisions from a zero divisor.
  ALine.PercDiscount = ADiscount != 0 && AGross > 0 ? ADiscount / AGross * 100 : 0;
  ALine.ValueUnitSales = ADiscount != 0 && AQuantity > 0 ? ALine.TotalSalesValue / AQuantity : AUnitPrice;
}

double LinesGross(const TOrvModelSalesOrder& AOrder) {
  double gross = 0;
  for (const auto& line : AOrder.Items) gross += line->TotalItem;
  // Rounded once after the sum, so line roundings do not add up.
  return std::round(gross * 100) / 100;
}

double PartsTotal(const TOrvModelSalesOrder& AOrder) {
  return std::round((LinesGross(AOrder) - AOrder.DiscountValue + AOrder.ShippingTotal + AOrder.Taxes) * 100) / 100;
}

std::optional<std::string> TotalDisagreement(const TOrvModelSalesOrder& AOrder, const std::string& ANumber) {
  if (AOrder.TotalOrderValue == 0) return std::nullopt;  // the platform named no total
  const double parts = PartsTotal(AOrder);
  // Whole cents are compared, so 99.999 against 100.00 raises no text.
  if (std::round(AOrder.TotalOrderValue * 100) == std::round(parts * 100)) return std::nullopt;
  return "Pedido Nº " + ANumber + ": total da plataforma " + FormatFloat("0.00", AOrder.TotalOrderValue) +
         " difere de produtos - desconto + frete" + (AOrder.Taxes != 0 ? " + taxas" : "") + " = " +
         FormatFloat("0.00", parts) + "; o orçamento tem o total da plataforma";
}

}  // namespace orv
