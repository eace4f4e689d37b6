#pragma once
// The amounts of a platform order as every client hands them to the quote
// writer, so that a quote balances the same way whatever platform it came
// from: each line carries its gross (before its own discount), its discount
// and its net, with a percentage that agrees; the order's products are its
// lines' gross. The quote writer stores the gross as the line's
// TOTAL_PRODUTO_BRUTO and gross less net as its VLR_DESC: a line whose net
// was never set would store its whole gross as discount.
#include <optional>
#include <string>

#include "model_sales_order.h"

namespace orv {

// A line's amounts from what the platform sent: quantity, unit price, the
// line's gross (quantity × unit price where the platform sends no gross of
// its own) and the discount given on the line (0 for none). The net is the
// gross less the discount, the percentage the discount's share of the gross,
// the net unit price the net per unit.
void SetLineAmounts(TOrvModelSalesOrderItem& ALine, double AQuantity, double AUnitPrice, double AGross,
                    double ADiscount);

// The order's lines' gross to the cent: the quote's product total.
double LinesGross(const TOrvModelSalesOrder& AOrder);

// The order's total as its parts make it, to the cent: its lines' gross less
// its discount, plus its freight and the charges its platform's total holds
// besides (Taxes: taxes, a payment surcharge).
double PartsTotal(const TOrvModelSalesOrder& AOrder);

// The text of a row about a platform's total (TotalOrderValue) that is not
// PartsTotal, naming both figures; none when they agree to the cent or the
// platform named no total (0).
std::optional<std::string> TotalDisagreement(const TOrvModelSalesOrder& AOrder, const std::string& ANumber);

}  // namespace orv
