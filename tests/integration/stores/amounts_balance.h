#pragma once
// The balance of a quote made from a platform order, read from what the quote
// writer stored (ORCAMENTO and its ORC_CORP rows) against what the platform
// sent:
// - each line's gross (TOTAL_PRODUTO_BRUTO) and discount (VLR_DESC) are the
//   platform's, the sizes of one product summed in one row, and its
//   percentage (PER_DESC) agrees with them; the lines' gross is the
//   platform's;
// - the header's products (TOTAL_PRODUTO) are the lines' gross, and the sum
//   of the lines' totals;
// - its freight (FRETE) and discount (DESCONTO) are the platform's;
// - its total (TOTAL_NOTA) is the products less the discount plus the
//   freight and the other charges the platform named, and so the order's
//   total as the platform had it.
#include <cstdint>
#include <string>
#include <vector>

#include "test_database.h"

namespace orv::test {

struct SentLine {
  std::string Product;  // the ERP product the line is
  double Gross = 0;     // before the line's discount
  double Discount = 0;  // given on the line
};

struct SentCharge {
  std::string Name;
  double Amount = 0;
};

struct SentOrder {
  std::vector<SentLine> Lines;
  double Freight = 0;
  double Discount = 0;  // the order's, as the platform sent it
  std::vector<SentCharge> OtherCharges;
};

// Every way the stored quote departs from the balance, one text each; none
// when it balances.
std::vector<std::string> AmountsBalanceFaults(const TestDatabase& db, std::int32_t quote, const SentOrder& sent);

// The quote a platform order of an environment became; 0 for none.
std::int32_t QuoteOfPlatformOrder(const TestDatabase& db, std::int32_t environment, std::int64_t order);

}  // namespace orv::test

// The quote balances: no fault, or each fault in the failure.
#define EXPECT_AMOUNTS_BALANCE(db, quote, sent)                                                 \
  do {                                                                                          \
    std::string faults_;                                                                        \
    for (const std::string& f_ : ::orv::test::AmountsBalanceFaults((db), (quote), (sent)))     \
      faults_ += "\n  " + f_;                                                                   \
    EXPECT_TRUE(faults_.empty()) << "quote " << (quote) << " does not balance:" << faults_;    \
  } while (false)
