/*
 * Exercises the sales-order model objects through construction, clearing, JSON reading and
 * writing, and destruction. Construction leaves the ids checked here at 0 while Clear sets them to
 * -1, and the tests use that difference to tell a fresh object from a cleared one. Clear also
 * takes the order's dates from the current clock, so a fixed clock is put in place before dates
 * are compared. The remaining tests concern ownership: sub-objects hang on smart pointers that may
 * be replaced or null, and Clear and ToJSON have to cope with both.
 */
#include "model_sales_order.h"

#include <gtest/gtest.h>

#include "date_time.h"
#include "fixed_clock.h"

namespace orv {
namespace {

TEST(TOrvModelPaymentConditionsTest, InstalmentsKeepTheirCount) {
  TOrvModelPaymentConditions condition;
  condition.Clear();
  EXPECT_EQ(condition.AddPlots().Order, 0);  // not cleared
  EXPECT_EQ(condition.TotalOfPlots, 1);
  condition.AddPlots();
  condition.AddPlots().NumberOfDays = 90;
  EXPECT_EQ(condition.TotalOfPlots, 3);
  EXPECT_EQ(condition.Plots[2]->NumberOfDays, 90);
  condition.ClearPlots();
  EXPECT_EQ(condition.TotalOfPlots, 0);
  EXPECT_TRUE(condition.Plots.empty());

  // Both the plot and the description must be gone after Clear. The JSON then holds just the id
  // and the count, since empty members are left out.
  condition.AddPlots();
  condition.Description = "30";
  condition.Clear();
  EXPECT_EQ(condition.ToJSON(), R"({"id":-1,"totalOfPlots":0})");
}

TEST(TOrvModelSalesOrderTest, ClearDatesTheOrderTodayAndKeepsTheSyncFlagAndCardIds) {
  // The last millisecond of the day: the dates must drop the time part and stay on the 14th, not
  // round up to the 15th.
  test::FixedClock clock(EncodeDateTime(2025, 3, 14, 23, 59, 59, 999));
  TOrvModelSalesOrder order;
  EXPECT_EQ(order.Id, 0);
  EXPECT_EQ(order.DateIssue, 0);
  EXPECT_EQ(order.DeliveryDate, 0);
  order.SyncOrder = true;
  TOrvModelSalesOrderPayments& payment = order.AddPayment();
  payment.PaymentNSU = "000123";
  payment.PaymentTID = "T9";
  payment.TotalPayment = 10;
  payment.Clear();
  EXPECT_EQ(payment.PaymentNSU, "000123");
  EXPECT_EQ(payment.PaymentTID, "T9");
  EXPECT_EQ(payment.TotalPayment, 0);

  // This frees the payment, so the reference taken above must not be used from here on.
  order.Clear();
  EXPECT_EQ(order.Id, -1);
  EXPECT_EQ(order.DateIssue, EncodeDate(2025, 3, 14));
  EXPECT_EQ(order.DeliveryDate, EncodeDate(2025, 3, 14));
  EXPECT_TRUE(order.SyncOrder);
  EXPECT_TRUE(order.Payments.empty());

  // One millisecond later it is the next day, which shows that Clear reads the clock on every
  // call.
  clock.set(EncodeDateTime(2025, 3, 15, 0, 0, 0));
  order.Clear();
  EXPECT_EQ(order.DateIssue, EncodeDate(2025, 3, 15));
}

TEST(TOrvModelSalesOrderTest, AddedElementsComeWithTheirOwnObjects) {
  TOrvModelSalesOrder order;
  TOrvModelSalesOrderItem& item = order.AddItem();
  ASSERT_NE(item.Item, nullptr);
  ASSERT_NE(item.Item->ItemBase, nullptr);
  EXPECT_EQ(item.Sequence, 0);  // not cleared
  TOrvModelSalesOrderPayments& payment = order.AddPayment();
  EXPECT_NE(payment.PaymCond, nullptr);
  EXPECT_NE(payment.FinanDocum, nullptr);
  EXPECT_NE(order.AddSalesMan().People, nullptr);
  order.AddNote();
  order.AddItem();
  // The list holds pointers, so the first item keeps its address when the list grows and a
  // reference from AddItem stays usable.
  EXPECT_EQ(order.Items[0].get(), &item);
  EXPECT_EQ(order.Items.size(), 2u);

  order.ClearItems();
  order.ClearNotes();
  order.ClearPayments();
  order.ClearSalesMan();
  EXPECT_TRUE(order.Items.empty() && order.Notes.empty() && order.Payments.empty() && order.SalesMan.empty());
}

// Sub-models that count their destructions.
template <class M>
class TCounted : public M {
 public:
  explicit TCounted(int& freed) : freed_(freed) {}
  // The override compiles only if M has a virtual destructor, which is also what makes a delete
  // through a pointer to the base reach this count.
  ~TCounted() override { ++freed_; }

