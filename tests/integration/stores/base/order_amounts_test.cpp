// A platform line's amounts as every client fills them, and the product total
// the quote saving takes from them.
#include "base/order_amounts.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OrderAmounts, ALinesNetPercentageAndNetPriceFollowFromItsGrossAndDiscount) {
  // The second case worked through: 119.8 less 10 is 109.8, the percentage is 10 / 119.8 * 100,
  // about 8.35, and 109.8 over 2 gives 54.9. A zero quantity or a zero gross must not be divided
  // by.
  const struct {
    const char* what;
    double quantity, unit, gross, discount;
    double net, percent, netUnit;
  } cases[] = {
      {"no discount: the net is the gross, the price the unit price", 2, 59.9, 119.8, 0, 119.8, 0, 59.9},
      {"a discount on the line", 2, 59.9, 119.8, 10, 109.8, 10 / 119.8 * 100, 54.9},
      {"no quantity: the unit price stands", 0, 10, 0, 0, 0, 0, 10},
      {"a discount on nothing gives no percentage", 1, 0, 0, 5, -5, 0, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TOrvModelSalesOrderItem line;
    SetLineAmounts(line, c.quantity, c.unit, c.gross, c.discount);
    EXPECT_EQ(line.Amount, c.quantity);
    EXPECT_EQ(line.UnitatyValue, c.unit);
    EXPECT_EQ(line.TotalItem, c.gross);
    EXPECT_DOUBLE_EQ(line.TotalSalesValue, c.net);
    EXPECT_DOUBLE_EQ(line.PercDiscount, c.percent);
    // The net price comes from a division, so it is compared within a small tolerance.
    EXPECT_NEAR(line.ValueUnitSales, c.netUnit, 1e-9);
  }
}

TEST(OrderAmounts, TheProductsAreTheLinesGrossToTheCent) {
  TOrvModelSalesOrder order;
  EXPECT_EQ(LinesGross(order), 0);
  // Each line has a discount of 1, so the net would be 206.3; getting 209.3 shows that discounts
  // are left out of the total.
  for (double gross : {119.8, 59.9, 29.6}) SetLineAmounts(order.AddItem(), 1, gross, gross, 1);
  EXPECT_DOUBLE_EQ(LinesGross(order), 209.3);
}

}  // namespace
}  // namespace orv
