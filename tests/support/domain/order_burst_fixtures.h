#pragma once
// A burst of legitimate orders: 100 orders of one sales rep (ANA, user 15,
// salesman 7, password "segredo" for the service's app login, "SEGREDO" for
// the module's) sent at the same moment, each for a customer of its own, the
// first 40 new to the ERP and the rest customers it has, all for one product.
// For the tests of every road and the benchmark of the burst.
#include <string>

namespace orv::test {

// A valid CPF (its check digits computed) from nine digits, and as CLIENTES
// stores it ("123.456.789-09").
std::string Cpf(long long nineDigits);
std::string FormattedCpf(const std::string& digits);

// What the service's app classes read for ANA (branch 1, price table 1,
// payment term 10, charge type BOL), over the quote and login fixtures.
std::string AppServiceScript();

// The quote, login and catalogue fixtures with AppServiceScript, the product
// MEIA01 (active, without sizes, in a collection the app shows, on price
// table 3) and the customers the bursts name that the ERP has (codes 5001 to
// 5060, ANA's salesman's: a rep orders only for a customer he reaches).
std::string OrderBurstScript();

class TOrderBurst {
 public:
  static constexpr int kOrders = 100;
  static constexpr int kNew = 40;

  // Orders `first` to first + 99, whose new customers are theirs alone: bursts
  // of one database start at least 100 apart.
  explicit TOrderBurst(int first) : FFirst(first) {}

  int First() const { return FFirst; }
  int Last() const { return FFirst + kOrders - 1; }
  // The document (digits) of order i's customer.
  std::string Document(int i) const;
  // Order i as the app sends it to the service (an XML document of one order)
  // and to the module (a JSON batch of one order).
  std::string AppXml(int i) const;
  std::string AppJson(int i) const;
  // Whether an answer of the service or of the module took its order.
  static bool XmlTaken(const std::string& answer);
  static bool JsonTaken(const std::string& answer);

 private:
  int FFirst;
};

}  // namespace orv::test