 private:
  int& freed_;
};

TEST(TOrvModelSalesOrderTest, ReplacedSubObjectsAreFreedOnceAndNilOnesAreSkipped) {
  int freed = 0;
  {
    TOrvModelSalesOrder order;
    order.Company = std::make_unique<TCounted<TOrvModelCompany>>(freed);
    order.Company = std::make_unique<TCounted<TOrvModelCompany>>(freed);
    order.PriceList = std::make_unique<TCounted<TOrvModelPriceList>>(freed);
    order.PriceList = std::make_unique<TCounted<TOrvModelPriceList>>(freed);
    TOrvModelSalesOrderItem& item = order.AddItem();
    item.Item = std::make_unique<TCounted<TOrvModelItem>>(freed);
    item.Item = std::make_unique<TCounted<TOrvModelItem>>(freed);
    // The first counted company, price list and item were each freed when their pointer was
    // assigned again.
    EXPECT_EQ(freed, 3);

    order.People.reset();
    order.AddPayment().PaymCond.reset();
    order.Clear();
    EXPECT_EQ(order.People, nullptr);
    EXPECT_EQ(freed, 4);  // the item went with the list
  }
  // Clear kept the second company and price list; they go with the order at the end of the scope,
  // so 4 + 2 = 6.
  EXPECT_EQ(freed, 6);
}

TEST(TOrvModelSalesOrderTest, JsonNullsLeaveNilObjectsThatClearAndWritingPassOver) {
  TOrvModelSalesOrder order;
  order.FromJSON(R"({"company":null,"people":null,"items":[null,{"sequence":2,"item":null}],"priceList":null})");
  EXPECT_EQ(order.Company, nullptr);
  ASSERT_EQ(order.Items.size(), 2u);
  EXPECT_EQ(order.Items[0], nullptr);
  // The sequence read as 2 becomes 1, and the null item stays null.
  order.Items[1]->Clear();
  EXPECT_NE(order.ToJSON().find(R"("items":[null,{"salesOrderID":-1,"sequence":1,"item":null,)"), std::string::npos);
  order.Clear();
  EXPECT_EQ(order.Company, nullptr);
  EXPECT_TRUE(order.Items.empty());
}

TEST(TOrvModelSalesOrderTest, ReadingJsonLeavesAbsentMembersAsConstructed) {
  TOrvModelSalesOrder order;
  order.FromJSON(R"({"id":5,"company":{"id":3},"payments":[{"paymentNSU":"9"}],"priceList":{"id":2},)"
                 R"("items":[{"item":{"sKUCode":"S1","itemBase":{"attributes":[{"order":4}]}}}],"syncOrder":true})");
  EXPECT_EQ(order.Id, 5);
  EXPECT_EQ(order.DateIssue, 0);
  ASSERT_NE(order.Company->People, nullptr);
  EXPECT_EQ(order.Company->Id, 3);
  EXPECT_EQ(order.Company->People->Id, 0);
  ASSERT_EQ(order.Payments.size(), 1u);
  EXPECT_EQ(order.Payments[0]->Order, 0);
  EXPECT_EQ(order.Payments[0]->PaymentNSU, "9");
  EXPECT_EQ(order.Payments[0]->PaymCond->Id, 0);
  // UpdatePrice is not in the JSON, so this true comes from construction.
  EXPECT_TRUE(order.PriceList->UpdatePrice);
  EXPECT_EQ(order.PriceList->Id, 2);
  ASSERT_EQ(order.Items.size(), 1u);
  EXPECT_EQ(order.Items[0]->Item->SKUCode, "S1");
  EXPECT_EQ(order.Items[0]->Item->ItemBase->Attributes.at(0)->Order, 4);
  EXPECT_EQ(order.Items[0]->Item->ItemBase->UnitMeasure->FormatValue->Decimal, 0);
  EXPECT_TRUE(order.SyncOrder);
  EXPECT_TRUE(order.People->Address.empty());
}

}  // namespace
}  // namespace orv
