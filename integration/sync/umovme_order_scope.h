#pragma once
// The order rule (order_scope_rule.h) for an order visit of one uMov.me
// environment user: written for the user's salesman (CODIGO_VENDEDOR of the
// environment's row; the visit's agent stands for him), on the lists the
// exchange gives the agent: the user's branches, payment terms and charge
// types, and the price tables of LISTA_TABELAS (an empty list: table 1, the
// one table the agent is then given).
#include <cstdint>
#include <optional>
#include <string>

#include "order_scope_rule.h"
#include "orvane_pv.h"

namespace orv {

class TuMovMeOrderScope : private TOrderCaller {
 public:
  TuMovMeOrderScope(std::int32_t user, std::int32_t salesMan, std::string tables);

  // None when the visit's order may be written (then its salesman is the
  // user's); otherwise the refusal naming the visit's field. A list that
  // cannot be read throws.
  std::optional<std::string> Check(TOrvAdmPedidoVenda& pv);

 private:
  std::int32_t OwnSalesMan() override { return FSalesMan; }
  bool MayNameOtherSalesMen() override { return false; }
  bool SalesManExists(std::int32_t) override { return false; }
  bool HasBranch(std::int32_t branch) override;
  bool HasPriceTable(std::int32_t table) override;
  bool HasPaymentTerm(std::int32_t term) override;
  bool HasChargeType(const std::string& code) override;

  std::int32_t FUser = 0;
  std::int32_t FSalesMan = 0;
  std::string FTables;
};

}  // namespace orv
