// The JSON of the sales-order models as constructed, after Clear, and filled.
#include <gtest/gtest.h>

#include "date_time.h"
#include "fixed_clock.h"
#include "model_golden.h"
#include "model_sales_order.h"

namespace orv {
namespace {

// Works on a payment that has been cleared, where Order is already 1; setting it again keeps the
// filled JSON independent of that default.
void FillPayment(TOrvModelSalesOrderPayments& p) {
  p.Order = 1;
  p.PaymCond->Id = 3;
  p.PaymCond->Description = "30/60";
  // Nothing here sets the number of plots, yet the filled JSON expects "totalOfPlots":2, which has
  // to follow from these two calls. Each plot keeps order 0, so adding one does not number it.
  p.PaymCond->AddPlots().NumberOfDays = 30;
  p.PaymCond->AddPlots().NumberOfDays = 60;
  p.FinanDocum->Id = 4;
  p.FinanDocum->Initials = "BOL";
  p.TotalPayment = 119.8;
  // Text, not a number: the leading zeros must come out again as "000123".
  p.PaymentNSU = "000123";
}

// Fills a cleared order only in part, so the expected JSON shows both kinds of value side by side.
// What is left alone keeps its cleared state, such as the issue date taken from the clock and the
// company's person with id -1.
void FillSalesOrder(TOrvModelSalesOrder& o) {
  o.Id = 1001;
  o.DeliveryDate = EncodeDate(2025, 3, 20);
  o.Company->Id = 1;
  o.People->Id = 42;
  o.TotalOrderValue = 119.8;
  // A child made by an Add method is as constructed, not cleared. The expected salesman therefore
  // has a person with id 0 and kindPerson 0, where the cleared order's own person has -1 and 1.
  o.AddSalesMan().Id = 12;
  o.AddNote().Note = "Entregar pela manh\xC3\xA3";
  o.AddPayment().TotalPayment = 119.8;
  TOrvModelSalesOrderItem& item = o.AddItem();
  // Needed because the added item starts at sequence 0; a cleared one would already have 1.
  item.Sequence = 1;
  item.Amount = 2;
  // The code belongs to the item itself: the expected JSON has "mainCode" beside "itemBase", not
  // inside it.
  item.Item->MainCode = "CAM01-M";
  o.PriceList->Id = 2;
  o.IntegrationID = "PED-77";
  o.SyncOrder = true;
  o.StatusID = "paid";
}

// Sets two amounts and leaves the rest, so the expected JSON also shows that nothing is calculated
// from them: totalItem and amount stay 0 although totalSalesValue is 119.8. The sequence of 1
// comes from Clear.
void FillSalesOrderItem(TOrvModelSalesOrderItem& i) {
  i.SalesOrderID = 1001;
  i.UnitatyValue = 59.9;
  i.TotalSalesValue = 119.8;
}

using test::Case;

// Each case gives a name, a filler and three JSON texts: new, cleared, and cleared then filled.
// The note shows that last order, since its filler sets only the text and "order":1 is left from
// Clear. Numbers and flags appear even when 0 or false, while empty strings and lists are left
// out, so a new member changes several texts here. A date never set is day zero of TDateTime,
// 1899-12-30. The unary plus turns a lambda into a plain function pointer.
std::vector<test::GoldenCase> Cases() {
  return {
      Case<TOrvModelSalesOrder>("sales order", FillSalesOrder,
           R"({"id":0,"dateIssue":"1899-12-30T00:00:00.000-03:00",)"
           R"("deliveryDate":"1899-12-30T00:00:00.000-03:00","company":{"id":0,"people":{"id":0,"fedCode":0,)"
           R"("kindPerson":0,"nationality":0,"dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":false,)"
           R"("indicadorIE":0,"segment":0,"optanteSimplesNacional":false}},"people":{"id":0,"fedCode":0,)"
           R"("kindPerson":0,"nationality":0,"dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":false,)"
           R"("indicadorIE":0,"segment":0,"optanteSimplesNacional":false},"discountValue":0,)"
           R"("totalOrderValue":0,"totalItemValue":0,"percDiscount":0,"itemsNumber":0,"amountTotal":0,)"
           R"("priceList":{"id":0,"updatePrice":true},"shippingTotal":0,"taxes":0,"commission01":0,)"
           R"("deliveryType":0,"syncOrder":false})",
           R"({"id":-1,"dateIssue":"2025-03-14T00:00:00.000-03:00",)"
           R"("deliveryDate":"2025-03-14T00:00:00.000-03:00","company":{"id":-1,"people":{"id":-1,"fedCode":0,)"
           R"("kindPerson":1,"nationality":1,"dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,)"
           R"("indicadorIE":0,"segment":0,"optanteSimplesNacional":false}},"people":{"id":-1,"fedCode":0,)"
           R"("kindPerson":1,"nationality":1,"dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,)"
           R"("indicadorIE":0,"segment":0,"optanteSimplesNacional":false},"discountValue":0,)"
           R"("totalOrderValue":0,"totalItemValue":0,"percDiscount":0,"itemsNumber":0,"amountTotal":0,)"
           R"("priceList":{"id":-1,"updatePrice":true},"shippingTotal":0,"taxes":0,"commission01":0,)"
           R"("deliveryType":0,"syncOrder":false})",
           R"({"id":1001,"dateIssue":"2025-03-14T00:00:00.000-03:00",)"
           R"("deliveryDate":"2025-03-20T00:00:00.000-03:00","company":{"id":1,"people":{"id":-1,"fedCode":0,)"
           R"("kindPerson":1,"nationality":1,"dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,)"
           R"("indicadorIE":0,"segment":0,"optanteSimplesNacional":false}},"people":{"id":42,"fedCode":0,)"
           R"("kindPerson":1,"nationality":1,"dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":true,)"
           R"("indicadorIE":0,"segment":0,"optanteSimplesNacional":false},"discountValue":0,)"
           R"("totalOrderValue":119.8,"totalItemValue":0,"percDiscount":0,"itemsNumber":0,"amountTotal":0,)"
           R"("salesMan":[{"id":12,"people":{"id":0,"fedCode":0,"kindPerson":0,"nationality":0,)"
           R"("dateOfBirth":"1899-12-30T00:00:00.000-03:00","active":false,"indicadorIE":0,"segment":0,)"
           R"("optanteSimplesNacional":false}}],"notes":[{"order":0,"note":"Entregar pela manh\u00E3"}],)"
           R"("payments":[{"order":0,"paymCond":{"id":0,"totalOfPlots":0},"finanDocum":{"id":0},)"
           R"("totalPayment":119.8}],"items":[{"salesOrderID":0,"sequence":1,"item":{"id":0,)"
           R"("mainCode":"CAM01-M","itemBase":{"id":0,"active":false,"itemType":{"id":0},"unitMeasure":{"id":0,)"
           R"("formatValue":{"id":0,"decimal":0,"valueMin":0,"valueMax":0}},"collection":{"id":0,)"
           R"("initialDate":"1899-12-30T00:00:00.000-03:00","finalDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("active":false},"typeEntry":{"id":0,"dias":0}},"isImages":false},"amount":2,"unitatyValue":0,)"
           R"("totalItem":0,"percDiscount":0,"valueUnitSales":0,"totalSalesValue":0}],"priceList":{"id":2,)"
           R"("updatePrice":true},"integrationID":"PED-77","shippingTotal":0,"taxes":0,"commission01":0,)"
           R"("deliveryType":0,"syncOrder":true,"statusID":"paid"})"),
      Case<TOrvModelSalesOrderItem>("sales order item", FillSalesOrderItem,
           R"({"salesOrderID":0,"sequence":0,"item":{"id":0,"itemBase":{"id":0,"active":false,)"
           R"("itemType":{"id":0},"unitMeasure":{"id":0,"formatValue":{"id":0,"decimal":0,"valueMin":0,)"
           R"("valueMax":0}},"collection":{"id":0,"initialDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("finalDate":"1899-12-30T00:00:00.000-03:00","active":false},"typeEntry":{"id":0,"dias":0}},)"
           R"("isImages":false},"amount":0,"unitatyValue":0,"totalItem":0,"percDiscount":0,"valueUnitSales":0,)"
           R"("totalSalesValue":0})",
           R"({"salesOrderID":-1,"sequence":1,"item":{"id":-1,"itemBase":{"id":-1,"active":true,)"
           R"("itemType":{"id":-1},"unitMeasure":{"id":-1,"formatValue":{"id":-1,"decimal":-1,"valueMin":-1,)"
           R"("valueMax":-1}},"collection":{"id":-1,"initialDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("finalDate":"1899-12-30T00:00:00.000-03:00","active":false},"typeEntry":{"id":-1,"dias":0}},)"
           R"("isImages":false},"amount":0,"unitatyValue":0,"totalItem":0,"percDiscount":0,"valueUnitSales":0,)"
           R"("totalSalesValue":0})",
           R"({"salesOrderID":1001,"sequence":1,"item":{"id":-1,"itemBase":{"id":-1,"active":true,)"
           R"("itemType":{"id":-1},"unitMeasure":{"id":-1,"formatValue":{"id":-1,"decimal":-1,"valueMin":-1,)"
           R"("valueMax":-1}},"collection":{"id":-1,"initialDate":"1899-12-30T00:00:00.000-03:00",)"
           R"("finalDate":"1899-12-30T00:00:00.000-03:00","active":false},"typeEntry":{"id":-1,"dias":0}},)"
           R"("isImages":false},"amount":0,"unitatyValue":59.9,"totalItem":0,"percDiscount":0,)"
           R"("valueUnitSales":0,"totalSalesValue":119.8})"),
      Case<TOrvModelSalesOrderPayments>("payment", FillPayment,
           R"({"order":0,"paymCond":{"id":0,"totalOfPlots":0},"finanDocum":{"id":0},"totalPayment":0})",
           R"({"order":1,"paymCond":{"id":-1,"totalOfPlots":0},"finanDocum":{"id":-1},"totalPayment":0})",
           R"({"order":1,"paymCond":{"id":3,"totalOfPlots":2,"description":"30\/60","plots":[{"order":0,)"
           R"("numberOfDays":30},{"order":0,"numberOfDays":60}]},"finanDocum":{"id":4,"initials":"BOL"},)"
           R"("totalPayment":119.8,"paymentNSU":"000123"})"),
      Case<TOrvModelSalesOrderNote>("sales order note", +[](TOrvModelSalesOrderNote& n) { n.Note = "Fr\xC3\xA1gil"; },
           R"({"order":0})",
           R"({"order":1})",
           R"({"order":1,"note":"Fr\u00E1gil"})"),
      Case<TOrvModelFinanDocument>("finan document", +[](TOrvModelFinanDocument& d) { d.Initials = "PIX"; },
           R"({"id":0})",
           R"({"id":-1})",
           R"({"id":-1,"initials":"PIX"})"),
  };
}

// The clock is a fixture member, so it stands before a test body calls Cases() and clears a model.
// Without it the cleared dates would be those of the day of the run and match no expected text.
// Only the day counts: 15:30 comes out as T00:00:00.
class ModelGoldenTest : public ::testing::Test {
 protected:
  // 14/03/2025 15:30 in Brasília: a cleared order is dated that day.
  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 15, 30, 0)};
};

TEST_F(ModelGoldenTest, NewClearedAndFilled) { test::ExpectGoldens(Cases()); }

// New and cleared models differ (id 0 against -1, a payment's order 0 against 1), so a member lost
// in reading would keep its constructed value and show up.
TEST_F(ModelGoldenTest, ClearedAndFilledJsonReadBackIntoANewModel) { test::ExpectReadBack(Cases()); }

}  // namespace
}  // namespace orv
