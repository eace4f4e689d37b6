/*
 * Reads a stored quote back through RawQuery and compares it with what the platform sent,
 * gathering a text for each departure instead of stopping at the first. The quote's rows go into a
 * map by product, the sent lines are summed into another, and the two are compared in both
 * directions. Sums gathered on the way then serve the checks of the header. A separate lookup
 * turns a platform order into the quote number the balance is asked for.
 */
#include "amounts_balance.h"

#include <cmath>
#include <map>
#include <sstream>

#include "raw_query.h"

namespace orv::test {
namespace {

// Amounts are compared to the cent; the item's price and total are single
// precision in the table.
constexpr double kCent = 0.005;
// PER_DESC is written with six decimals.
constexpr double kPercent = 1e-5;

std::string Money(double value) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << value;
  return out.str();
}

struct Row {
  double total = 0, gross = 0, discount = 0, percent = 0;
};

}  // namespace

std::vector<std::string> AmountsBalanceFaults(const TestDatabase& db, std::int32_t quote, const SentOrder& sent) {
  std::vector<std::string> faults;
  // A fault needs a gap larger than the tolerance: 190.004 stored for 190 passes, 190.01 does not.
  auto differ = [&](const std::string& what, double stored, double expected, double within = kCent) {
    if (std::fabs(stored - expected) > within)
      faults.push_back(what + ": " + Money(stored) + " stored, " + Money(expected) + " expected");
  };

  std::map<std::string, Row> rows;  // by product
  {
    RawQuery q(db, "select PRODUTO, TOTAL_PRODUTO, TOTAL_PRODUTO_BRUTO, VLR_DESC, PER_DESC from ORC_CORP where NOTA = " +
                       std::to_string(quote));
    while (q.next()) {
      const std::string product = q.row().getString(0);
      if (rows.count(product)) faults.push_back("product " + product + " in more than one row");
      // A repeated product is reported above, then its later row replaces the earlier one, so the
      // sums below count one row of it.
      rows[product] = {q.row().getDouble(1), q.row().getDouble(2), q.row().getDouble(3), q.row().getDouble(4)};
    }
  }
  std::map<std::string, Row> expected;
  double sentGross = 0;
  for (const SentLine& line : sent.Lines) {
    // Sizes of one product add up here: lines of 100 and 50 expect a single row of 150.
    expected[line.Product].gross += line.Gross;
    expected[line.Product].discount += line.Discount;
    sentGross += line.Gross;
  }
  double lineTotals = 0, lineGross = 0;
  for (const auto& [product, row] : rows) {
    // Rounded to the cent before adding, so that single precision remainders (99.9 reads back as
    // 99.9000015) do not pile up over many rows.
    lineTotals += std::round(row.total * 100) / 100;
    lineGross += row.gross;
    const auto sentRow = expected.find(product);
    if (sentRow == expected.end()) {
      // The row's amounts are already in the sums, so it also shows in the checks of the lines'
      // gross.
      faults.push_back("row of product " + product + " that the platform did not send");
      continue;
    }
    differ("gross of " + product, row.gross, sentRow->second.gross);
    differ("discount of " + product, row.discount, sentRow->second.discount);
    // The row's total leaves the discount out: a line of 200 with 10 off must store 200, not 190.
    differ("total of " + product + " against its gross", row.total, row.gross);
    // Worked from the row's own stored amounts, 10 off 200 giving 5; a row without gross expects 0
    // and avoids the division.
    const double percent = row.gross > 0 ? row.discount / row.gross * 100 : 0;
    if (std::fabs(row.percent - percent) > kPercent)
      faults.push_back("discount percentage of " + product + ": " + std::to_string(row.percent) + " stored, " +
                       std::to_string(percent) + " agrees with its discount");
  }
  for (const auto& [product, row] : expected)
    if (!rows.count(product)) faults.push_back("no row of product " + product);
  differ("the lines' gross against the platform's", lineGross, sentGross);

  RawQuery header(db, "select TOTAL_PRODUTO, FRETE, DESCONTO, TOTAL_NOTA from ORCAMENTO where CODIGO = " +
                          std::to_string(quote));
  // Without a header there is nothing more to compare, but the row faults found so far are still
  // returned.
  if (!header.next()) {
    faults.push_back("no quote " + std::to_string(quote));
    return faults;
  }
  const double products = header.row().getDouble(0), freight = header.row().getDouble(1),
               discount = header.row().getDouble(2), total = header.row().getDouble(3);
  differ("products against the lines' gross", products, lineGross);
  differ("products against the lines' totals", products, lineTotals);
  differ("freight", freight, sent.Freight);
  differ("discount", discount, sent.Discount);
  double others = 0;
  std::string named;
  for (const SentCharge& charge : sent.OtherCharges) {
    others += charge.Amount;
    named += " + " + charge.Name;
  }
  differ("total against products - discount + freight" + named, total, products - discount + freight + others);
  // Uses sent amounts alone, where the check before it uses the header's own: 230 - 10 + 15.30
  // must give 235.30.
  differ("total against the platform's", total, sentGross - sent.Discount + sent.Freight + others);
  return faults;
}

std::int32_t QuoteOfPlatformOrder(const TestDatabase& db, std::int32_t environment, std::int64_t order) {
  RawQuery q(db, "select LANCAMENTO from INTEGRACAO_PEDIDOS where MOVIMENTO = 'ORC' and ENVIRONMENT = " +
                     std::to_string(environment) + " and ID = " + std::to_string(order));
  return q.next() ? q.row().getInt32(0) : 0;
}

}  // namespace orv::test
