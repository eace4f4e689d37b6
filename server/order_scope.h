#pragma once
// The order rule (order_scope_rule.h) for the service's callers: the session's
// user (the logged-in rep, or the user a TOrvActingAs stands for) with the
// salesman and price-table list the session holds, and the branches, payment
// terms and charge types the sales-rep classes give that user; a price table
// of the list that the price-table class gives.
#include <cstdint>
#include <optional>
#include <string>

#include "order_scope_rule.h"
#include "reach_rule.h"
#include "srv_orvrep_base.h"

namespace orv {

class TOrvOrderScope : public TOrvSrvDbaOrvRepBase, private TOrderCaller {
 public:
  // None when the order may be written; then `order.vendedor` is the salesman
  // it is written for. Reads the lists whole, also while the server stops (an
  // order in hand is finished).
  std::optional<TOrderScopeRefusal> Check(TOrderScopeFields& order) { return CheckOrderScope(*this, order); }
  // The salesman and branch of a row written as it stands.
  std::optional<TOrderScopeRefusal> CheckSalesManAndBranch(std::int64_t vendedor, std::int64_t filial) {
    return orv::CheckSalesManAndBranch(*this, vendedor, filial);
  }
  // The customer a row names (a quote's): none when it exists and the
  // session's user reaches it (reach_rule.h), else "Cliente N não cadastrado".
  std::optional<std::string> CustomerRefusal(std::int64_t customer);
  // The branch of a row written as it stands.
  std::optional<TOrderScopeRefusal> CheckBranch(std::int64_t filial) { return CheckOrderBranch(*this, filial); }

 private:
  std::int32_t OwnSalesMan() override { return SessionVendedor(); }
  bool MayNameOtherSalesMen() override { return GetVisualizarOutros(SessionUser()); }
  bool SalesManExists(std::int32_t salesMan) override;
  bool HasBranch(std::int32_t branch) override;
  bool HasPriceTable(std::int32_t table) override;
  bool HasPaymentTerm(std::int32_t term) override;
  bool HasChargeType(const std::string& code) override;
};

}  // namespace orv
